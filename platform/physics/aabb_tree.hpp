#pragma once
// Internal to platform/physics: the broad phase, a dynamic AABB tree over float boxes.
// Relies on nothing but glm and platform/portable.hpp (and SSE2 where the target has it); knows
// nothing of shapes, ids or layers beyond one category bit mask per leaf. Never hands out
// pointers to nodes: node storage moves when it grows.
//
// Why a tree and not a uniform grid: the world has no fixed bounds, collider sizes span several
// orders of magnitude (a thin ring, a kilometre of ground), and a ray of unlimited length that
// misses everything must cross empty space in a few steps. A tree skips empty space by halves
// and needs no cell size; moving leaves are reinserted in O(log n). Leaves that move carry a
// margin so that small motions do not touch the tree at all.
//
// Layout: every inner node holds the boxes of both its children, axis by axis, so a ray step
// reads one 64-byte node and tests both children at once. A node's own box therefore lives in
// its parent (the root's in the tree itself).

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include <glm/glm.hpp>

#include "platform/portable.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#define LW_PHYSICS_SSE2 1
#else
#define LW_PHYSICS_SSE2 0
#endif

namespace lw::physics::detail {

struct Aabb {
  glm::vec3 lo{0.f};
  glm::vec3 hi{0.f};
};

inline bool contains(const Aabb& outer, const Aabb& inner) {
  return outer.lo.x <= inner.lo.x && outer.lo.y <= inner.lo.y && outer.lo.z <= inner.lo.z &&
         inner.hi.x <= outer.hi.x && inner.hi.y <= outer.hi.y && inner.hi.z <= outer.hi.z;
}
// Bitwise '&' on purpose: six cheap compares beat the branch mispredictions of '&&' in tree
// walks, where the outcome is close to random.
inline bool overlaps(const Aabb& a, const Aabb& b) {
  return (a.lo.x <= b.hi.x) & (b.lo.x <= a.hi.x) & (a.lo.y <= b.hi.y) & (b.lo.y <= a.hi.y) & (a.lo.z <= b.hi.z) &
         (b.lo.z <= a.hi.z);
}
inline Aabb merge(const Aabb& a, const Aabb& b) { return {glm::min(a.lo, b.lo), glm::max(a.hi, b.hi)}; }
// Half the surface area: the cost measure for insertion and rebuilds.
inline float half_area(const Aabb& a) {
  const glm::vec3 e = a.hi - a.lo;
  return e.x * e.y + e.y * e.z + e.z * e.x;
}

// A ray prepared for slab tests against many boxes.
struct TreeRay {
  glm::vec3 origin{0.f};
  glm::vec3 inv_dir{0.f};
};

// `dir` need not be unit length: the ray's parameter then counts in units of |dir|. Its
// largest component should be far from 1e-30 for the stand-in below to stay negligible.
inline TreeRay make_tree_ray(const glm::vec3& origin, const glm::vec3& dir) {
  // A finite stand-in for 1/0 keeps (bound - origin) * inv free of 0 * inf = NaN; the slab it
  // gives is wider than the true one only by a point 1e30 units away.
  constexpr float kTiny = 1e-30f;
  TreeRay r;
  r.origin = origin;
#if LW_PHYSICS_SSE2
  const __m128 d = _mm_set_ps(1.f, dir.z, dir.y, dir.x);
  const __m128 sign = _mm_and_ps(d, _mm_set1_ps(-0.f));
  const __m128 size = _mm_max_ps(_mm_andnot_ps(_mm_set1_ps(-0.f), d), _mm_set1_ps(kTiny));
  alignas(16) float inv[4];
  _mm_store_ps(inv, _mm_div_ps(_mm_set1_ps(1.f), _mm_or_ps(size, sign)));
  r.inv_dir = {inv[0], inv[1], inv[2]};
#else
  for (int i = 0; i < 3; ++i) r.inv_dir[i] = 1.f / (std::abs(dir[i]) < kTiny ? std::copysign(kTiny, dir[i]) : dir[i]);
#endif
  return r;
}

// The float slab test shades the entry down and the exit up by a few ulps, so rounding may keep
// a box the ray only nearly touches, never drop one it enters.
inline constexpr float kEnterShade = 1.f - 1e-6f;
inline constexpr float kLeaveShade = 1.f + 1e-6f;

// Entry parameter of the ray into `box` (0 when it starts inside), or +inf when it misses or
// enters beyond `max_t`.
inline float ray_enter(const TreeRay& ray, const Aabb& box, float max_t) {
  const glm::vec3 t1 = (box.lo - ray.origin) * ray.inv_dir;
  const glm::vec3 t2 = (box.hi - ray.origin) * ray.inv_dir;
  const glm::vec3 near = glm::min(t1, t2);
  const glm::vec3 far = glm::max(t1, t2);
  // Argument order matters for a -0 entry (an origin on a slab plane): std::max returns its
  // first argument on a tie, so +0 wins, as it does in the SSE version.
  const float enter = std::max(std::max(0.f, near.z), std::max(near.x, near.y)) * kEnterShade;
  const float leave = std::min(std::min(far.x, far.y), far.z) * kLeaveShade;
  const bool hit = (enter <= leave) & (enter <= max_t);
  return hit ? enter : std::numeric_limits<float>::infinity();
}

class AabbTree {
 public:
  static constexpr int32_t kNull = -1;

  int32_t insert(const Aabb& box, uint32_t payload, uint32_t category);
  void remove(int32_t leaf);
  // Keeps the leaf where it is while its stored box still holds `tight` and is not much larger;
  // otherwise stores `tight` grown by `margin` and stretched by `ahead` (where the leaf is
  // expected to go next), and reinserts. Returns true when it reinserted.
  // Inline for its common answer, the stored box still fits: most moves of most movers.
  bool move(int32_t leaf, const Aabb& tight, float margin, const glm::vec3& ahead = glm::vec3(0.f)) {
    const Node& node = nodes_[size_t(leaf)];
    const Aabb stored{{node.x[0], node.y[0], node.z[0]}, {node.x[2], node.y[2], node.z[2]}};
    if (contains(stored, tight)) {
      // A fast mover that slowed down would otherwise keep its long box and slow every query.
      const glm::vec3 slack = glm::vec3(4.f * margin) + 2.f * glm::abs(ahead);
      const Aabb huge{tight.lo - slack, tight.hi + slack};
      if (contains(huge, stored)) return false;
    }
    return refit_moved(leaf, tight, margin, ahead);
  }
  void set_category(int32_t leaf, uint32_t category);

  Aabb box(int32_t n) const;
  uint32_t payload(int32_t leaf) const { return uint32_t(nodes_[size_t(leaf)].child[1]); }
  int32_t leaf_count() const { return leaf_count_; }
  int32_t node_capacity() const { return int32_t(nodes_.size()); }
  bool is_inner(int32_t n) const { return height_[size_t(n)] > 0; }
  int32_t height() const { return root_ == kNull ? 0 : height_[size_t(root_)]; }
  // Leaves inserted since the last rebuild (moves excluded): a measure of how far incremental
  // insertion has had its say over the shape of the tree.
  int32_t inserted_since_rebuild() const { return inserted_since_rebuild_; }

  // Top-down rebuild by binned surface-area heuristic: better trees for rays than incremental
  // insertion gives. Leaf indices stay valid.
  void rebuild();

  // A four-wide copy of the tree for rays: each wide node holds the boxes of a node's four
  // grandchildren (a leaf child takes one slot itself), so a ray reads one 128-byte node per two
  // levels where the tree makes it wait on two loads in a row. The copy tests the very same
  // boxes, so a ray visits the same leaves either way. Any change to the tree drops it; rays
  // then walk the tree until the next build.
  void build_wide();
  bool has_wide() const { return wide_valid_; }
  // Grows with every change of a leaf's box, place or category: equal counts mean equal trees.
  uint64_t changes() const { return changes_; }

  // Calls visit(payload) for every leaf whose box overlaps `box`.
  template <class Visit>
  void query(const Aabb& box, Visit&& visit) const;

  // Visits leaves front to back along the ray, skipping boxes entered beyond the current
  // `max_t`; visit(payload, max_t) may lower max_t (a hit) and later boxes are cut against it.
  // Only leaves whose category shares a bit with `mask` are visited.
  template <class Visit>
  void raycast(const TreeRay& ray, uint32_t mask, float& max_t, Visit&& visit) const;

  // Entries of the ray into both children of inner node n, +inf for a miss. Public so that the
  // vector and the plain versions can be checked against each other.
  void ray_enter_children(int32_t n, const TreeRay& ray, float max_t, float out[2]) const;
  void ray_enter_children_plain(int32_t n, const TreeRay& ray, float max_t, float out[2]) const;
  // The same for the four grandchildren of n, whose children must both be inner nodes:
  // two levels per step halve the dependent loads a ray walk waits on.
  void ray_enter_grandchildren(int32_t n, const TreeRay& ray, float max_t, float out[4]) const;
  void ray_enter_grandchildren_plain(int32_t n, const TreeRay& ray, float max_t, float out[4]) const;

 private:
  // Lanes per axis: child 0 low, child 1 low, child 0 high, child 1 high.
  // A leaf's own box sits in lanes 0 and 2 (its parent holds a copy).
  struct alignas(64) Node {
    float x[4] = {0, 0, 0, 0};
    float y[4] = {0, 0, 0, 0};
    float z[4] = {0, 0, 0, 0};
    int32_t child[2] = {kNull, 0};  // leaf: child[0] is kNull and child[1] the payload
    uint32_t category[2] = {0, 0};  // of each child: the union of the leaves below it
  };

  // Slot k: the box, the category and a reference, >= 0 a wide node and < 0 the complement of
  // a leaf's payload. An unused slot has category 0 (never entered) and a zero box.
  struct alignas(64) Wide {
    float lo_x[4] = {0, 0, 0, 0}, hi_x[4] = {0, 0, 0, 0};
    float lo_y[4] = {0, 0, 0, 0}, hi_y[4] = {0, 0, 0, 0};
    float lo_z[4] = {0, 0, 0, 0}, hi_z[4] = {0, 0, 0, 0};
    int32_t ref[4] = {0, 0, 0, 0};
    uint32_t category[4] = {0, 0, 0, 0};
  };

  template <class Visit>
  void raycast_wide(const TreeRay& ray, uint32_t mask, float& max_t, Visit&& visit) const;

  struct Placed {
    int32_t node;
    Aabb box;
    uint32_t category;
  };

  bool is_leaf(int32_t n) const { return nodes_[size_t(n)].child[0] == kNull; }
  int slot_in_parent(int32_t n) const { return nodes_[size_t(parent_[size_t(n)])].child[0] == n ? 0 : 1; }
  Aabb slot_box(int32_t n, int k) const;
  void set_slot(int32_t parent, int k, int32_t child, const Aabb& box, uint32_t category);
  uint32_t category_of(int32_t n) const;
  void keep_leaf_box(int32_t leaf, const Aabb& box);
  // move() once the stored box no longer fits: always changes the tree.
  bool refit_moved(int32_t leaf, const Aabb& tight, float margin, const glm::vec3& ahead);
  void write_own(int32_t n, const Aabb& box, uint32_t category);
  int32_t allocate();
  void release(int32_t n);
  void insert_leaf(int32_t leaf, const Aabb& box, uint32_t category);
  void remove_leaf(int32_t leaf);
  int32_t balance(int32_t a);
  void refit(int32_t n);
  void fix_upwards(int32_t n);
  Placed build_range(Placed* leaves, int32_t count, int depth);

  std::vector<Node> nodes_;
  std::vector<int32_t> parent_;  // next free node while on the free list
  std::vector<int32_t> height_;  // leaf 0; -1 while free
  int32_t root_ = kNull;
  Aabb root_box_;
  uint32_t root_category_ = 0;
  int32_t free_ = kNull;
  int32_t leaf_count_ = 0;
  int32_t inserted_since_rebuild_ = 0;
  std::vector<Placed> scratch_;  // rebuilds reuse these, so a rebuild in play does not allocate
  std::vector<Placed> walk_;
  std::vector<Wide> wide_;  // wide_[0] is the root's, when the root is an inner node
  bool wide_valid_ = false;
  uint64_t changes_ = 0;
  void changed() {
    wide_valid_ = false;
    ++changes_;
  }
  struct WideWork {
    int32_t wide;
    int32_t node;
  };
  std::vector<WideWork> wide_work_;
};

// Traversal stacks live on the C++ stack: the trees stay shallow (AVL-balanced insertion; the
// rebuild falls back to median splits), so this depth is never reached in practice; when it
// would be, traversal goes on in a heap vector instead of overrunning.
inline constexpr int kStackDepth = 128;

// Sorts four walk keys, (entry distance bits << 32 | reference), nearest first by a network of
// swaps made by mask (with std::min and std::max the compiler chose branches, and each compare's
// outcome is close to random), then pushes the ones not missed (distance below infinity)
// farthest first, so the nearest is popped next. `Entry` is the walk's {reference, distance}.
// The next entry of a walk: the overflow first (its entries are newer), then the local stack.
template <class Entry>
inline bool pop_entry(Entry* local, int& top, std::vector<Entry>& spill, Entry& e) {
  if (!spill.empty()) {
    e = spill.back();
    spill.pop_back();
    return true;
  }
  if (top == 0) return false;
  e = local[--top];
  return true;
}

template <class Entry>
inline void push_nearest_first(uint64_t (&g)[4], Entry* local, int& top, std::vector<Entry>& spill) {
  auto order = [](uint64_t& x, uint64_t& y) {
    const uint64_t swap = (x ^ y) & (uint64_t(0) - uint64_t(y < x));
    x ^= swap;
    y ^= swap;
  };
  order(g[0], g[1]);
  order(g[2], g[3]);
  order(g[0], g[2]);
  order(g[1], g[3]);
  order(g[1], g[2]);
  constexpr uint64_t kMissed = uint64_t(0x7f800000u) << 32;
  const bool room = top + 4 <= kStackDepth && spill.empty();
  for (int j = 3; j >= 0; --j) {
    const Entry entry{int32_t(uint32_t(g[j])), lw::bit_cast<float>(uint32_t(g[j] >> 32))};
    const bool kept = g[j] < kMissed;
    if (!room) {
      if (kept) spill.push_back(entry);
      continue;
    }
    local[top] = entry;
    top += kept;
  }
}

inline Aabb AabbTree::slot_box(int32_t n, int k) const {
  const Node& node = nodes_[size_t(n)];
  return {{node.x[k], node.y[k], node.z[k]}, {node.x[k + 2], node.y[k + 2], node.z[k + 2]}};
}

inline Aabb AabbTree::box(int32_t n) const {
  if (is_leaf(n)) return slot_box(n, 0);
  if (n == root_) return root_box_;
  return slot_box(parent_[size_t(n)], slot_in_parent(n));
}

inline void AabbTree::ray_enter_children_plain(int32_t n, const TreeRay& ray, float max_t, float out[2]) const {
  const Node& node = nodes_[size_t(n)];
  for (int k = 0; k < 2; ++k) {
    const Aabb b{{node.x[k], node.y[k], node.z[k]}, {node.x[k + 2], node.y[k + 2], node.z[k + 2]}};
    out[k] = ray_enter(ray, b, max_t);
  }
}

inline void AabbTree::ray_enter_children(int32_t n, const TreeRay& ray, float max_t, float out[2]) const {
#if LW_PHYSICS_SSE2
  // The same operations as ray_enter, two children per instruction; no NaN can arise (inv_dir
  // is finite), so min and max agree with the plain version bit for bit.
  const Node& node = nodes_[size_t(n)];
  auto axis = [](const float* lanes, float o, float inv, __m128& near, __m128& far) {
    const __m128 t = _mm_mul_ps(_mm_sub_ps(_mm_load_ps(lanes), _mm_set1_ps(o)), _mm_set1_ps(inv));
    const __m128 swapped = _mm_shuffle_ps(t, t, _MM_SHUFFLE(1, 0, 3, 2));
    near = _mm_min_ps(t, swapped);
    far = _mm_max_ps(t, swapped);
  };
  __m128 nx, fx, ny, fy, nz, fz;
  axis(node.x, ray.origin.x, ray.inv_dir.x, nx, fx);
  axis(node.y, ray.origin.y, ray.inv_dir.y, ny, fy);
  axis(node.z, ray.origin.z, ray.inv_dir.z, nz, fz);
  const __m128 enter =
      _mm_mul_ps(_mm_max_ps(_mm_max_ps(nx, ny), _mm_max_ps(nz, _mm_setzero_ps())), _mm_set1_ps(kEnterShade));
  const __m128 leave = _mm_mul_ps(_mm_min_ps(_mm_min_ps(fx, fy), fz), _mm_set1_ps(kLeaveShade));
  const __m128 hit = _mm_and_ps(_mm_cmple_ps(enter, leave), _mm_cmple_ps(enter, _mm_set1_ps(max_t)));
  const __m128 inf = _mm_set1_ps(std::numeric_limits<float>::infinity());
  const __m128 result = _mm_or_ps(_mm_and_ps(hit, enter), _mm_andnot_ps(hit, inf));
  alignas(16) float lanes[4];
  _mm_store_ps(lanes, result);
  out[0] = lanes[0];
  out[1] = lanes[1];
#else
  ray_enter_children_plain(n, ray, max_t, out);
#endif
}

inline void AabbTree::ray_enter_grandchildren_plain(int32_t n, const TreeRay& ray, float max_t, float out[4]) const {
  const Node& node = nodes_[size_t(n)];
  ray_enter_children_plain(node.child[0], ray, max_t, out);
  ray_enter_children_plain(node.child[1], ray, max_t, out + 2);
}

inline void AabbTree::ray_enter_grandchildren(int32_t n, const TreeRay& ray, float max_t, float out[4]) const {
#if LW_PHYSICS_SSE2
  const Node& node = nodes_[size_t(n)];
  const Node& a = nodes_[size_t(node.child[0])];
  const Node& b = nodes_[size_t(node.child[1])];
  auto axis = [](const float* la, const float* lb, float o, float inv, __m128& near, __m128& far) {
    const __m128 va = _mm_load_ps(la), vb = _mm_load_ps(lb);
    const __m128 lo = _mm_shuffle_ps(va, vb, _MM_SHUFFLE(1, 0, 1, 0));
    const __m128 hi = _mm_shuffle_ps(va, vb, _MM_SHUFFLE(3, 2, 3, 2));
    const __m128 vo = _mm_set1_ps(o), vi = _mm_set1_ps(inv);
    const __m128 t1 = _mm_mul_ps(_mm_sub_ps(lo, vo), vi);
    const __m128 t2 = _mm_mul_ps(_mm_sub_ps(hi, vo), vi);
    near = _mm_min_ps(t1, t2);
    far = _mm_max_ps(t1, t2);
  };
  __m128 nx, fx, ny, fy, nz, fz;
  axis(a.x, b.x, ray.origin.x, ray.inv_dir.x, nx, fx);
  axis(a.y, b.y, ray.origin.y, ray.inv_dir.y, ny, fy);
  axis(a.z, b.z, ray.origin.z, ray.inv_dir.z, nz, fz);
  const __m128 enter =
      _mm_mul_ps(_mm_max_ps(_mm_max_ps(nx, ny), _mm_max_ps(nz, _mm_setzero_ps())), _mm_set1_ps(kEnterShade));
  const __m128 leave = _mm_mul_ps(_mm_min_ps(_mm_min_ps(fx, fy), fz), _mm_set1_ps(kLeaveShade));
  const __m128 hit = _mm_and_ps(_mm_cmple_ps(enter, leave), _mm_cmple_ps(enter, _mm_set1_ps(max_t)));
  const __m128 inf = _mm_set1_ps(std::numeric_limits<float>::infinity());
  _mm_storeu_ps(out, _mm_or_ps(_mm_and_ps(hit, enter), _mm_andnot_ps(hit, inf)));
#else
  ray_enter_grandchildren_plain(n, ray, max_t, out);
#endif
}

template <class Visit>
void AabbTree::query(const Aabb& box, Visit&& visit) const {
  if (root_ == kNull || !overlaps(root_box_, box)) return;
  // Every node on the stack overlaps `box`: children are tested before they are pushed.
  int32_t local[kStackDepth];
  std::vector<int32_t> spill;
  int top = 0;
  local[top++] = root_;
  for (;;) {
    int32_t n;
    if (!pop_entry(local, top, spill, n)) break;
    const Node& node = nodes_[size_t(n)];
    if (node.child[0] == kNull) {
      visit(uint32_t(node.child[1]));
      continue;
    }
    for (int k = 0; k < 2; ++k) {
      if (!overlaps(slot_box(n, k), box)) continue;
      if (top < kStackDepth && spill.empty()) {
        local[top++] = node.child[k];
      } else {
        spill.push_back(node.child[k]);
      }
    }
  }
}

template <class Visit>
void AabbTree::raycast_wide(const TreeRay& ray, uint32_t mask, float& max_t, Visit&& visit) const {
  constexpr float inf = std::numeric_limits<float>::infinity();
  struct Entry {
    int32_t ref;
    float t;
  };
#if LW_PHYSICS_SSE2
  // The slab test of ray_enter_grandchildren, lane for lane, with the ray's numbers spread
  // over the lanes once for the whole walk.
  const __m128 ox = _mm_set1_ps(ray.origin.x), oy = _mm_set1_ps(ray.origin.y), oz = _mm_set1_ps(ray.origin.z);
  const __m128 ix = _mm_set1_ps(ray.inv_dir.x), iy = _mm_set1_ps(ray.inv_dir.y), iz = _mm_set1_ps(ray.inv_dir.z);
  const __m128 enter_shade = _mm_set1_ps(kEnterShade), leave_shade = _mm_set1_ps(kLeaveShade);
  const __m128 vinf = _mm_set1_ps(inf);
  const __m128i vmask = _mm_set1_epi32(int32_t(mask));
#endif
  Entry local[kStackDepth];
  std::vector<Entry> spill;  // as in raycast below
  int top = 0;
  local[top++] = {0, 0.f};
  for (;;) {
    Entry e;
    if (!pop_entry(local, top, spill, e)) break;
    if (e.t > max_t) continue;
    if (e.ref < 0) {
      visit(~uint32_t(e.ref), max_t);
      continue;
    }
    const Wide& node = wide_[size_t(e.ref)];
    alignas(16) float t[4];  // entry of each slot; +inf for a miss or a slot outside the mask
#if LW_PHYSICS_SSE2
    auto axis = [](const float* lo, const float* hi, __m128 o, __m128 inv, __m128& near, __m128& far) {
      const __m128 t1 = _mm_mul_ps(_mm_sub_ps(_mm_load_ps(lo), o), inv);
      const __m128 t2 = _mm_mul_ps(_mm_sub_ps(_mm_load_ps(hi), o), inv);
      near = _mm_min_ps(t1, t2);
      far = _mm_max_ps(t1, t2);
    };
    __m128 nx, fx, ny, fy, nz, fz;
    axis(node.lo_x, node.hi_x, ox, ix, nx, fx);
    axis(node.lo_y, node.hi_y, oy, iy, ny, fy);
    axis(node.lo_z, node.hi_z, oz, iz, nz, fz);
    const __m128 enter = _mm_mul_ps(_mm_max_ps(_mm_max_ps(nx, ny), _mm_max_ps(nz, _mm_setzero_ps())), enter_shade);
    const __m128 leave = _mm_mul_ps(_mm_min_ps(_mm_min_ps(fx, fy), fz), leave_shade);
    const __m128i category = _mm_load_si128(reinterpret_cast<const __m128i*>(node.category));
    const __m128 outside = _mm_castsi128_ps(_mm_cmpeq_epi32(_mm_and_si128(category, vmask), _mm_setzero_si128()));
    const __m128 hit = _mm_andnot_ps(outside, _mm_and_ps(_mm_cmple_ps(enter, leave), _mm_cmple_ps(enter, _mm_set1_ps(max_t))));
    const int hits = _mm_movemask_ps(hit);
    if (hits == 0) continue;
    _mm_store_ps(t, _mm_or_ps(_mm_and_ps(hit, enter), _mm_andnot_ps(hit, vinf)));
    if ((hits & (hits - 1)) == 0) {
      // One slot entered, the usual case deep in the tree: no order to settle.
      const int k = std::countr_zero(unsigned(hits));
      const Entry only{node.ref[k], t[k]};
      if (top < kStackDepth && spill.empty()) {
        local[top++] = only;
      } else {
        spill.push_back(only);
      }
      continue;
    }
#else
    bool any = false;
    for (int k = 0; k < 4; ++k) {
      const Aabb b{{node.lo_x[k], node.lo_y[k], node.lo_z[k]}, {node.hi_x[k], node.hi_y[k], node.hi_z[k]}};
      t[k] = (node.category[k] & mask) ? ray_enter(ray, b, max_t) : inf;
      any |= t[k] != inf;
    }
    if (!any) continue;
#endif
    // Keys of (t bits, reference): non-negative floats order like their bit patterns.
    auto key = [&](int k) { return (uint64_t(lw::bit_cast<uint32_t>(t[k])) << 32) | uint32_t(node.ref[k]); };
    uint64_t g[4] = {key(0), key(1), key(2), key(3)};
    push_nearest_first(g, local, top, spill);
  }
}

template <class Visit>
void AabbTree::raycast(const TreeRay& ray, uint32_t mask, float& max_t, Visit&& visit) const {
  if (root_ == kNull || (root_category_ & mask) == 0) return;
  if (wide_valid_ && !is_leaf(root_)) {
    raycast_wide(ray, mask, max_t, visit);
    return;
  }
  constexpr float inf = std::numeric_limits<float>::infinity();
  // The root's own box is not tested: its grandchildren are, at the first step.
  const float root_t = is_leaf(root_) ? ray_enter(ray, root_box_, max_t) : 0.f;
  if (root_t == inf) return;
  struct Entry {
    int32_t node;
    float t;
  };
  Entry local[kStackDepth];
  std::vector<Entry> spill;  // the rare overflow of `local`; entries there are newer
  int top = 0;
  local[top++] = {root_, root_t};
  for (;;) {
    Entry e;
    if (!pop_entry(local, top, spill, e)) break;
    // A hit found since this entry was pushed may already rule it out.
    if (e.t > max_t) continue;
    const Node& node = nodes_[size_t(e.node)];
    if (node.child[0] == kNull) {
      visit(uint32_t(node.child[1]), max_t);
      continue;
    }
    const int32_t c0 = node.child[0], c1 = node.child[1];
    if (!is_leaf(c0) && !is_leaf(c1)) {
      float t[4];
      ray_enter_grandchildren(e.node, ray, max_t, t);
      const Node& a = nodes_[size_t(c0)];
      const Node& b = nodes_[size_t(c1)];
      // Keys of (t bits, node), a slot the mask leaves out made a miss without a branch.
      auto key = [](float tk, uint32_t category, uint32_t mask_bits, int32_t child) {
        const uint32_t off = 0x7f800000u & (0u - uint32_t((category & mask_bits) == 0));
        return (uint64_t(lw::bit_cast<uint32_t>(tk) | off) << 32) | uint32_t(child);
      };
      uint64_t g[4] = {key(t[0], a.category[0], mask, a.child[0]), key(t[1], a.category[1], mask, a.child[1]),
                       key(t[2], b.category[0], mask, b.child[0]), key(t[3], b.category[1], mask, b.child[1])};
      constexpr uint64_t kInfBits = uint64_t(0x7f800000u) << 32;
      if ((g[0] & g[1] & g[2] & g[3] & kInfBits) == kInfBits) continue;
      push_nearest_first(g, local, top, spill);
      continue;
    }
    float t[2];
    ray_enter_children(e.node, ray, max_t, t);
    const float t0 = (node.category[0] & mask) ? t[0] : inf;
    const float t1 = (node.category[1] & mask) ? t[1] : inf;
    // The far child goes first so the near one is visited first. Without branches, as in
    // ray_enter: a missed child is written but not kept (top does not advance).
    const bool flip = t1 < t0;
    const Entry near{node.child[flip ? 1 : 0], flip ? t1 : t0};
    const Entry far{node.child[flip ? 0 : 1], flip ? t0 : t1};
    if (top + 2 > kStackDepth || !spill.empty()) {
      if (far.t != inf) spill.push_back(far);
      if (near.t != inf) spill.push_back(near);
      continue;
    }
    local[top] = far;
    top += far.t != inf;
    local[top] = near;
    top += near.t != inf;
  }
}

}  // namespace lw::physics::detail
