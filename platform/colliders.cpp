#include "platform/colliders.hpp"

#include <algorithm>
#include <cstring>
#include <limits>

#include "platform/builtin_types.hpp"
#include "platform/runtime.hpp"

namespace lw {
namespace {
physics::ProxyId proxy_id(uint64_t v) { return physics::ProxyId::from_u64(v); }
Ref<Collider> collider_of(uint64_t user) { return Ref<Collider>::from_id(detail::HandleId::from_u64(user)); }
ScenePhysics& physics_of(const Component& c) { return static_cast<ScenePhysics&>(c.scene().physics()); }
}  // namespace

Body* Collider::body() const {
  const uint64_t stamp = object().scene().hierarchy_stamp();
  if (stamp == body_stamp_) return body_;
  body_ = nullptr;
  for (const SceneObject* o = &object(); o && !body_; o = o->parent()) body_ = o->find<Body>();
  body_stamp_ = stamp;
  return body_;
}

SceneObject& Collider::attributed_object() const {
  Body* b = body();
  return b ? b->object() : object();
}

void Collider::on_enable() { physics_of(*this).attach(*this); }
void Collider::on_disable() { physics_of(*this).detach(*this); }
void Collider::on_destroy() { physics_of(*this).forget(*this); }

physics::ShapeDef SphereCollider::shape() const {
  physics::ShapeDef s;
  s.kind = physics::ShapeKind::sphere;
  s.center = center;
  s.radius = radius;
  return s;
}

physics::ShapeDef BoxCollider::shape() const {
  physics::ShapeDef s;
  s.kind = physics::ShapeKind::box;
  s.center = center;
  s.size = size;
  return s;
}

physics::ShapeDef CapsuleCollider::shape() const {
  physics::ShapeDef s;
  s.kind = physics::ShapeKind::capsule;
  s.center = center;
  s.radius = radius;
  s.height = height;
  s.axis = axis;
  return s;
}

physics::Pose ScenePhysics::pose_of(const SceneObject& o) {
  return physics::Pose{o.position(), o.rotation(), o.lossy_scale()};
}

void ScenePhysics::attach(Collider& c) {
  settled_ = false;
  const SceneObject& o = c.object();
  if (c.proxy_ == 0) {
    physics::ProxyDef def;
    def.shape = c.shape();
    def.pose = pose_of(o);
    def.layer = static_cast<uint32_t>(o.layer());
    def.trigger = c.is_trigger;
    if (Body* b = c.body()) def.body = b->handle_id().slot + 1;  // one key per live body
    def.user = c.handle_id().to_u64();
    c.proxy_ = world_.create_proxy(def).to_u64();  // a bad shape throws: the enable is logged
  } else {
    // Back after being hidden: it reappears where it now is, unswept, and enters again.
    world_.teleport(proxy_id(c.proxy_), pose_of(o));
    world_.set_layer(proxy_id(c.proxy_), static_cast<uint32_t>(o.layer()));
    world_.set_enabled(proxy_id(c.proxy_), true);
  }
  c.pose_stamp_ = o.world_transform_stamp();
  if (c.live_slot_ < 0) {
    c.live_slot_ = static_cast<int32_t>(live_.size());
    live_.push_back(&c);
    moved_.push_back(0);
    c.object().add_pose_watcher();
  } else {
    moved_[static_cast<size_t>(c.live_slot_)] = 0;
  }
}

void ScenePhysics::detach(Collider& c) {
  settled_ = false;
  if (c.proxy_ != 0) world_.set_enabled(proxy_id(c.proxy_), false);
  if (c.live_slot_ >= 0) {
    // Swap-remove: the order of live colliders carries no meaning.
    const size_t slot = static_cast<size_t>(c.live_slot_);
    Collider* last = live_.back();
    live_[slot] = last;
    moved_[slot] = moved_.back();
    last->live_slot_ = c.live_slot_;
    live_.pop_back();
    moved_.pop_back();
    c.live_slot_ = -1;
    c.object().remove_pose_watcher();
  }
}

void ScenePhysics::forget(Collider& c) {
  detach(c);  // which unsettles the world too
  if (c.proxy_ != 0) world_.destroy_proxy(proxy_id(c.proxy_));
  c.proxy_ = 0;
}

void ScenePhysics::pose_changed(SceneObject& object) {
  // Each live collider on the object counts once among its watchers: stop at the last of them.
  uint32_t left = object.pose_watchers();
  for (const auto& comp : object.components()) {
    if (left == 0) break;
    // The three shapes by their ids, without the table read a base-class cast makes.
    const uint32_t type = comp->type_id();
    const Collider* c = type == sphere_type_ || type == box_type_ || type == capsule_type_
                            ? static_cast<const Collider*>(comp.get())
                            : component_cast<Collider>(comp.get());
    if (c && c->live_slot_ >= 0) {
      moved_[static_cast<size_t>(c->live_slot_)] = 1;
      --left;
    }
  }
}

void ScenePhysics::sync(Collider& c) {
  const SceneObject& o = c.object();
  const uint64_t stamp = o.world_transform_stamp();
  if (stamp == c.pose_stamp_) return;  // nothing on the chain moved: most static colliders
  c.pose_stamp_ = stamp;
  // A collider without a body always jumps: only bodies are swept.
  const Body* b = c.body();
  world_.move_to(proxy_id(c.proxy_), pose_of(o), b ? b->max_sweep : -std::numeric_limits<float>::infinity());
}

void ScenePhysics::step(float dt) {
  if (!(dt > 0.f)) return;  // paused (or a NaN frame): poses wait for the next real step
  // Settled: the last step found no live collider, and none has come or gone since. A world
  // without a live collider finds nothing, so this step would leave it exactly as it is.
  if (settled_) return;
  const size_t n = live_.size();
  for (size_t word = 0; word < n; word += 8) {
    // Most colliders stand still: eight flags are passed over at once while none is set.
    if (word + 8 <= n) {
      uint64_t flags;
      std::memcpy(&flags, moved_.data() + word, sizeof flags);
      if (flags == 0) continue;
    }
    const size_t end = std::min(word + 8, n);
    for (size_t i = word; i < end; ++i) {
      // As in the update loop: the moved colliders of a large scene, and their objects, are
      // asked for a few steps ahead.
      if (i + 8 < n && moved_[i + 8]) __builtin_prefetch(live_[i + 8]);
      if (i + 4 < n && moved_[i + 4]) __builtin_prefetch(&live_[i + 4]->object());
      if (!moved_[i]) continue;
      moved_[i] = 0;
      sync(*live_[i]);
    }
  }
  world_.step();
  // Handlers below that add or hide a collider unsettle it again.
  settled_ = live_.empty();
  // Most steps have no entries: skip the copy (a vector assign) and the loop's set-up.
  if (world_.trigger_events().empty()) return;
  events_ = world_.trigger_events();
  for (const physics::TriggerEvent& e : events_) {
    Ref<Collider> a = collider_of(e.trigger_user);
    Ref<Collider> b = collider_of(e.other_user);
    // Each side's objects hear of the other side's collider: the collider's own object and,
    // when its body sits on an ancestor, the body's object too. A side hidden by an earlier
    // handler in this step hears nothing more.
    const auto deliver = [&](Ref<Collider> self, Ref<Collider> other) {
      if (!self || !other || !self->live() || !other->live()) return;
      SceneObject* targets[2] = {&self->object(), &self->attributed_object()};
      const int count = targets[0] == targets[1] ? 1 : 2;
      for (int t = 0; t < count; ++t) {
        Ref<SceneObject> target(targets[t]);
        const size_t n = target->components().size();
        for (size_t i = 0; i < n && target && i < target->components().size(); ++i) {
          Component* comp = target->components()[i].get();
          if (!comp->live() || !other) continue;
          Collider& o = *other;
          scene_.dispatch(*comp, "trigger", [&] { comp->on_trigger_enter(o); });
        }
      }
    };
    deliver(a, b);
    deliver(b, a);
  }
}

std::optional<RayHit> ScenePhysics::raycast(Vec3 origin, Vec3 direction, uint32_t layer_mask) {
  auto hit = world_.raycast(origin, direction, layer_mask, world_.rays_hit_triggers());
  if (!hit) return std::nullopt;
  Ref<Collider> c = collider_of(hit->user);
  if (!c) return std::nullopt;
  RayHit out;
  out.point = hit->point;
  out.normal = hit->normal;
  out.distance = hit->distance;
  out.collider = c;
  out.object = Ref<SceneObject>(c->attributed_object());
  return out;
}

std::vector<physics::ShapeView> ScenePhysics::debug_shapes() const {
  std::vector<physics::ShapeView> out;
  for (const Collider* c : live_) out.push_back(world_.shape_view(proxy_id(c->proxy_)));
  return out;
}

std::unique_ptr<PhysicsSystem> make_physics_system(Scene& scene) { return std::make_unique<ScenePhysics>(scene); }

void register_physics_types(TypeRegistry& types) {
  types.add<Body>([](auto& t) { t.field("max_sweep", &Body::max_sweep).field("kinematic", &Body::kinematic); });
  types.add<SphereCollider>([](auto& t) {
    t.field("is_trigger", static_cast<bool SphereCollider::*>(&Collider::is_trigger)).field("center", &SphereCollider::center);
    t.field("radius", &SphereCollider::radius);
  });
  types.add<BoxCollider>([](auto& t) {
    t.field("is_trigger", static_cast<bool BoxCollider::*>(&Collider::is_trigger)).field("center", &BoxCollider::center).field("size", &BoxCollider::size);
  });
  types.add<CapsuleCollider>([](auto& t) {
    t.field("is_trigger", static_cast<bool CapsuleCollider::*>(&Collider::is_trigger)).field("center", &CapsuleCollider::center);
    t.field("radius", &CapsuleCollider::radius).field("height", &CapsuleCollider::height).field("axis", &CapsuleCollider::axis);
  });
}

}  // namespace lw
