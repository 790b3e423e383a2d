#include "platform/physics/world.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <string>

#include <glm/gtc/constants.hpp>

#include "platform/physics/aabb_tree.hpp"
#include "platform/physics/narrow_phase.hpp"

namespace lw::physics {
namespace detail {
namespace {

// Leaves that have moved once are likely to move again: this much slack lets small motions
// leave the tree alone.
constexpr float kMoveMargin = 0.1f;

// Proxies with a body move and those without mostly stand still, so each kind has its own trees:
// rays walk the still ones through their wide copy, which the movers' trees would drop every
// frame, and a still proxy that moves looks among the bodies alone, the only proxies it pairs
// with. A tree's index is its kind's bits.
enum TreeKind : int { kSolidTree = 0, kTriggerTree = 1, kBodyTree = 2, kTreeCount = 4 };
// Steps a tree must stand still before it gets a wide copy: a tree changed every few steps is
// never worth one.
constexpr int kStillSteps = 30;

bool finite(const glm::vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

std::string str(const glm::vec3& v) {
  std::ostringstream s;
  s << '(' << v.x << ", " << v.y << ", " << v.z << ')';
  return s.str();
}

[[noreturn]] void fail(const std::string& what) { throw std::invalid_argument("physics: " + what); }

void check_pose(const Pose& pose) {
  // x * 0 is 0 for every finite x and NaN otherwise: one test for the common, valid case.
  const glm::quat& r = pose.rotation;
  const glm::vec3 zero = pose.position * 0.f + pose.scale * 0.f + glm::vec3(r.x, r.y, r.z) * 0.f;
  const float n2 = r.w * r.w + r.x * r.x + r.y * r.y + r.z * r.z;
  if (zero.x + zero.y + zero.z == 0.f && n2 > 1e-12f && n2 * 0.f == 0.f) return;
  if (!finite(pose.position)) fail("pose position " + str(pose.position) + " is not finite");
  if (!finite(pose.scale)) fail("pose scale " + str(pose.scale) + " is not finite");
  if (!std::isfinite(n2) || !(n2 > 1e-12f)) {
    fail("pose rotation is zero or not finite; pass a unit quaternion such as glm::quat(1, 0, 0, 0)");
  }
}

void check_layer(uint32_t layer) {
  if (layer >= kLayerCount) fail("layer " + std::to_string(layer) + " is out of range; layers run 0..31");
}

void check_shape(const ShapeDef& s) {
  if (!finite(s.center)) fail("shape center " + str(s.center) + " is not finite");
  switch (s.kind) {
    case ShapeKind::sphere:
      if (!std::isfinite(s.radius) || s.radius < 0.f) {
        fail("sphere radius " + std::to_string(s.radius) + " must be finite and not negative");
      }
      return;
    case ShapeKind::box:
      if (!finite(s.size) || s.size.x < 0.f || s.size.y < 0.f || s.size.z < 0.f) {
        fail("box size " + str(s.size) + " must be finite and not negative in every axis");
      }
      return;
    case ShapeKind::capsule:
      if (s.axis < 0 || s.axis > 2) {
        fail("capsule axis " + std::to_string(s.axis) + " is out of range; use 0 (x), 1 (y) or 2 (z)");
      }
      if (!std::isfinite(s.radius) || s.radius < 0.f) {
        fail("capsule radius " + std::to_string(s.radius) + " must be finite and not negative");
      }
      if (!std::isfinite(s.height) || s.height < 0.f) {
        fail("capsule height " + std::to_string(s.height) + " must be finite and not negative");
      }
      return;
  }
  fail("shape kind " + std::to_string(int(s.kind)) + " is unknown; use sphere, box or capsule");
}

// Float box around double bounds, grown so that neither the conversion nor the float slab test
// of a ray up to about 10 km long can cut off a shape the exact test would hit. Inline, so the
// bounds stay in registers: a call stored them and read them back at once, and the wide read of
// narrow stores stalled.
[[gnu::always_inline]] inline Aabb tree_box(const Bounds& b) {
  // The conversion rounds by at most 6e-8 of a coordinate, far inside the margin.
  const glm::vec3 lo(b.lo), hi(b.hi);
  const glm::vec3 reach = glm::max(glm::abs(lo), glm::abs(hi));
  const float margin = 1e-3f + 1e-6f * std::max(std::max(reach.x, reach.y), reach.z);
  return {lo - margin, hi + margin};
}

uint64_t pair_key(uint32_t a, uint32_t b) {
  return a < b ? (uint64_t{a} << 32) | b : (uint64_t{b} << 32) | a;
}

}  // namespace

struct Proxy {
  ProxyDef def;
  WorldShape shape;  // at def.pose
  // At the previous step; equals `shape` for static proxies. Read through prev_of: while
  // `prev_is_shape` is set, `shape` is the one meant, and `prev` is written only when the next
  // sweeping move is about to change `shape`. A step so leaves every body as it is, and the
  // copy is made while the proxy's memory is being written anyway.
  WorldShape prev;
  Aabb box_now;   // tree_box of `shape`
  Aabb box_prev;  // tree_box of `prev`, read through box_prev_of
  bool prev_is_shape = true;
  glm::vec3 motion{0.f};  // of the last swept move, to stretch the tree box ahead of a mover
  int32_t leaf = AabbTree::kNull;
  int32_t body_slot = -1;
  uint32_t generation = 1;
  bool live = false;
  // Placed since the last step: its leaf was fitted to the box over both poses just now, and
  // its next placing fits it again, so the step need not (that box holds the one it leaves).
  bool placed = false;
};

class WorldImpl {
 public:
  explicit WorldImpl(const WorldDef& d) : def(d) {}

  WorldDef def;
  std::vector<Proxy> proxies;
  std::vector<uint32_t> free_slots;
  size_t live_count = 0;
  AabbTree trees[kTreeCount];
  uint64_t seen_changes[kTreeCount] = {};  // each tree's changes() at the last step
  int still_steps[kTreeCount] = {};        // steps since each tree last changed
  std::vector<uint32_t> bodies;  // slots of live proxies with a body, enabled or not
  std::vector<uint64_t> pairs;   // sorted keys of pairs overlapping at the end of the last step
  std::vector<uint64_t> next_pairs;
  std::vector<TriggerEvent> events;
  // Pair management as in Box2D: `candidates` holds, sorted, every pair that may raise an entry
  // and whose tree boxes overlap. Tree boxes change only when a leaf is (re)inserted, so only
  // the leaves listed in `moved` need a tree query; all other steps reuse the list.
  std::vector<uint64_t> candidates;
  std::vector<uint32_t> moved;  // may hold a slot twice, or a slot since destroyed
  // Rays cast since the last step, to judge whether a changed tree is worth its wide copy.
  // Counted without a locked add: concurrent rays may lose a count, which only delays a build.
  mutable std::atomic<uint32_t> rays_since_step{0};

  void count_ray() const { rays_since_step.store(rays_since_step.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed); }

  // The wide copy of a tree costs about one pass over its nodes, a few rays' worth of walks in
  // a small tree. A tree just rebuilt (a scene load) gets one, and so does a changed tree that
  // took many rays in the last frame; a tree that changes every frame under a handful of rays
  // (a level in play) is walked as it is.
  //
  // A tree left alone for kStillSteps steps gets one too: still colliders shown or hidden in
  // play (a level switched on) would otherwise leave rays without it for the rest of the level.
  void refresh_wide(const bool (&rebuilt)[kTreeCount]) {
    const uint32_t rays = rays_since_step.exchange(0, std::memory_order_relaxed);
    for (int k = 0; k < kTreeCount; ++k) {
      AabbTree& t = trees[k];
      if (t.changes() != seen_changes[k]) {
        seen_changes[k] = t.changes();
        still_steps[k] = 0;
      } else if (still_steps[k] < kStillSteps) {
        ++still_steps[k];
      }
      if (t.has_wide() || t.leaf_count() < 2) continue;
      if (rebuilt[k] || still_steps[k] == kStillSteps || rays >= 32u + uint32_t(t.leaf_count()) / 8u) t.build_wide();
    }
  }

  ProxyId id_of(uint32_t slot) const { return {slot + 1, proxies[slot].generation}; }

  bool valid(ProxyId id) const {
    if (id.index1 == 0 || id.index1 > proxies.size()) return false;
    const Proxy& p = proxies[id.index1 - 1];
    return p.live && p.generation == id.generation;
  }

  uint32_t slot_of(ProxyId id, const char* operation) const {
    if (!valid(id)) {
      fail(std::string(operation) + " got a " + (id.is_null() ? "null" : "stale") +
           " ProxyId; check World::is_valid before using an id that may have been destroyed");
    }
    return id.index1 - 1;
  }

  static const WorldShape& prev_of(const Proxy& p) { return p.prev_is_shape ? p.shape : p.prev; }
  static const Aabb& box_prev_of(const Proxy& p) { return p.prev_is_shape ? p.box_now : p.box_prev; }
  static Aabb box_of(const Proxy& p) { return p.def.body == 0 ? p.box_now : merge(p.box_now, box_prev_of(p)); }

  // `p.def.pose` must still hold the pose `p.shape` was made from.
  static void set_shape(Proxy& p, const Pose& pose) {
    if (pose.rotation == p.def.pose.rotation && pose.scale == p.def.pose.scale) {
      translate_world_shape(p.shape, pose.position);
    } else {
      make_world_shape(p.def.shape, pose, p.shape);
    }
    p.box_now = tree_box(bounds_of(p.shape));
    p.def.pose = pose;
  }

  static void forget_motion(Proxy& p) {
    p.prev_is_shape = true;
    p.motion = glm::vec3(0.f);
  }

  AabbTree& tree_of(const Proxy& p) { return trees[(p.def.trigger ? kTriggerTree : kSolidTree) | (p.def.body ? kBodyTree : 0)]; }

  void attach(uint32_t slot) {
    Proxy& p = proxies[slot];
    p.leaf = tree_of(p).insert(box_of(p), slot, 1u << p.def.layer);
    note_moved(slot);
  }

  void detach(uint32_t slot) {
    Proxy& p = proxies[slot];
    if (p.leaf != AabbTree::kNull) tree_of(p).remove(p.leaf);
    p.leaf = AabbTree::kNull;
    const auto involves = [slot](uint64_t key) { return uint32_t(key >> 32) == slot || uint32_t(key) == slot; };
    std::erase_if(pairs, involves);
    std::erase_if(candidates, involves);
  }

  void note_moved(uint32_t slot) {
    moved.push_back(slot);
    // A world moved about but never stepped must not grow this list without bound.
    if (moved.size() > 2 * proxies.size() + 64) {
      std::sort(moved.begin(), moved.end());
      moved.erase(std::unique(moved.begin(), moved.end()), moved.end());
    }
  }

  void follow(uint32_t slot) {
    Proxy& p = proxies[slot];
    if (p.leaf != AabbTree::kNull && tree_of(p).move(p.leaf, box_of(p), kMoveMargin, 8.f * p.motion)) {
      note_moved(slot);
    }
  }

  // Pairs that may raise an entry: a trigger on one side, a body on at least one, never two
  // colliders of one body.
  bool may_pair(const Proxy& a, const Proxy& b) const {
    if (!a.def.trigger && !b.def.trigger) return false;
    if (a.def.body == 0) return b.def.body != 0;
    return a.def.body != b.def.body;
  }

  void find_candidates() {
    const size_t known = candidates.size();
    std::sort(moved.begin(), moved.end());
    moved.erase(std::unique(moved.begin(), moved.end()), moved.end());
    for (const uint32_t slot : moved) {
      const Proxy& p = proxies[slot];
      if (!p.live || p.leaf == AabbTree::kNull) continue;
      const Aabb fat = tree_of(p).box(p.leaf);
      auto visit = [&](uint32_t q) {
        if (q != slot && may_pair(p, proxies[q])) candidates.push_back(pair_key(slot, q));
      };
      // A pair needs a trigger, so a non-trigger only looks among triggers; and a body, so a
      // still proxy only looks among bodies.
      for (int k = p.def.body ? 0 : kBodyTree; k < kTreeCount; ++k) {
        if ((k & kTriggerTree) || p.def.trigger) trees[k].query(fat, visit);
      }
    }
    moved.clear();
    if (candidates.size() == known) return;
    std::sort(candidates.begin(), candidates.end());
    candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
  }

  void place(ProxyId id, const Pose& pose, bool sweep, const char* operation) {
    place(slot_of(id, operation), pose, sweep);
  }

  void place(uint32_t slot, const Pose& pose, bool sweep) {
    check_pose(pose);
    Proxy& p = proxies[slot];
    p.placed = true;
    const bool swept = p.def.body != 0 && sweep;
    if (swept && p.prev_is_shape) {
      p.prev = p.shape;
      p.box_prev = p.box_now;
      p.prev_is_shape = false;
    }
    set_shape(p, pose);
    if (!swept) {
      forget_motion(p);
    } else {
      p.motion = glm::vec3(p.shape.center - p.prev.center);
    }
    follow(slot);
  }

  void test_pair(uint32_t a, uint32_t b) {
    const Proxy& pa = proxies[a];
    const Proxy& pb = proxies[b];
    const uint64_t key = pair_key(a, b);
    const bool was = std::binary_search(pairs.begin(), pairs.end(), key);
    const bool now = overlap(pa.shape, pb.shape);
    if (now) next_pairs.push_back(key);
    if (was || !(now || swept_overlap(prev_of(pa), pa.shape, prev_of(pb), pb.shape))) return;
    uint32_t trigger = a;
    uint32_t other = b;
    const bool swap = (pa.def.trigger && pb.def.trigger) ? b < a : !pa.def.trigger;
    if (swap) std::swap(trigger, other);
    events.push_back({id_of(trigger), id_of(other), proxies[trigger].def.user, proxies[other].def.user});
  }

  // After a scene load nearly every leaf came in one at a time; a rebuild gives rays a far
  // better tree. Moves do not count, so a moving hero never triggers one.
  // Every tree is known to have stood still long enough, or has its copy, or needs none.
  bool settled_wide() const {
    for (int k = 0; k < kTreeCount; ++k) {
      const AabbTree& t = trees[k];
      if (t.changes() != seen_changes[k] || (still_steps[k] < kStillSteps && !t.has_wide() && t.leaf_count() >= 2)) {
        return false;
      }
    }
    return true;
  }

  static bool wants_rebuild(const AabbTree& t) {
    const int32_t added = t.inserted_since_rebuild();
    return added > 0 && added * 4 >= t.leaf_count();
  }

  void step() {
    if (bodies.empty() && moved.empty() && candidates.empty() && !wants_rebuild(trees[0]) &&
        !wants_rebuild(trees[1]) && !wants_rebuild(trees[2]) && !wants_rebuild(trees[3])) {
      // Nothing can pair: without bodies there is nothing to sweep, and without candidates
      // nothing to test. What the full step would leave is exactly this: no events and no
      // overlapping pairs (pairs only ever hold candidates).
      events.clear();
      pairs.clear();
      if (rays_since_step.load(std::memory_order_relaxed) != 0 || !settled_wide()) refresh_wide({});
      return;
    }
    full_step();
  }

  // Out of line, so that the idle check above does not pay for its register saves.
  [[gnu::noinline]] void full_step() {
    bool rebuilt[kTreeCount] = {};
    for (int k = 0; k < kTreeCount; ++k) {
      rebuilt[k] = wants_rebuild(trees[k]);
      if (rebuilt[k]) trees[k].rebuild();
    }
    events.clear();
    next_pairs.clear();
    find_candidates();
    size_t kept = 0;
    for (const uint64_t key : candidates) {
      const uint32_t a = uint32_t(key >> 32), b = uint32_t(key);
      const Proxy& pa = proxies[a];
      const Proxy& pb = proxies[b];
      if (!overlaps(tree_of(pa).box(pa.leaf), tree_of(pb).box(pb.leaf))) continue;  // drifted apart
      candidates[kept++] = key;
      // Both the overlap and the sweep lie inside the swept boxes.
      if (overlaps(box_of(pa), box_of(pb))) test_pair(a, b);
    }
    candidates.resize(kept);
    std::sort(next_pairs.begin(), next_pairs.end());
    pairs.swap(next_pairs);
    std::sort(events.begin(), events.end(), [](const TriggerEvent& x, const TriggerEvent& y) {
      return pair_key(x.trigger.index1, x.other.index1) < pair_key(y.trigger.index1, y.other.index1);
    });
    for (const uint32_t slot : bodies) {
      Proxy& p = proxies[slot];
      p.prev_is_shape = true;
      // Its leaf holds box_of at the last placing, which held this pose; the next placing
      // refits it. A body that stays put is refitted here, a step later.
      if (p.placed) {
        p.placed = false;
        continue;
      }
      follow(slot);
    }
    refresh_wide(rebuilt);
  }
};

}  // namespace detail

using detail::Proxy;

World::World(const WorldDef& def) : impl_(std::make_unique<detail::WorldImpl>(def)) {}
World::~World() = default;
World::World(World&&) noexcept = default;
World& World::operator=(World&&) noexcept = default;

ProxyId World::create_proxy(const ProxyDef& def) {
  detail::check_shape(def.shape);
  detail::check_pose(def.pose);
  detail::check_layer(def.layer);
  detail::WorldImpl& w = *impl_;
  uint32_t slot;
  if (w.free_slots.empty()) {
    if (w.proxies.size() >= size_t(std::numeric_limits<int32_t>::max())) detail::fail("too many proxies");
    slot = uint32_t(w.proxies.size());
    w.proxies.emplace_back();
  } else {
    slot = w.free_slots.back();
    w.free_slots.pop_back();
  }
  Proxy& p = w.proxies[slot];
  p.def = def;
  p.shape = detail::make_world_shape(def.shape, def.pose);
  p.box_now = detail::tree_box(detail::bounds_of(p.shape));
  detail::WorldImpl::forget_motion(p);
  p.leaf = detail::AabbTree::kNull;
  p.live = true;
  p.body_slot = -1;
  if (def.body != 0) {
    p.body_slot = int32_t(w.bodies.size());
    w.bodies.push_back(slot);
  }
  if (def.enabled) w.attach(slot);
  ++w.live_count;
  return w.id_of(slot);
}

bool World::destroy_proxy(ProxyId id) {
  detail::WorldImpl& w = *impl_;
  if (!w.valid(id)) return false;
  const uint32_t slot = id.index1 - 1;
  w.detach(slot);
  Proxy& p = w.proxies[slot];
  if (p.body_slot >= 0) {
    // Careful: swap-remove moves the last body into this place, so its back-index changes.
    const uint32_t last = w.bodies.back();
    w.bodies[size_t(p.body_slot)] = last;
    w.proxies[last].body_slot = p.body_slot;
    w.bodies.pop_back();
    p.body_slot = -1;
  }
  p.live = false;
  if (++p.generation == 0) p.generation = 1;
  w.free_slots.push_back(slot);
  --w.live_count;
  return true;
}

bool World::is_valid(ProxyId id) const { return impl_->valid(id); }

void World::set_pose(ProxyId id, const Pose& pose) { impl_->place(id, pose, true, "set_pose"); }

void World::teleport(ProxyId id, const Pose& pose) { impl_->place(id, pose, false, "teleport"); }

void World::move_to(ProxyId id, const Pose& pose, float max_sweep) {
  detail::WorldImpl& w = *impl_;
  const uint32_t slot = w.slot_of(id, "move_to");
  // Clearly inside the limit, the square root is not needed: it is correctly rounded and
  // grows with its argument, so a squared distance this far below the limit's square gives the
  // same answer. Near the limit, and for a negative or NaN limit, the distance is compared.
  const glm::vec3 d = pose.position - w.proxies[slot].def.pose.position;
  const float d2 = glm::dot(d, d);
  const bool sweep = (max_sweep >= 0.f && d2 < 0.98f * (max_sweep * max_sweep)) ||
                     glm::distance(w.proxies[slot].def.pose.position, pose.position) <= max_sweep;
  w.place(slot, pose, sweep);
}

void World::set_enabled(ProxyId id, bool enabled) {
  detail::WorldImpl& w = *impl_;
  const uint32_t slot = w.slot_of(id, "set_enabled");
  Proxy& p = w.proxies[slot];
  if (p.def.enabled == enabled) return;
  p.def.enabled = enabled;
  if (enabled) {
    detail::WorldImpl::forget_motion(p);
    w.attach(slot);
  } else {
    w.detach(slot);
  }
}

void World::set_layer(ProxyId id, uint32_t layer) {
  detail::WorldImpl& w = *impl_;
  const uint32_t slot = w.slot_of(id, "set_layer");
  detail::check_layer(layer);
  Proxy& p = w.proxies[slot];
  p.def.layer = layer;
  if (p.leaf != detail::AabbTree::kNull) w.tree_of(p).set_category(p.leaf, 1u << layer);
}

const ProxyDef& World::def(ProxyId id) const { return impl_->proxies[impl_->slot_of(id, "def")].def; }

uint64_t World::user(ProxyId id) const { return impl_->proxies[impl_->slot_of(id, "user")].def.user; }

size_t World::proxy_count() const { return impl_->live_count; }

bool World::rays_hit_triggers() const { return impl_->def.rays_hit_triggers; }

void World::set_rays_hit_triggers(bool hit) { impl_->def.rays_hit_triggers = hit; }

std::optional<RayHit> World::raycast(glm::vec3 origin, glm::vec3 direction, uint32_t layer_mask,
                                     bool hit_triggers) const {
  // x * 0 is 0 for finite x and NaN otherwise.
  const glm::vec3 zero = origin * 0.f + direction * 0.f;
  if (!(zero.x + zero.y + zero.z == 0.f)) return std::nullopt;
  const glm::vec3 mag = glm::abs(direction);
  const float largest = std::max(std::max(mag.x, mag.y), mag.z);
  if (!(largest > 0.f)) return std::nullopt;
  // The tree walks the direction as given, so a ray that meets no leaf never pays for the
  // normalisation; only extreme lengths are normalised first.
  const glm::vec3 walk = largest > 1e-10f && largest < 1e10f
                             ? direction
                             : glm::vec3(glm::normalize(glm::dvec3(direction)));
  const glm::dvec3 o(origin);
  const detail::WorldImpl& w = *impl_;
  w.count_ray();
  const detail::TreeRay ray = detail::make_tree_ray(origin, walk);

  glm::dvec3 dir(0.0);    // unit, once a leaf is reached
  double walk_len = 0.0;  // |walk|: tree parameter = distance / walk_len
  double best = std::numeric_limits<double>::infinity();
  uint32_t best_slot = 0;
  glm::dvec3 best_normal(0.0);
  auto visit = [&](uint32_t slot, float& max_t) {
    if (walk_len == 0.0) {
      const glm::dvec3 d(direction);
      dir = d * (1.0 / std::sqrt(glm::dot(d, d)));
      walk_len = glm::length(glm::dvec3(walk));
    }
    detail::ShapeRayHit h;
    if (!detail::ray_cast(w.proxies[slot].shape, o, dir, h)) return;
    // Equal distances go to the lower slot so the answer does not depend on the tree's shape.
    if (h.t < best || (h.t == best && slot < best_slot)) {
      best = h.t;
      best_slot = slot;
      best_normal = h.normal;
      max_t = float(h.t / walk_len);
    }
  };
  // The nearest hit, ties to the lower slot, whatever the order the trees are walked in.
  float max_t = std::numeric_limits<float>::infinity();
  const detail::AabbTree& solids = w.trees[detail::kSolidTree];
  const detail::AabbTree& moving_solids = w.trees[detail::kSolidTree | detail::kBodyTree];
  const detail::AabbTree& triggers = w.trees[detail::kTriggerTree];
  const detail::AabbTree& moving_triggers = w.trees[detail::kTriggerTree | detail::kBodyTree];
  if (solids.leaf_count() > 0) solids.raycast(ray, layer_mask, max_t, visit);
  if (moving_solids.leaf_count() > 0) moving_solids.raycast(ray, layer_mask, max_t, visit);
  if (hit_triggers) {
    if (triggers.leaf_count() > 0) triggers.raycast(ray, layer_mask, max_t, visit);
    if (moving_triggers.leaf_count() > 0) moving_triggers.raycast(ray, layer_mask, max_t, visit);
  }
  if (best == std::numeric_limits<double>::infinity()) return std::nullopt;

  RayHit hit;
  hit.point = glm::vec3(o + best * dir);
  hit.normal = glm::vec3(best_normal);
  hit.distance = float(best);
  hit.proxy = w.id_of(best_slot);
  hit.user = w.proxies[best_slot].def.user;
  return hit;
}

std::optional<RayHit> World::raycast(glm::vec3 origin, glm::vec3 direction) const {
  return raycast(origin, direction, kDefaultRayMask, impl_->def.rays_hit_triggers);
}

void World::step() { impl_->step(); }

const std::vector<TriggerEvent>& World::trigger_events() const { return impl_->events; }

namespace {

ShapeView view_of(const Proxy& p, ProxyId id) {
  ShapeView v;
  v.proxy = id;
  v.kind = p.def.shape.kind;
  v.center = glm::vec3(p.shape.center);
  v.rotation = glm::normalize(p.def.pose.rotation);
  v.half_extents = glm::vec3(p.shape.half);
  v.radius = float(p.shape.radius);
  v.half_segment = float(p.shape.half_segment);
  if (v.kind == ShapeKind::capsule) {
    // Turn the local axis onto y, the axis the view promises.
    const float quarter = glm::half_pi<float>();
    if (p.def.shape.axis == 0) v.rotation = v.rotation * glm::angleAxis(-quarter, glm::vec3(0.f, 0.f, 1.f));
    if (p.def.shape.axis == 2) v.rotation = v.rotation * glm::angleAxis(quarter, glm::vec3(1.f, 0.f, 0.f));
  }
  v.layer = p.def.layer;
  v.body = p.def.body;
  v.trigger = p.def.trigger;
  v.enabled = p.def.enabled;
  return v;
}

}  // namespace

ShapeView World::shape_view(ProxyId id) const {
  const uint32_t slot = impl_->slot_of(id, "shape_view");
  return view_of(impl_->proxies[slot], id);
}

void World::for_each_shape(const std::function<void(const ShapeView&)>& visit) const {
  const detail::WorldImpl& w = *impl_;
  for (uint32_t slot = 0; slot < w.proxies.size(); ++slot) {
    if (w.proxies[slot].live) visit(view_of(w.proxies[slot], w.id_of(slot)));
  }
}

}  // namespace lw::physics
