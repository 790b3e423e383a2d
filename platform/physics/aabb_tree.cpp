#include "platform/physics/aabb_tree.hpp"

#include <algorithm>
#include <cassert>

namespace lw::physics::detail {

int32_t AabbTree::allocate() {
  if (free_ == kNull) {
    nodes_.emplace_back();
    parent_.push_back(kNull);
    height_.push_back(0);
    return int32_t(nodes_.size() - 1);
  }
  const int32_t n = free_;
  free_ = parent_[size_t(n)];
  nodes_[size_t(n)] = Node{};
  parent_[size_t(n)] = kNull;
  height_[size_t(n)] = 0;
  return n;
}

void AabbTree::release(int32_t n) {
  nodes_[size_t(n)].child[0] = kNull;
  parent_[size_t(n)] = free_;
  height_[size_t(n)] = -1;
  free_ = n;
}

void AabbTree::set_slot(int32_t parent, int k, int32_t child, const Aabb& box, uint32_t category) {
  Node& node = nodes_[size_t(parent)];
  node.child[k] = child;
  node.category[k] = category;
  node.x[k] = box.lo.x;
  node.y[k] = box.lo.y;
  node.z[k] = box.lo.z;
  node.x[k + 2] = box.hi.x;
  node.y[k + 2] = box.hi.y;
  node.z[k + 2] = box.hi.z;
  parent_[size_t(child)] = parent;
}

uint32_t AabbTree::category_of(int32_t n) const {
  if (n == root_) return root_category_;
  return nodes_[size_t(parent_[size_t(n)])].category[slot_in_parent(n)];
}

// Stores n's own box where it lives: in its parent's slot, or in the tree for the root.
// A leaf keeps a copy of its own box in its unused lanes, so box(leaf) needs no parent.
void AabbTree::keep_leaf_box(int32_t leaf, const Aabb& box) {
  Node& own = nodes_[size_t(leaf)];
  own.x[0] = box.lo.x;
  own.y[0] = box.lo.y;
  own.z[0] = box.lo.z;
  own.x[2] = box.hi.x;
  own.y[2] = box.hi.y;
  own.z[2] = box.hi.z;
}

void AabbTree::write_own(int32_t n, const Aabb& box, uint32_t category) {
  if (n == root_) {
    root_box_ = box;
    root_category_ = category;
    return;
  }
  const int32_t p = parent_[size_t(n)];
  set_slot(p, slot_in_parent(n), n, box, category);
}

void AabbTree::refit(int32_t n) {
  const Node& node = nodes_[size_t(n)];
  height_[size_t(n)] = 1 + std::max(height_[size_t(node.child[0])], height_[size_t(node.child[1])]);
  write_own(n, merge(slot_box(n, 0), slot_box(n, 1)), node.category[0] | node.category[1]);
}

void AabbTree::fix_upwards(int32_t n) {
  for (; n != kNull; n = parent_[size_t(n)]) {
    n = balance(n);
    refit(n);
  }
}

int32_t AabbTree::insert(const Aabb& box, uint32_t payload, uint32_t category) {
  const int32_t n = allocate();
  nodes_[size_t(n)].child[0] = kNull;
  nodes_[size_t(n)].child[1] = int32_t(payload);
  insert_leaf(n, box, category);
  changed();
  ++leaf_count_;
  ++inserted_since_rebuild_;
  return n;
}

void AabbTree::remove(int32_t leaf) {
  assert(leaf >= 0 && size_t(leaf) < nodes_.size() && height_[size_t(leaf)] == 0);
  remove_leaf(leaf);
  release(leaf);
  changed();
  --leaf_count_;
}

bool AabbTree::refit_moved(int32_t leaf, const Aabb& tight, float margin, const glm::vec3& ahead) {
  const uint32_t category = category_of(leaf);
  changed();
  const Aabb fat{tight.lo - glm::vec3(margin) + glm::min(ahead, glm::vec3(0.f)),
                 tight.hi + glm::vec3(margin) + glm::max(ahead, glm::vec3(0.f))};
  // A mover that stays in its neighbourhood keeps its place in the tree: when the new box lies
  // inside the box of an ancestor a few levels up, only the boxes on the way there are refitted.
  // Further up nothing changes, as a node's box need only hold its children's. Beyond that
  // the leaf is taken out and put back where it now belongs, so the tree keeps its shape.
  constexpr int kRefitLevels = 3;
  const int32_t parent = parent_[size_t(leaf)];
  int32_t holder = parent;
  for (int up = 1; holder != kNull && !contains(box(holder), fat); ++up) {
    holder = up < kRefitLevels ? parent_[size_t(holder)] : kNull;
  }
  if (holder != kNull) {
    keep_leaf_box(leaf, fat);
    write_own(leaf, fat, category);
    for (int32_t n = parent; n != holder; n = parent_[size_t(n)]) refit(n);
    return true;
  }
  remove_leaf(leaf);
  insert_leaf(leaf, fat, category);
  return true;
}

void AabbTree::set_category(int32_t leaf, uint32_t category) {
  changed();
  write_own(leaf, box(leaf), category);
  for (int32_t n = parent_[size_t(leaf)]; n != kNull; n = parent_[size_t(n)]) refit(n);
}

void AabbTree::insert_leaf(int32_t leaf, const Aabb& box, uint32_t category) {
  keep_leaf_box(leaf, box);
  if (root_ == kNull) {
    root_ = leaf;
    parent_[size_t(leaf)] = kNull;
    root_box_ = box;
    root_category_ = category;
    return;
  }

  // Walk down to the sibling that grows the total surface area least.
  int32_t index = root_;
  Aabb index_box = root_box_;
  while (!is_leaf(index)) {
    const float area = half_area(index_box);
    const float combined = half_area(merge(index_box, box));
    const float here = 2.f * combined;
    const float inherited = 2.f * (combined - area);
    float cost[2];
    Aabb child_box[2];
    for (int k = 0; k < 2; ++k) {
      child_box[k] = slot_box(index, k);
      cost[k] = half_area(merge(box, child_box[k])) + inherited;
      if (!is_leaf(nodes_[size_t(index)].child[k])) cost[k] -= half_area(child_box[k]);
    }
    if (here < cost[0] && here < cost[1]) break;
    const int k = cost[0] < cost[1] ? 0 : 1;
    index = nodes_[size_t(index)].child[k];
    index_box = child_box[k];
  }

  const int32_t sibling = index;
  const uint32_t sibling_category = category_of(sibling);
  const int32_t old_parent = parent_[size_t(sibling)];
  const int sibling_slot = old_parent == kNull ? 0 : slot_in_parent(sibling);
  const int32_t parent = allocate();  // may move nodes_: no references held across it
  set_slot(parent, 0, sibling, index_box, sibling_category);
  set_slot(parent, 1, leaf, box, category);
  height_[size_t(parent)] = height_[size_t(sibling)] + 1;
  const Aabb joined = merge(index_box, box);
  if (old_parent == kNull) {
    root_ = parent;
    parent_[size_t(parent)] = kNull;
    root_box_ = joined;
    root_category_ = sibling_category | category;
  } else {
    set_slot(old_parent, sibling_slot, parent, joined, sibling_category | category);
  }
  fix_upwards(parent);
}

void AabbTree::remove_leaf(int32_t leaf) {
  if (leaf == root_) {
    root_ = kNull;
    return;
  }
  const int32_t parent = parent_[size_t(leaf)];
  const int32_t grand = parent_[size_t(parent)];
  const int other = slot_in_parent(leaf) == 0 ? 1 : 0;
  const int32_t sibling = nodes_[size_t(parent)].child[other];
  const Aabb sibling_box = slot_box(parent, other);
  const uint32_t sibling_category = nodes_[size_t(parent)].category[other];
  if (grand == kNull) {
    release(parent);
    root_ = sibling;
    parent_[size_t(sibling)] = kNull;
    root_box_ = sibling_box;
    root_category_ = sibling_category;
  } else {
    const int parent_slot = slot_in_parent(parent);
    release(parent);
    set_slot(grand, parent_slot, sibling, sibling_box, sibling_category);
    fix_upwards(grand);
  }
  parent_[size_t(leaf)] = kNull;
}

// AVL rotation: lifts the taller child when the heights of a's children differ by more than
// one. Returns the node now in a's place; its own box is left for refit to store.
int32_t AabbTree::balance(int32_t a) {
  if (is_leaf(a) || height_[size_t(a)] < 2) return a;
  const int32_t b = nodes_[size_t(a)].child[0];
  const int32_t c = nodes_[size_t(a)].child[1];
  const int32_t diff = height_[size_t(c)] - height_[size_t(b)];
  if (diff >= -1 && diff <= 1) return a;

  // `up` (the taller child) takes a's place; a keeps its other child and adopts up's shorter
  // child in up's old slot; up keeps its taller child beside a.
  const int up_slot = diff > 1 ? 1 : 0;
  const int32_t up = nodes_[size_t(a)].child[up_slot];
  const int32_t f = nodes_[size_t(up)].child[0];
  const int32_t g = nodes_[size_t(up)].child[1];
  const int keep_slot = height_[size_t(f)] > height_[size_t(g)] ? 0 : 1;
  const int32_t keep = keep_slot == 0 ? f : g;
  const int32_t give = keep_slot == 0 ? g : f;
  const Aabb keep_box = slot_box(up, keep_slot);
  const Aabb give_box = slot_box(up, 1 - keep_slot);
  const uint32_t keep_category = nodes_[size_t(up)].category[keep_slot];
  const uint32_t give_category = nodes_[size_t(up)].category[1 - keep_slot];
  const int32_t a_parent = parent_[size_t(a)];
  const int a_slot = a_parent == kNull ? 0 : slot_in_parent(a);

  set_slot(a, up_slot, give, give_box, give_category);
  const Node& an = nodes_[size_t(a)];
  height_[size_t(a)] = 1 + std::max(height_[size_t(an.child[0])], height_[size_t(an.child[1])]);
  const Aabb a_box = merge(slot_box(a, 0), slot_box(a, 1));
  const uint32_t a_category = an.category[0] | an.category[1];

  if (a_parent == kNull) {
    root_ = up;
    parent_[size_t(up)] = kNull;
  } else {
    nodes_[size_t(a_parent)].child[a_slot] = up;
    parent_[size_t(up)] = a_parent;
  }
  set_slot(up, 0, a, a_box, a_category);
  set_slot(up, 1, keep, keep_box, keep_category);
  height_[size_t(up)] = 1 + std::max(height_[size_t(a)], height_[size_t(keep)]);
  return up;
}

void AabbTree::rebuild() {
  changed();
  scratch_.clear();
  if (root_ != kNull) {
    // Collect the leaves with their boxes before the inner nodes that hold those boxes go.
    walk_.clear();
    walk_.push_back({root_, root_box_, root_category_});
    while (!walk_.empty()) {
      const Placed p = walk_.back();
      walk_.pop_back();
      if (is_leaf(p.node)) {
        scratch_.push_back(p);
        continue;
      }
      for (int k = 0; k < 2; ++k) {
        walk_.push_back({nodes_[size_t(p.node)].child[k], slot_box(p.node, k), nodes_[size_t(p.node)].category[k]});
      }
    }
  }
  for (size_t i = 0; i < nodes_.size(); ++i) {
    if (height_[i] > 0) release(int32_t(i));
  }
  inserted_since_rebuild_ = 0;
  if (scratch_.empty()) {
    root_ = kNull;
    return;
  }
  const Placed top = build_range(scratch_.data(), int32_t(scratch_.size()), 0);
  root_ = top.node;
  parent_[size_t(root_)] = kNull;
  root_box_ = top.box;
  root_category_ = top.category;
}

void AabbTree::build_wide() {
  wide_.clear();
  wide_valid_ = true;
  if (root_ == kNull || is_leaf(root_)) return;  // rays test a lone leaf's box directly
  // Depth first, so a subtree's wide nodes lie together. Each work item fills the wide node
  // made for one inner node of the tree.
  wide_.emplace_back();
  wide_work_.clear();
  wide_work_.push_back({0, root_});
  while (!wide_work_.empty()) {
    const WideWork w = wide_work_.back();
    wide_work_.pop_back();
    int slot = 0;
    bool fits = true;
    auto put = [&](int32_t parent, int k) {
      const int32_t n = nodes_[size_t(parent)].child[k];
      const Aabb b = slot_box(parent, k);
      int32_t ref;
      if (is_leaf(n)) {
        ref = int32_t(~payload(n));
        if (ref >= 0) fits = false;  // a payload of 2^31 or more has no reference here
      } else {
        ref = int32_t(wide_.size());
        wide_.emplace_back();  // may move wide_: written through the index below
        wide_work_.push_back({ref, n});
      }
      Wide& out = wide_[size_t(w.wide)];
      out.lo_x[slot] = b.lo.x;
      out.lo_y[slot] = b.lo.y;
      out.lo_z[slot] = b.lo.z;
      out.hi_x[slot] = b.hi.x;
      out.hi_y[slot] = b.hi.y;
      out.hi_z[slot] = b.hi.z;
      out.category[slot] = nodes_[size_t(parent)].category[k];
      out.ref[slot] = ref;
      ++slot;
    };
    for (int k = 0; k < 2; ++k) {
      const int32_t c = nodes_[size_t(w.node)].child[k];
      if (is_leaf(c)) {
        put(w.node, k);
      } else {
        put(c, 0);
        put(c, 1);
      }
    }
    if (!fits) {
      wide_.clear();
      wide_valid_ = false;
      return;
    }
  }
}

AabbTree::Placed AabbTree::build_range(Placed* leaves, int32_t count, int depth) {
  if (count == 1) return leaves[0];

  auto centroid = [](const Placed& p) { return 0.5f * (p.box.lo + p.box.hi); };
  glm::vec3 clo(std::numeric_limits<float>::max());
  glm::vec3 chi(-std::numeric_limits<float>::max());
  for (int32_t i = 0; i < count; ++i) {
    const glm::vec3 c = centroid(leaves[i]);
    clo = glm::min(clo, c);
    chi = glm::max(chi, c);
  }
  const glm::vec3 extent = chi - clo;
  const int longest = extent.x >= extent.y && extent.x >= extent.z ? 0 : (extent.y >= extent.z ? 1 : 2);

  // Binned surface-area heuristic over all three axes: the cost of a split after bin k is
  // left area * left count + right area * right count.
  constexpr int kBins = 16;
  auto bin_of = [&](const Placed& p, int axis) {
    const int b = int((centroid(p)[axis] - clo[axis]) * (float(kBins) / extent[axis]));
    return std::clamp(b, 0, kBins - 1);
  };
  int best_axis = -1;
  int best_k = -1;
  // Past this depth the surface-area splits could keep peeling off a few leaves at a time;
  // median splits cap the remaining depth at log2(count).
  constexpr int kSahDepth = 40;
  if (depth < kSahDepth) {
    float best = std::numeric_limits<float>::infinity();
    for (int axis = 0; axis < 3; ++axis) {
      if (!(extent[axis] > 0.f)) continue;
      struct Bin {
        Aabb box{glm::vec3(std::numeric_limits<float>::max()), glm::vec3(-std::numeric_limits<float>::max())};
        int32_t count = 0;
      };
      Bin bins[kBins];
      for (int32_t i = 0; i < count; ++i) {
        Bin& bin = bins[bin_of(leaves[i], axis)];
        bin.box = merge(bin.box, leaves[i].box);
        ++bin.count;
      }
      float right_cost[kBins];
      Aabb acc = bins[kBins - 1].box;
      int32_t acc_count = bins[kBins - 1].count;
      for (int k = kBins - 2; k >= 0; --k) {
        right_cost[k] = acc_count > 0 ? half_area(acc) * float(acc_count) : 0.f;
        if (bins[k].count > 0) acc = acc_count > 0 ? merge(acc, bins[k].box) : bins[k].box;
        acc_count += bins[k].count;
      }
      Aabb left = bins[0].box;
      int32_t left_count = 0;
      for (int k = 0; k < kBins - 1; ++k) {
        if (bins[k].count > 0) left = left_count > 0 ? merge(left, bins[k].box) : bins[k].box;
        left_count += bins[k].count;
        if (left_count == 0 || left_count == count) continue;
        const float cost = half_area(left) * float(left_count) + right_cost[k];
        if (cost < best) {
          best = cost;
          best_axis = axis;
          best_k = k;
        }
      }
    }
  }
  int32_t split = 0;
  if (best_axis >= 0) {
    Placed* mid =
        std::partition(leaves, leaves + count, [&](const Placed& p) { return bin_of(p, best_axis) <= best_k; });
    split = int32_t(mid - leaves);
  }
  if (split <= 0 || split >= count) {
    split = count / 2;
    std::nth_element(leaves, leaves + split, leaves + count,
                     [&](const Placed& x, const Placed& y) { return centroid(x)[longest] < centroid(y)[longest]; });
  }

  const Placed left_part = build_range(leaves, split, depth + 1);
  const Placed right_part = build_range(leaves + split, count - split, depth + 1);
  const int32_t n = allocate();
  set_slot(n, 0, left_part.node, left_part.box, left_part.category);
  set_slot(n, 1, right_part.node, right_part.box, right_part.category);
  height_[size_t(n)] = 1 + std::max(height_[size_t(left_part.node)], height_[size_t(right_part.node)]);
  return {n, merge(left_part.box, right_part.box), left_part.category | right_part.category};
}

}  // namespace lw::physics::detail
