#include "platform/scene_object.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <new>
#include <typeindex>
#include <unordered_map>
#include <unordered_set>

#include "platform/physics_system.hpp"
#include "platform/scene.hpp"

namespace lw {

SceneObject::SceneObject(Scene& scene, std::string name) : Handled(this), scene_(&scene), name_(std::move(name)) {}
SceneObject::~SceneObject() = default;

void SceneObject::set_active(bool active) {
  if (active_self_ == active) return;
  active_self_ = active;
  scene_->object_activation_changed(*this, active);
}

void SceneObject::mark_world_stale() {
  // Careful: recursion depth is the subtree's depth; the invariant keeps the walk to the part
  // of the subtree that was fresh.
  matrix_stale_ = rotation_stale_ = inverse_stale_ = inverse_rotation_stale_ = true;
  ++world_stamp_;
  // A watcher read the pose while it was fresh, so this is the first change it has not seen.
  if (pose_watchers_) scene_->physics().pose_changed(*this);
  if (!fresh_children_) return;
  fresh_children_ = false;
  for (SceneObject* c : children_) {
    if (!c->all_stale()) c->mark_world_stale();
  }
}

void SceneObject::refresh_matrix() const {
  Mat4 local = glm::mat4_cast(local_rotation_);
  local[0] *= local_scale_.x;
  local[1] *= local_scale_.y;
  local[2] *= local_scale_.z;
  local[3] = Vec4(local_position_, 1.f);
  if (parent_) {
    world_.matrix = parent_->kept_matrix() * local;
    parent_->fresh_children_ = true;
  } else {
    world_.matrix = local;
  }
  matrix_stale_ = false;
  inverse_stale_ = true;
}

void SceneObject::refresh_rotation() const {
  if (parent_) {
    const WorldPose& p = parent_->kept_rotation();
    world_.rotation = glm::normalize(p.rotation * local_rotation_);
    world_.scale = p.scale * local_scale_;
    parent_->fresh_children_ = true;
  } else {
    world_.rotation = local_rotation_;
    world_.scale = local_scale_;
  }
  rotation_stale_ = false;
  inverse_rotation_stale_ = true;
}

const Mat4& SceneObject::world_inverse() const {
  const Mat4& m = kept_matrix();
  if (inverse_stale_) {
    world_inverse_ = glm::inverse(m);
    inverse_stale_ = false;
  }
  return world_inverse_;
}

const Quat& SceneObject::world_inverse_rotation() const {
  const Quat& r = kept_rotation().rotation;
  if (inverse_rotation_stale_) {
    world_inverse_rotation_ = glm::inverse(r);
    inverse_rotation_stale_ = false;
  }
  return world_inverse_rotation_;
}

Vec3 SceneObject::position() const {
  return parent_ ? Vec3(parent_->kept_matrix() * Vec4(local_position_, 1.f)) : local_position_;
}

void SceneObject::set_position(Vec3 world) {
  // The parent's inverse is kept with its pose: objects placed every frame under a still
  // parent invert it once.
  set_local_position(parent_ ? Vec3(parent_->world_inverse() * Vec4(world, 1.f)) : world);
}

void SceneObject::set_rotation(const Quat& world) {
  const Quat w = glm::normalize(world);
  set_local_rotation(parent_ ? parent_->world_inverse_rotation() * w : w);
}

void SceneObject::rotate_world(Vec3 axis, float degrees) {
  set_rotation(axis_angle(axis, degrees) * rotation());
}

Quat SceneObject::world_turn_in_parent(const Quat& world_turn) const {
  // P * L turned in world space is T * P * L = P * (P^-1 * T * P) * L. With P of unit length,
  // P^-1 * T * P keeps T's real part and turns its axis part by P^-1: one vector rotation
  // instead of two products and an inverse.
  if (!parent_) return world_turn;
  const Vec3 axis = glm::conjugate(parent_->kept_rotation().rotation) * Vec3(world_turn.x, world_turn.y, world_turn.z);
  return Quat(world_turn.w, axis.x, axis.y, axis.z);
}

SceneObject* SceneObject::child(int64_t index) const {
  if (index < 0 || static_cast<uint64_t>(index) >= children_.size()) return nullptr;
  return children_[static_cast<size_t>(index)];
}

void SceneObject::set_parent(SceneObject* parent, bool keep_world) {
  if (parent == parent_) return;
  for (SceneObject* p = parent; p; p = p->parent_) {
    if (p == this) return;  // would make a cycle
  }
  const Vec3 wp = position();
  const Quat wr = rotation();
  const Vec3 ws = lossy_scale();
  ++scene_->hierarchy_stamp_;
  auto& old_list = parent_ ? parent_->children_ : scene_->roots_;
  std::erase(old_list, this);
  parent_ = parent;
  (parent ? parent->children_ : scene_->roots_).push_back(this);
  transform_changed();
  if (keep_world) {
    set_position(wp);
    set_rotation(wr);
    const Vec3 ps = parent ? parent->lossy_scale() : Vec3(1.f);
    set_local_scale(Vec3(ps.x != 0 ? ws.x / ps.x : ws.x, ps.y != 0 ? ws.y / ps.y : ws.y, ps.z != 0 ? ws.z / ps.z : ws.z));
  }
  // The new parent may differ in being active in the scene.
  const bool should = active_self_ && (!parent || parent->active_in_scene_);
  if (scene_->begun() && should != active_in_scene_) scene_->set_tree_active(*this, should);
}

std::string SceneObject::path() const {
  return parent_ ? parent_->path() + "/" + name_ : name_;
}

Component& SceneObject::add_component(std::unique_ptr<Component> c) {
  Component& ref = *c;
  c->object_ = this;
  c->type_id_ = detail::type_id_for(typeid(ref));
  components_.push_back(std::move(c));
  scene_->component_added(ref);
  return ref;
}

// --- Component ---------------------------------------------------------------------------

uint32_t detail::type_id_for(const std::type_info& type) {
  static std::mutex lock;
  static std::unordered_map<std::type_index, uint32_t> ids;
  std::lock_guard<std::mutex> hold(lock);
  const auto [it, added] = ids.try_emplace(std::type_index(type), static_cast<uint32_t>(ids.size() + 1));
  return it->second;
}

namespace {
thread_local ComponentArena* current_arena = nullptr;
// Blocks are aligned to their size, so the block of any pointer is found by masking; the set
// of live blocks tells arena memory from heap memory on delete without a per-object header.
constexpr size_t kArenaBlock = 64 * 1024;
std::unordered_set<uintptr_t>& arena_blocks() {
  static std::unordered_set<uintptr_t> blocks;
  return blocks;
}
}  // namespace

ComponentArena::~ComponentArena() {
  for (void* b : blocks_) {
    arena_blocks().erase(reinterpret_cast<uintptr_t>(b));
    std::free(b);
  }
}

void* ComponentArena::allocate(size_t bytes) {
  constexpr size_t kAlign = alignof(void*);  // components hold no over-aligned members
  bytes = (bytes + kAlign - 1) / kAlign * kAlign;
  if (bytes > kArenaBlock) return nullptr;
  if (blocks_.empty() || used_ + bytes > kArenaBlock) {
    void* b = std::aligned_alloc(kArenaBlock, kArenaBlock);
    if (!b) return nullptr;
    blocks_.push_back(b);
    arena_blocks().insert(reinterpret_cast<uintptr_t>(b));
    used_ = 0;
  }
  void* p = static_cast<std::byte*>(blocks_.back()) + used_;
  used_ += bytes;
  return p;
}

ComponentArena::Use::Use(ComponentArena& arena) : previous_(current_arena) { current_arena = &arena; }
ComponentArena::Use::~Use() { current_arena = previous_; }

void* Component::operator new(size_t bytes) {
  if (void* p = current_arena ? current_arena->allocate(bytes) : nullptr) return p;
  if (void* p = std::malloc(bytes)) return p;
  throw std::bad_alloc();
}

void Component::operator delete(void* p) {
  if (!p) return;
  const uintptr_t block = reinterpret_cast<uintptr_t>(p) & ~static_cast<uintptr_t>(kArenaBlock - 1);
  // Arena memory is released with the arena, when its scene goes.
  if (!arena_blocks().count(block)) std::free(p);
}

Scene& Component::scene() const { return object_->scene(); }
Runtime& Component::runtime() const { return object_->scene().runtime(); }

void Component::on_update() {
  no_update_ = true;
  object_->scene().set_updating(*this, false);
}

void Component::set_enabled(bool enabled) {
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  if (object_) object_->scene().component_enabled_changed(*this);
}

void Component::schedule(float seconds, std::string_view name, std::function<void()> fn) {
  object_->scene().schedule(*this, seconds, name, std::move(fn));
}

void Component::start_routine(Routine routine, std::string_view name) {
  object_->scene().start_routine(*this, std::move(routine), name);
}

}  // namespace lw
