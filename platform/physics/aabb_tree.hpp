#pragma once
// Internal to platform/physics: the broad phase, a dynamic AABB tree over float boxes.
// Relies on nothing but glm; knows nothing of shapes, ids or layers beyond one category bit mask
// per leaf. Never hands out pointers to nodes: node storage moves when it grows.
//
// Why a tree and not a uniform grid: the world has no fixed bounds, collider sizes span several
// orders of magnitude (a thin ring, a kilometre of ground), and a ray of unlimited length that
// misses everything must cross empty space in a few steps. A tree skips empty space by halves
// and needs no cell size; moving leaves are reinserted in O(log n). Leaves that move carry a
// margin so that small motions do not touch the tree at all.

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include <glm/glm.hpp>

namespace lw::physics::detail {

struct Aabb {
  glm::vec3 lo{0.f};
  glm::vec3 hi{0.f};
};

inline bool contains(const Aabb& outer, const Aabb& inner) {
  return outer.lo.x <= inner.lo.x && outer.lo.y <= inner.lo.y && outer.lo.z <= inner.lo.z &&
         inner.hi.x <= outer.hi.x && inner.hi.y <= outer.hi.y && inner.hi.z <= outer.hi.z;
}
inline bool overlaps(const Aabb& a, const Aabb& b) {
  return a.lo.x <= b.hi.x && b.lo.x <= a.hi.x && a.lo.y <= b.hi.y && b.lo.y <= a.hi.y && a.lo.z <= b.hi.z &&
         b.lo.z <= a.hi.z;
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

inline TreeRay make_tree_ray(const glm::vec3& origin, const glm::vec3& unit_dir) {
  TreeRay r;
  r.origin = origin;
  for (int i = 0; i < 3; ++i) {
    // A finite stand-in for 1/0 keeps (bound - origin) * inv free of 0 * inf = NaN; the slab it
    // gives is wider than the true one only by a point at 1e30 m.
    const float d = unit_dir[i];
    r.inv_dir[i] = 1.f / (std::abs(d) < 1e-30f ? std::copysign(1e-30f, d) : d);
  }
  return r;
}

// Entry parameter of the ray into `box` (0 when it starts inside), or +inf when it misses or
// enters beyond `max_t`. Conservative: the entry is shaded down and the exit up by a few float
// ulps, so rounding may keep a box the ray only nearly touches, never drop one it enters.
inline float ray_enter(const TreeRay& ray, const Aabb& box, float max_t) {
  const glm::vec3 t1 = (box.lo - ray.origin) * ray.inv_dir;
  const glm::vec3 t2 = (box.hi - ray.origin) * ray.inv_dir;
  const glm::vec3 near = glm::min(t1, t2);
  const glm::vec3 far = glm::max(t1, t2);
  const float enter = std::max(std::max(near.x, near.y), std::max(near.z, 0.f)) * (1.f - 1e-6f);
  const float leave = std::min(std::min(far.x, far.y), far.z) * (1.f + 1e-6f);
  if (enter > leave || enter > max_t) return std::numeric_limits<float>::infinity();
  return enter;
}

class AabbTree {
 public:
  static constexpr int32_t kNull = -1;

  int32_t insert(const Aabb& box, uint32_t payload, uint32_t category);
  void remove(int32_t leaf);
  // Keeps the leaf where it is while its stored box still holds `tight` and is not much larger;
  // otherwise stores `tight` grown by `margin` and reinserts. Returns true when it reinserted.
  bool move(int32_t leaf, const Aabb& tight, float margin);
  void set_category(int32_t leaf, uint32_t category);

  const Aabb& box(int32_t leaf) const { return nodes_[size_t(leaf)].box; }
  uint32_t payload(int32_t leaf) const { return nodes_[size_t(leaf)].payload; }
  int32_t leaf_count() const { return leaf_count_; }
  int32_t height() const { return root_ == kNull ? 0 : nodes_[size_t(root_)].height; }
  // Leaves inserted since the last rebuild (moves excluded): a measure of how far incremental
  // insertion has had its say over the shape of the tree.
  int32_t inserted_since_rebuild() const { return inserted_since_rebuild_; }

  // Top-down rebuild by binned surface-area heuristic: better trees for rays than incremental
  // insertion gives. Leaf indices stay valid.
  void rebuild();

  // Calls visit(payload) for every leaf whose box overlaps `box`.
  template <class Visit>
  void query(const Aabb& box, Visit&& visit) const;

  // Visits leaves front to back along the ray, skipping boxes entered beyond the current
  // `max_t`; visit(payload, max_t) may lower max_t (a hit) and later boxes are cut against it.
  // Only leaves whose category shares a bit with `mask` are visited.
  template <class Visit>
  void raycast(const TreeRay& ray, uint32_t mask, float& max_t, Visit&& visit) const;

 private:
  struct Node {
    Aabb box;
    int32_t parent = kNull;  // next free node while on the free list
    int32_t child1 = kNull;  // kNull for a leaf
    int32_t child2 = kNull;
    int32_t height = 0;      // leaf 0; -1 while free
    uint32_t payload = 0;
    uint32_t category = 0;   // leaf: its bits; inner: the union below it
  };

  bool is_leaf(int32_t n) const { return nodes_[size_t(n)].child1 == kNull; }
  int32_t allocate();
  void release(int32_t n);
  void insert_leaf(int32_t leaf);
  void remove_leaf(int32_t leaf);
  int32_t balance(int32_t a);
  void refit(int32_t n);
  int32_t build_range(int32_t* leaves, int32_t count, int depth);

  std::vector<Node> nodes_;
  int32_t root_ = kNull;
  int32_t free_ = kNull;
  int32_t leaf_count_ = 0;
  int32_t inserted_since_rebuild_ = 0;
  std::vector<int32_t> scratch_;
};

// Traversal stacks live on the C++ stack: the trees stay shallow (AVL-balanced insertion; the
// rebuild falls back to median splits), so this depth is never reached in practice; when it
// would be, traversal goes on in a heap vector instead of overrunning.
inline constexpr int kStackDepth = 128;

template <class Visit>
void AabbTree::query(const Aabb& box, Visit&& visit) const {
  if (root_ == kNull) return;
  int32_t local[kStackDepth];
  std::vector<int32_t> spill;
  int top = 0;
  local[top++] = root_;
  while (top > 0 || !spill.empty()) {
    int32_t n;
    if (!spill.empty()) {
      n = spill.back();
      spill.pop_back();
    } else {
      n = local[--top];
    }
    const Node& node = nodes_[size_t(n)];
    if (!overlaps(node.box, box)) continue;
    if (node.child1 == kNull) {
      visit(node.payload);
      continue;
    }
    for (const int32_t c : {node.child1, node.child2}) {
      if (top < kStackDepth) {
        local[top++] = c;
      } else {
        spill.push_back(c);
      }
    }
  }
}

template <class Visit>
void AabbTree::raycast(const TreeRay& ray, uint32_t mask, float& max_t, Visit&& visit) const {
  if (root_ == kNull) return;
  const Node& root = nodes_[size_t(root_)];
  if ((root.category & mask) == 0) return;
  float root_t = ray_enter(ray, root.box, max_t);
  if (root_t == std::numeric_limits<float>::infinity()) return;
  struct Entry {
    int32_t node;
    float t;
  };
  Entry local[kStackDepth];
  std::vector<Entry> spill;
  int top = 0;
  local[top++] = {root_, root_t};
  auto push = [&](Entry e) {
    if (top < kStackDepth) {
      local[top++] = e;
    } else {
      spill.push_back(e);
    }
  };
  while (top > 0 || !spill.empty()) {
    Entry e;
    if (!spill.empty()) {
      e = spill.back();
      spill.pop_back();
    } else {
      e = local[--top];
    }
    // A hit found since this entry was pushed may already rule it out.
    if (e.t > max_t) continue;
    const Node& node = nodes_[size_t(e.node)];
    if (node.child1 == kNull) {
      visit(node.payload, max_t);
      continue;
    }
    const Node& c1 = nodes_[size_t(node.child1)];
    const Node& c2 = nodes_[size_t(node.child2)];
    constexpr float inf = std::numeric_limits<float>::infinity();
    const float t1 = (c1.category & mask) ? ray_enter(ray, c1.box, max_t) : inf;
    const float t2 = (c2.category & mask) ? ray_enter(ray, c2.box, max_t) : inf;
    // Push the far child first so the near one is visited first.
    if (t1 <= t2) {
      if (t2 != inf) push({node.child2, t2});
      if (t1 != inf) push({node.child1, t1});
    } else {
      if (t1 != inf) push({node.child1, t1});
      push({node.child2, t2});
    }
  }
}

}  // namespace lw::physics::detail
