#pragma once
// Collider shapes and the kinematic body, as components. A collider belongs to the Body on its
// own object or on the nearest ancestor; without one it is static. Shapes follow the object's
// world transform, scale included.

#include "platform/math.hpp"
#include "platform/physics_system.hpp"
#include "platform/physics/world.hpp"

namespace lw {

// A kinematic body: it goes where its object's transform is put, and its colliders are swept
// from their pose at the previous physics step to the new one, so a fast mover cannot slip
// through a thin trigger. A jump longer than `max_sweep` metres in one step is a teleport (the
// game places the hero at a level's start by copying a position): only the end pose is tested.
class Body : public Component {
  LW_COMPONENT(Body)
 public:
  float max_sweep = 50.f;
  // Every body here is kinematic; scene files may say so explicitly.
  bool kinematic = true;
};

class SphereCollider : public Collider {
  LW_COMPONENT(SphereCollider)
 public:
  Vec3 center{0.f};
  float radius = 0.5f;
  physics::ShapeDef shape() const override;
};

class BoxCollider : public Collider {
  LW_COMPONENT(BoxCollider)
 public:
  Vec3 center{0.f};
  Vec3 size{1.f};
  physics::ShapeDef shape() const override;
};

class CapsuleCollider : public Collider {
  LW_COMPONENT(CapsuleCollider)
 public:
  Vec3 center{0.f};
  float radius = 0.5f;
  float height = 2.f;
  int32_t axis = 1;  // local axis 0, 1 or 2
  physics::ShapeDef shape() const override;
};

// The scene's physics: maps live colliders onto proxies of a physics::World.
class ScenePhysics : public PhysicsSystem {
 public:
  explicit ScenePhysics(Scene& scene) : scene_(scene) {}
  void step(float dt) override;
  std::optional<RayHit> raycast(Vec3 origin, Vec3 direction, uint32_t layer_mask = kDefaultRayMask) override;
  bool rays_hit_triggers() const override { return world_.rays_hit_triggers(); }
  void set_rays_hit_triggers(bool hit) override { world_.set_rays_hit_triggers(hit); }
  void pose_changed(SceneObject& object) override;

  void attach(Collider& c);
  void detach(Collider& c);
  void forget(Collider& c);
  // World-space shapes of every live collider, for a debug view.
  std::vector<physics::ShapeView> debug_shapes() const;

 private:
  void sync(Collider& c);
  static physics::Pose pose_of(const SceneObject& o);
  Scene& scene_;
  physics::World world_;
  std::vector<Collider*> live_;
  // Per live collider, in the same order: its object's pose changed since its last sync. A
  // step syncs those alone, so a still collider costs no visit to its object.
  std::vector<uint8_t> moved_;
  std::vector<physics::TriggerEvent> events_;  // snapshot: handlers may change the world
  const uint32_t sphere_type_ = component_type_id<SphereCollider>();
  const uint32_t box_type_ = component_type_id<BoxCollider>();
  const uint32_t capsule_type_ = component_type_id<CapsuleCollider>();
};

}  // namespace lw
