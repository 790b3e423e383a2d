#include "platform/physics/aabb_tree.hpp"

#include <algorithm>
#include <cassert>

namespace lw::physics::detail {

int32_t AabbTree::allocate() {
  if (free_ == kNull) {
    nodes_.emplace_back();
    return int32_t(nodes_.size() - 1);
  }
  const int32_t n = free_;
  free_ = nodes_[size_t(n)].parent;
  nodes_[size_t(n)] = Node{};
  return n;
}

void AabbTree::release(int32_t n) {
  Node& node = nodes_[size_t(n)];
  node.parent = free_;
  node.child1 = node.child2 = kNull;
  node.height = -1;
  free_ = n;
}

int32_t AabbTree::insert(const Aabb& box, uint32_t payload, uint32_t category) {
  const int32_t n = allocate();
  Node& node = nodes_[size_t(n)];
  node.box = box;
  node.payload = payload;
  node.category = category;
  node.height = 0;
  insert_leaf(n);
  ++leaf_count_;
  ++inserted_since_rebuild_;
  return n;
}

void AabbTree::remove(int32_t leaf) {
  assert(leaf >= 0 && size_t(leaf) < nodes_.size() && nodes_[size_t(leaf)].height == 0);
  remove_leaf(leaf);
  release(leaf);
  --leaf_count_;
}

bool AabbTree::move(int32_t leaf, const Aabb& tight, float margin) {
  const Aabb& stored = nodes_[size_t(leaf)].box;
  if (contains(stored, tight)) {
    // A fast mover that slowed down would otherwise keep its long box and slow every query.
    const glm::vec3 slack(4.f * margin);
    const Aabb huge{tight.lo - slack, tight.hi + slack};
    if (contains(huge, stored)) return false;
  }
  remove_leaf(leaf);
  nodes_[size_t(leaf)].box = {tight.lo - glm::vec3(margin), tight.hi + glm::vec3(margin)};
  insert_leaf(leaf);
  return true;
}

void AabbTree::set_category(int32_t leaf, uint32_t category) {
  nodes_[size_t(leaf)].category = category;
  for (int32_t n = nodes_[size_t(leaf)].parent; n != kNull; n = nodes_[size_t(n)].parent) refit(n);
}

void AabbTree::refit(int32_t n) {
  Node& node = nodes_[size_t(n)];
  const Node& a = nodes_[size_t(node.child1)];
  const Node& b = nodes_[size_t(node.child2)];
  node.box = merge(a.box, b.box);
  node.height = 1 + std::max(a.height, b.height);
  node.category = a.category | b.category;
}

void AabbTree::insert_leaf(int32_t leaf) {
  if (root_ == kNull) {
    root_ = leaf;
    nodes_[size_t(leaf)].parent = kNull;
    return;
  }
  const Aabb leaf_box = nodes_[size_t(leaf)].box;

  // Walk down to the sibling that grows the total surface area least.
  int32_t index = root_;
  while (!is_leaf(index)) {
    const Node& node = nodes_[size_t(index)];
    const float area = half_area(node.box);
    const float combined = half_area(merge(node.box, leaf_box));
    const float here = 2.f * combined;
    const float inherited = 2.f * (combined - area);
    auto descend_cost = [&](int32_t c) {
      const Node& child = nodes_[size_t(c)];
      float cost = half_area(merge(leaf_box, child.box));
      if (child.child1 != kNull) cost -= half_area(child.box);
      return cost + inherited;
    };
    const float cost1 = descend_cost(node.child1);
    const float cost2 = descend_cost(node.child2);
    if (here < cost1 && here < cost2) break;
    index = cost1 < cost2 ? node.child1 : node.child2;
  }

  const int32_t sibling = index;
  const int32_t old_parent = nodes_[size_t(sibling)].parent;
  const int32_t parent = allocate();  // may move nodes_: no references held across it
  nodes_[size_t(parent)].parent = old_parent;
  nodes_[size_t(parent)].child1 = sibling;
  nodes_[size_t(parent)].child2 = leaf;
  nodes_[size_t(sibling)].parent = parent;
  nodes_[size_t(leaf)].parent = parent;
  refit(parent);
  if (old_parent == kNull) {
    root_ = parent;
  } else if (nodes_[size_t(old_parent)].child1 == sibling) {
    nodes_[size_t(old_parent)].child1 = parent;
  } else {
    nodes_[size_t(old_parent)].child2 = parent;
  }

  for (int32_t n = parent; n != kNull; n = nodes_[size_t(n)].parent) {
    n = balance(n);
    refit(n);
  }
}

void AabbTree::remove_leaf(int32_t leaf) {
  if (leaf == root_) {
    root_ = kNull;
    return;
  }
  const int32_t parent = nodes_[size_t(leaf)].parent;
  const int32_t grand = nodes_[size_t(parent)].parent;
  const int32_t sibling =
      nodes_[size_t(parent)].child1 == leaf ? nodes_[size_t(parent)].child2 : nodes_[size_t(parent)].child1;
  release(parent);
  nodes_[size_t(sibling)].parent = grand;
  nodes_[size_t(leaf)].parent = kNull;
  if (grand == kNull) {
    root_ = sibling;
    return;
  }
  if (nodes_[size_t(grand)].child1 == parent) {
    nodes_[size_t(grand)].child1 = sibling;
  } else {
    nodes_[size_t(grand)].child2 = sibling;
  }
  for (int32_t n = grand; n != kNull; n = nodes_[size_t(n)].parent) {
    n = balance(n);
    refit(n);
  }
}

// AVL rotation: lifts the taller grandchild subtree when the heights of a's children differ by
// more than one. Returns the node now in a's place.
int32_t AabbTree::balance(int32_t a) {
  if (is_leaf(a) || nodes_[size_t(a)].height < 2) return a;
  const int32_t b = nodes_[size_t(a)].child1;
  const int32_t c = nodes_[size_t(a)].child2;
  const int32_t diff = nodes_[size_t(c)].height - nodes_[size_t(b)].height;
  if (diff >= -1 && diff <= 1) return a;

  // `up` is the taller child; it takes a's place and a adopts one of its children.
  const bool right = diff > 1;
  const int32_t up = right ? c : b;
  const int32_t f = nodes_[size_t(up)].child1;
  const int32_t g = nodes_[size_t(up)].child2;
  const int32_t a_parent = nodes_[size_t(a)].parent;

  nodes_[size_t(up)].child1 = a;
  nodes_[size_t(up)].parent = a_parent;
  nodes_[size_t(a)].parent = up;
  if (a_parent == kNull) {
    root_ = up;
  } else if (nodes_[size_t(a_parent)].child1 == a) {
    nodes_[size_t(a_parent)].child1 = up;
  } else {
    nodes_[size_t(a_parent)].child2 = up;
  }

  // The taller grandchild stays with `up`; the shorter one moves under a in up's old slot.
  const bool f_taller = nodes_[size_t(f)].height > nodes_[size_t(g)].height;
  const int32_t keep = f_taller ? f : g;
  const int32_t give = f_taller ? g : f;
  nodes_[size_t(up)].child2 = keep;
  if (right) {
    nodes_[size_t(a)].child2 = give;
  } else {
    nodes_[size_t(a)].child1 = give;
  }
  nodes_[size_t(give)].parent = a;
  refit(a);
  refit(up);
  return up;
}

void AabbTree::rebuild() {
  scratch_.clear();
  for (size_t i = 0; i < nodes_.size(); ++i) {
    if (nodes_[i].height == 0) scratch_.push_back(int32_t(i));
  }
  for (size_t i = 0; i < nodes_.size(); ++i) {
    if (nodes_[i].height > 0) release(int32_t(i));
  }
  inserted_since_rebuild_ = 0;
  if (scratch_.empty()) {
    root_ = kNull;
    return;
  }
  root_ = build_range(scratch_.data(), int32_t(scratch_.size()), 0);
  nodes_[size_t(root_)].parent = kNull;
}

int32_t AabbTree::build_range(int32_t* leaves, int32_t count, int depth) {
  if (count == 1) return leaves[0];

  auto centroid = [&](int32_t n) {
    const Aabb& b = nodes_[size_t(n)].box;
    return 0.5f * (b.lo + b.hi);
  };
  glm::vec3 clo(std::numeric_limits<float>::max());
  glm::vec3 chi(-std::numeric_limits<float>::max());
  for (int32_t i = 0; i < count; ++i) {
    const glm::vec3 c = centroid(leaves[i]);
    clo = glm::min(clo, c);
    chi = glm::max(chi, c);
  }
  const glm::vec3 extent = chi - clo;
  const int axis = extent.x >= extent.y && extent.x >= extent.z ? 0 : (extent.y >= extent.z ? 1 : 2);

  int32_t split = 0;
  // Past this depth the surface-area splits could keep peeling off a few leaves at a time;
  // median splits cap the remaining depth at log2(count).
  constexpr int kSahDepth = 40;
  if (extent[axis] > 0.f && depth < kSahDepth) {
    constexpr int kBins = 16;
    struct Bin {
      Aabb box{glm::vec3(std::numeric_limits<float>::max()), glm::vec3(-std::numeric_limits<float>::max())};
      int32_t count = 0;
    };
    Bin bins[kBins];
    const float scale = float(kBins) / extent[axis];
    auto bin_of = [&](int32_t n) {
      const int b = int((centroid(n)[axis] - clo[axis]) * scale);
      return std::clamp(b, 0, kBins - 1);
    };
    for (int32_t i = 0; i < count; ++i) {
      Bin& bin = bins[bin_of(leaves[i])];
      bin.box = merge(bin.box, nodes_[size_t(leaves[i])].box);
      ++bin.count;
    }
    // Cost of splitting after bin k: left area * left count + right area * right count.
    float right_cost[kBins];
    Aabb acc = bins[kBins - 1].box;
    int32_t acc_count = bins[kBins - 1].count;
    for (int k = kBins - 2; k >= 0; --k) {
      right_cost[k] = acc_count > 0 ? half_area(acc) * float(acc_count) : 0.f;
      if (bins[k].count > 0) acc = acc_count > 0 ? merge(acc, bins[k].box) : bins[k].box;
      acc_count += bins[k].count;
    }
    float best = std::numeric_limits<float>::infinity();
    int best_k = -1;
    Aabb left = bins[0].box;
    int32_t left_count = 0;
    for (int k = 0; k < kBins - 1; ++k) {
      if (bins[k].count > 0) left = left_count > 0 ? merge(left, bins[k].box) : bins[k].box;
      left_count += bins[k].count;
      if (left_count == 0 || left_count == count) continue;
      const float cost = half_area(left) * float(left_count) + right_cost[k];
      if (cost < best) {
        best = cost;
        best_k = k;
      }
    }
    if (best_k >= 0) {
      int32_t* mid = std::partition(leaves, leaves + count, [&](int32_t n) { return bin_of(n) <= best_k; });
      split = int32_t(mid - leaves);
    }
  }
  if (split <= 0 || split >= count) {
    split = count / 2;
    std::nth_element(leaves, leaves + split, leaves + count,
                     [&](int32_t x, int32_t y) { return centroid(x)[axis] < centroid(y)[axis]; });
  }

  const int32_t left_node = build_range(leaves, split, depth + 1);
  const int32_t right_node = build_range(leaves + split, count - split, depth + 1);
  const int32_t n = allocate();
  nodes_[size_t(n)].child1 = left_node;
  nodes_[size_t(n)].child2 = right_node;
  nodes_[size_t(left_node)].parent = n;
  nodes_[size_t(right_node)].parent = n;
  refit(n);
  return n;
}

}  // namespace lw::physics::detail
