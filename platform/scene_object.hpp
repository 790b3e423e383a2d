#pragma once
// SceneObject: name, tag, layer, own active flag, transform in a parent/child tree, components.
// Owned by its Scene; everything else refers to it through Ref<SceneObject>. Showing or hiding
// an object runs the lifecycle calls of everything that changes, at once, inside that call.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/handle.hpp"
#include "platform/math.hpp"

namespace lw {

class Scene;
class Component;

class SceneObject : public detail::Handled {
 public:
  SceneObject(Scene& scene, std::string name);
  ~SceneObject();

  const std::string& name() const { return name_; }
  void set_name(std::string n) { name_ = std::move(n); }
  const std::string& tag() const { return tag_; }
  void set_tag(std::string t) { tag_ = std::move(t); }
  int layer() const { return layer_; }
  void set_layer(int l) { layer_ = l; }

  bool active_self() const { return active_self_; }
  bool active_in_scene() const { return active_in_scene_; }
  // Show or hide: sets the own active flag; runs creation/activation or deactivation calls of
  // every component whose object changes its active-in-scene state, before returning.
  void set_active(bool active);
  // Sets the flag alone, before the scene has begun (scene files).
  void active_self_direct(bool active) { active_self_ = active; }

  // Transform. Local values are relative to the parent; world values are composed when first
  // read after a change on the chain and kept until the next one.
  Vec3 local_position() const { return local_position_; }
  Quat local_rotation() const { return local_rotation_; }
  Vec3 local_scale() const { return local_scale_; }
  void set_local_position(Vec3 p) {
    local_position_ = p;
    transform_changed();
  }
  void set_local_rotation(const Quat& q) {
    local_rotation_ = glm::normalize(q);
    transform_changed();
  }
  void set_local_scale(Vec3 s) {
    local_scale_ = s;
    transform_changed();
  }
  // Grows with every change of this object's own transform or parent.
  uint64_t transform_version() const { return transform_version_; }
  // Grows whenever the world pose may have changed (a change anywhere on the ancestor chain);
  // the same value means the same world pose. Costs no walk when nothing changed.
  uint64_t world_transform_stamp() const {
    kept_matrix();
    kept_rotation();
    return world_stamp_;
  }
  Vec3 position() const;
  Quat rotation() const { return kept_rotation().rotation; }
  Vec3 lossy_scale() const { return kept_rotation().scale; }
  Mat4 world_matrix() const { return kept_matrix(); }
  void set_position(Vec3 world);
  void set_rotation(const Quat& world);
  Vec3 forward() const { return rotation() * kLocalForward; }
  Vec3 up() const { return rotation() * Vec3{0, 1, 0}; }
  Vec3 right() const { return rotation() * Vec3{1, 0, 0}; }
  // Turn about a world-space axis through the object's own position.
  void rotate_world(Vec3 axis, float degrees);
  // `world_turn`, a turn applied in world space on top of this object's pose, as the same turn
  // in the parent's frame: set_local_rotation(t * local_rotation()) then turns the object as
  // set_rotation(world_turn * rotation()) would, without making the world rotation. Depends on
  // the parent's world rotation alone, so an object turning under a still parent can keep it.
  Quat world_turn_in_parent(const Quat& world_turn) const;
  // A system keeping its own copy of this object's world pose (the physics, for a live
  // collider) counts itself here, and hears through PhysicsSystem::pose_changed of every change
  // that reaches the object, instead of visiting it each frame to compare stamps.
  void add_pose_watcher() { ++pose_watchers_; }
  void remove_pose_watcher() { --pose_watchers_; }
  uint32_t pose_watchers() const { return pose_watchers_; }

  // Tree.
  SceneObject* parent() const { return parent_; }
  const std::vector<SceneObject*>& children() const { return children_; }
  // Null when there is no child at that index.
  SceneObject* child(int64_t index) const;
  // Reparent; with `keep_world` the world pose stays where it was. Null parent: a root object.
  void set_parent(SceneObject* parent, bool keep_world = true);
  void detach() { set_parent(nullptr, true); }
  // Names from the scene root joined by '/'.
  std::string path() const;

  // Components, in the order they were added.
  const std::vector<std::unique_ptr<Component>>& components() const { return components_; }
  template <class T>
  T* find() const;
  // A missing component is a script fault: the calling callback stops here.
  template <class T>
  T& require() const;
  // Adds a component; on an object active in the scene it is created and activated at once.
  template <class T, class... Args>
  T& add(Args&&... args);
  Component& add_component(std::unique_ptr<Component> c);

  Scene& scene() const { return *scene_; }
  bool marked_for_destroy() const { return marked_for_destroy_; }

 private:
  friend class Scene;
  // Laid out by use: what a moving object's frame reads and writes (the chain, the flags, the
  // local transform, the world rotation, scale and matrix) comes first and shares a few cache
  // lines; names, inverses and the rest follow.
  Scene* scene_;
  SceneObject* parent_ = nullptr;
  mutable bool matrix_stale_ = true;
  mutable bool rotation_stale_ = true;
  mutable bool inverse_stale_ = true;
  mutable bool inverse_rotation_stale_ = true;
  // Some child may hold a fresh part; when none can, a change need not visit the children
  // (whose memory a moving object's frame would otherwise touch every time).
  mutable bool fresh_children_ = false;
  bool active_self_ = true;
  bool active_in_scene_ = false;
  bool marked_for_destroy_ = false;
  bool dying_ = false;  // destruction calls done; freed in the same pass
  uint32_t pose_watchers_ = 0;
  uint64_t transform_version_ = 1;
  uint64_t world_stamp_ = 0;  // counts the changes that reached this object
  Vec3 local_position_{0.f};
  Quat local_rotation_{1.f, 0.f, 0.f, 0.f};
  Vec3 local_scale_{1.f};
  // The world pose in two parts, each valid while its stale flag is off: the matrix, and the
  // rotation with the scale (which turning objects read without needing a matrix). Invariant
  // per part: a stale object's whole subtree is stale, so a change stops pushing down at the
  // first object already stale, and an object made fresh has fresh ancestors.
  struct WorldPose {
    Quat rotation{1.f, 0.f, 0.f, 0.f};
    Vec3 scale{1.f};
    Mat4 matrix{1.f};
  };
  mutable WorldPose world_;
  std::vector<std::unique_ptr<Component>> components_;
  std::vector<SceneObject*> children_;
  // Made when first asked for after a change (`inverse_stale_`, `inverse_rotation_stale_`).
  mutable Mat4 world_inverse_{1.f};                        // of world_.matrix
  mutable Quat world_inverse_rotation_{1.f, 0.f, 0.f, 0.f};  // of world_.rotation
  std::string name_;
  std::string tag_ = "Untagged";
  int layer_ = 0;
  const Mat4& kept_matrix() const {
    if (matrix_stale_) refresh_matrix();
    return world_.matrix;
  }
  const WorldPose& kept_rotation() const {
    if (rotation_stale_) refresh_rotation();
    return world_;
  }
  void refresh_matrix() const;
  void refresh_rotation() const;
  const Mat4& world_inverse() const;
  const Quat& world_inverse_rotation() const;
  bool all_stale() const { return matrix_stale_ && rotation_stale_; }
  void transform_changed() {
    ++transform_version_;
    if (!all_stale()) mark_world_stale();
  }
  void mark_world_stale();
};

}  // namespace lw

#include "platform/component.hpp"

namespace lw {
template <class T>
T* SceneObject::find() const {
  for (const auto& c : components_) {
    if (T* t = component_cast<T>(c.get())) return t;
  }
  return nullptr;
}

template <class T>
T& SceneObject::require() const {
  if (T* t = find<T>()) return *t;
  throw ScriptError("object " + path() + " has no " + std::string(component_type_name<T>()));
}

template <class T, class... Args>
T& SceneObject::add(Args&&... args) {
  return static_cast<T&>(add_component(std::make_unique<T>(std::forward<Args>(args)...)));
}
}  // namespace lw
