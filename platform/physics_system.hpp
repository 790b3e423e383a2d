#pragma once
// What the rest of the engine sees of physics: the collider base, ray hits, and the per-scene
// system that the frame loop steps. The collider shapes, the body and the world live in
// platform/physics; this header keeps the scene independent of how they work.

#include <cstdint>
#include <memory>
#include <optional>

#include "platform/component.hpp"
#include "platform/handle.hpp"
#include "platform/math.hpp"
#include "platform/physics/layers.hpp"

namespace lw {

class Scene;
class SceneObject;
namespace physics {
struct ShapeDef;
}

// Layer whose objects rays pass through (an object's layer is an int), and the mask without it.
inline constexpr int kIgnoreRaysLayer = static_cast<int>(physics::kIgnoreRaysLayer);
inline constexpr uint32_t kDefaultRayMask = physics::kDefaultRayMask;

class Body;

// Base of every collider component (sphere, box, capsule): keeps its proxy in the scene's
// physics world for as long as it is live.
class Collider : public Component {
 public:
  bool is_trigger = false;

  // The body this collider moves with (on its own object or the nearest ancestor), if any.
  Body* body() const;
  // Where hits and trigger entries are attributed: the body's object, else the collider's own.
  SceneObject& attributed_object() const;
  // The shape in the physics world's terms, in the object's local frame: each shape says its own.
  virtual physics::ShapeDef shape() const = 0;

  void on_enable() override;
  void on_disable() override;
  void on_destroy() override;

 private:
  friend class ScenePhysics;
  uint64_t proxy_ = 0;     // physics::ProxyId::to_u64(), 0 while none
  int32_t live_slot_ = -1;  // index in the system's list of live colliders
  uint64_t pose_stamp_ = 0;  // transform versions of the object chain at the last sync
  // body()'s answer, while the scene's hierarchy stamp stays `body_stamp_`.
  mutable Body* body_ = nullptr;
  mutable uint64_t body_stamp_ = 0;
};

struct RayHit {
  Vec3 point{0.f};
  Vec3 normal{0.f};
  float distance = 0.f;
  Ref<Collider> collider;
  // The object carrying the body the collider belongs to, or the collider's own object.
  Ref<SceneObject> object;
};

class PhysicsSystem {
 public:
  virtual ~PhysicsSystem() = default;
  // Moves bodies to their transforms, detects trigger entries and dispatches them. A frame
  // time that is not above 0 (paused) changes nothing: no body moves, nothing enters.
  virtual void step(float dt) = 0;
  // Closest hit along a ray without length limit; a zero direction hits nothing. Trigger
  // volumes are hit only while rays_hit_triggers() says so.
  virtual std::optional<RayHit> raycast(Vec3 origin, Vec3 direction, uint32_t layer_mask = kDefaultRayMask) = 0;
  // The project-wide setting, kept in one place (the world); scene files set it.
  virtual bool rays_hit_triggers() const = 0;
  virtual void set_rays_hit_triggers(bool hit) = 0;
  // The world pose of an object that counts this system among its pose watchers may have
  // changed (SceneObject::add_pose_watcher).
  virtual void pose_changed(SceneObject& /*object*/) {}
  // A step now would change nothing (see ScenePhysics::step): the frame loop skips it.
  bool settled() const { return settled_; }

 protected:
  bool settled_ = false;
};

std::unique_ptr<PhysicsSystem> make_physics_system(Scene& scene);

}  // namespace lw
