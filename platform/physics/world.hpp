#pragma once
// The physics world: sphere, box and capsule colliders (proxies), closest-hit ray queries without
// length limit, and swept trigger-entry detection for colliders that belong to a body.
// Relies on the standard library and glm only; it must never know scene objects or components:
// the engine maps its colliders onto proxies and reads results back through ids and user values.
//
// Index
//   Ids and definitions ..... ProxyId, Pose, ShapeDef, ProxyDef, WorldDef
//   Results ................. RayHit, TriggerEvent, ShapeView
//   World ................... create/destroy, poses, rays, step, events, debug view

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "platform/physics/layers.hpp"

namespace lw::physics {

// Index + generation; the zero id is null. A destroyed proxy's id stays invalid for good
// (generations only grow), so holding a stale id is safe: is_valid() says no.
struct ProxyId {
  uint32_t index1 = 0;  // slot index + 1
  uint32_t generation = 0;

  constexpr bool is_null() const { return index1 == 0; }
  // One 64-bit value, generation high and index low, as handle ids pack theirs; 0 is null.
  constexpr uint64_t to_u64() const { return (uint64_t{generation} << 32) | index1; }
  static constexpr ProxyId from_u64(uint64_t v) {
    return {static_cast<uint32_t>(v & 0xffffffffu), static_cast<uint32_t>(v >> 32)};
  }
  friend constexpr bool operator==(ProxyId, ProxyId) = default;
};

// World transform of the object that carries the collider.
struct Pose {
  glm::vec3 position{0.f};
  glm::quat rotation{1.f, 0.f, 0.f, 0.f};  // normalised inside; must not be zero
  glm::vec3 scale{1.f};                     // any sign; magnitudes scale the shape
};

enum class ShapeKind : uint8_t { sphere, box, capsule };

// Shape in the object's local frame, before the pose's scale.
struct ShapeDef {
  ShapeKind kind = ShapeKind::box;
  glm::vec3 center{0.f};  // offset from the object's origin, scaled and rotated with it
  glm::vec3 size{1.f};    // box: full size per axis
  float radius = 0.5f;    // sphere, capsule
  float height = 2.f;     // capsule: total height including both caps, along `axis`
  int axis = 1;           // capsule: local axis 0, 1 or 2
};

struct ProxyDef {
  ShapeDef shape;
  Pose pose;
  uint32_t layer = 0;  // 0..31
  bool trigger = false;
  // 0: static. Otherwise any non-zero key shared by colliders that move together; only proxies
  // with a body are swept and raise trigger entries, and proxies of one body never pair.
  uint32_t body = 0;
  bool enabled = true;
  uint64_t user = 0;  // returned in hits and events, never read by the world
};

struct WorldDef {
  // Project-wide: whether rays hit trigger volumes. The world only stores it; callers pass it to
  // raycast (the two-argument overload does so itself).
  bool rays_hit_triggers = true;
};

struct RayHit {
  glm::vec3 point{0.f};
  glm::vec3 normal{0.f};  // unit, outward from the shape hit
  float distance = 0.f;   // along the normalised direction
  ProxyId proxy;
  uint64_t user = 0;
};

// One start of overlap between a trigger and another proxy. When both are triggers, `trigger`
// is the one with the lower slot index. User values are copied so that handlers may destroy
// proxies while walking the list.
struct TriggerEvent {
  ProxyId trigger;
  ProxyId other;
  uint64_t trigger_user = 0;
  uint64_t other_user = 0;
};

// World-space description of one proxy for a debug view. Boxes: half_extents along the rotated
// axes. Spheres: radius. Capsules: radius and half the distance between the cap centres, along
// the rotation's local y axis.
struct ShapeView {
  ProxyId proxy;
  ShapeKind kind = ShapeKind::box;
  glm::vec3 center{0.f};
  glm::quat rotation{1.f, 0.f, 0.f, 0.f};
  glm::vec3 half_extents{0.f};
  float radius = 0.f;
  float half_segment = 0.f;
  uint32_t layer = 0;
  uint32_t body = 0;
  bool trigger = false;
  bool enabled = true;
};

namespace detail {
class WorldImpl;
}

// Not thread-safe for writes; const functions (rays, reads) may run concurrently with each other.
// A moved-from World may only be destroyed or assigned to.
class World {
 public:
  explicit World(const WorldDef& def = {});
  ~World();
  World(World&&) noexcept;
  World& operator=(World&&) noexcept;
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  // Throws std::invalid_argument naming the bad field (negative or non-finite size, capsule axis
  // outside 0..2, layer above 31, zero or non-finite rotation, non-finite position or scale).
  ProxyId create_proxy(const ProxyDef& def);
  // Returns false (and does nothing) for a null or stale id, so it is safe from destructors.
  bool destroy_proxy(ProxyId id);
  bool is_valid(ProxyId id) const;

  // The functions below throw std::invalid_argument for a null or stale id.
  // Moves the proxy; one with a body is swept from its pose at the previous step to this one.
  void set_pose(ProxyId id, const Pose& pose);
  // Moves the proxy without a sweep: the next step tests it only where it now is.
  void teleport(ProxyId id, const Pose& pose);
  // set_pose when the new position lies at most `max_sweep` metres from the latest one, else
  // teleport: a long jump is a placing, not a path (pass -infinity to always teleport).
  void move_to(ProxyId id, const Pose& pose, float max_sweep);
  // A disabled proxy takes no part in rays or triggers and forgets what it overlapped, so
  // enabling it again inside a trigger raises a new entry. It comes back unswept.
  void set_enabled(ProxyId id, bool enabled);
  void set_layer(ProxyId id, uint32_t layer);
  // The pose in it is the latest one set. Valid until the next create_proxy.
  const ProxyDef& def(ProxyId id) const;
  uint64_t user(ProxyId id) const;
  ShapeView shape_view(ProxyId id) const;
  size_t proxy_count() const;

  bool rays_hit_triggers() const;
  void set_rays_hit_triggers(bool hit);

  // Closest hit along a ray of unlimited length. `direction` is normalised inside; a zero or
  // non-finite direction, or a non-finite origin, hits nothing; a negative multiple casts the
  // ray backwards. A ray that starts inside a shape (or on its surface heading out) does not
  // report that shape. Only proxies whose layer bit is in `layer_mask` are hit.
  std::optional<RayHit> raycast(glm::vec3 origin, glm::vec3 direction, uint32_t layer_mask,
                                bool hit_triggers) const;
  // Default layer set and the world's trigger setting.
  std::optional<RayHit> raycast(glm::vec3 origin, glm::vec3 direction) const;

  // Detects trigger entries since the previous step: clears trigger_events(), then fills it.
  // Proxies with a body are swept over the straight path from their previous pose to the
  // current one, so a fast mover cannot pass through a thin trigger between steps.
  void step();
  // Read after step(); the next step() overwrites it, so do not keep a reference across steps.
  // Ordered by the slot indices of the pair, not by time of contact.
  const std::vector<TriggerEvent>& trigger_events() const;

  void for_each_shape(const std::function<void(const ShapeView&)>& visit) const;

 private:
  std::unique_ptr<detail::WorldImpl> impl_;
};

}  // namespace lw::physics
