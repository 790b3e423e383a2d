#pragma once
// Scene: owns its objects, their components, its physics, its pending delayed calls and
// routines. It is the one dispatcher of every component callback: each call goes through
// `dispatch`, which contains a script fault to that single callback and logs it in one line.
// A Scene never outlives its Runtime and never loads another scene itself (the Runtime does,
// at the end of a frame).

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/component.hpp"
#include "platform/physics_system.hpp"
#include "platform/reflect.hpp"
#include "platform/scene_object.hpp"

// LW_ADDRESS_SANITIZER: set in builds with AddressSanitizer (GCC and Clang say so differently).
#if defined(__SANITIZE_ADDRESS__)
#define LW_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define LW_ADDRESS_SANITIZER 1
#endif
#endif

namespace lw {

// Sanitizer builds stop at the first internal error (see Scene::internal_error).
#ifdef LW_ADDRESS_SANITIZER
inline constexpr bool kInternalErrorsAbort = true;
#else
inline constexpr bool kInternalErrorsAbort = false;
#endif

class Runtime;

class Scene {
 public:
  Scene(Runtime& runtime, std::string name);
  ~Scene();
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;

  const std::string& name() const { return name_; }
  Runtime& runtime() const { return runtime_; }

  // --- objects ---
  // A new object, active, under `parent` (a root when null).
  SceneObject& create_object(std::string name, SceneObject* parent = nullptr);
  // Marks the object and its children for destruction at the end of the frame.
  void destroy(SceneObject& object);
  const std::vector<SceneObject*>& roots() const { return roots_; }
  // Every object whose path from the root is `path` (names joined by '/').
  std::vector<SceneObject*> find_all(std::string_view path) const;
  SceneObject* find(std::string_view path) const;
  size_t object_count() const { return objects_.size(); }
  // Components on the per-frame list (started, live, with per-frame work).
  size_t updating_count() const { return updating_.size() + updating_joined_.size(); }
  // Visits every object, parents before children, in order.
  void for_each_object(const std::function<void(SceneObject&)>& fn) const;
  // Changes whenever an object or component is created or an object is destroyed: lists built
  // from the scene's contents stay valid while it stays the same.
  uint64_t structure_stamp() const { return structure_stamp_; }
  // Changes with the structure stamp and whenever an object changes parent: what is found by
  // walking up from an object (a collider's body) stays valid while it stays the same.
  uint64_t hierarchy_stamp() const { return hierarchy_stamp_; }
  template <class T>
  std::vector<T*> find_components() const;

  // --- time ---
  double game_time() const { return game_time_; }

  // --- frame phases, in the order Runtime::step calls them ---
  void advance_time(float dt) { game_time_ += dt; }
  void physics_step(float dt) {
    if (!physics_->settled()) physics_->step(dt);
  }
  // The phases with nothing to do return inline: a small scene's frame is mostly these checks.
  void start_phase() {
    if (!pending_start_.empty()) run_starts();
  }
  void update_phase();
  void delayed_phase() {
    if (!delayed_.empty()) run_delayed();
  }
  void routine_phase() {
    if (!routines_.empty()) run_routines();
  }
  void end_of_frame() {
    if (!to_destroy_.empty()) destroy_marked();
  }

  // --- entry points for the platform ---
  void focus(bool has_focus);
  // Runs a binding's handler through the dispatcher.
  void invoke(const Binding& binding);
  // Runs `fn` as callback `callback` of `c`: a script fault ends it and is logged.
  template <class F>
  bool dispatch(Component& c, std::string_view callback, F&& fn);

  PhysicsSystem& physics() { return *physics_; }
  ComponentArena& arena() { return arena_; }

  // Scene files: after every object is built and every field set, activate what is active.
  void begin();
  bool begun() const { return begun_; }

  // --- used by SceneObject and Component ---
  void object_activation_changed(SceneObject& o, bool now_active);
  void set_tree_active(SceneObject& o, bool active) { active ? activate_tree(o) : deactivate_tree(o); }
  void component_enabled_changed(Component& c);
  void component_added(Component& c);
  void schedule(Component& c, float seconds, std::string_view name, std::function<void()> fn);
  void start_routine(Component& c, Routine routine, std::string_view name);
  // A script fault: one "error:" line naming component, object, callback and cause (and the
  // field, when the fault is an unset or stale reference held by one).
  void log_fault(const Component& c, std::string_view callback, const ScriptError& fault);
  // Anything else thrown out of a callback is a bug of the engine or a component, not content:
  // it is logged as "internal error:" and, in sanitizer builds, aborts so tests cannot miss it.
  void internal_error(const Component& c, std::string_view callback, std::string_view cause);
  // "Type on Path (callback)", the head of both lines.
  static std::string describe_callback(const Component& c, std::string_view callback);
  // Puts a started, live component on the per-frame list or takes it off.
  void set_updating(Component& c, bool on);

 private:
  friend class SceneObject;
  // The frame phases' work, when they have any.
  void run_starts();
  void run_delayed();
  void run_routines();
  void destroy_marked();
  struct Delayed {
    Ref<Component> target;
    double due;
    uint64_t seq;
    std::string name;
    std::function<void()> fn;
  };
  struct RoutineEntry {
    Ref<Component> owner;
    Routine::Handle handle;
    double due;
    std::string name;
    bool dead = false;
  };

  void activate_tree(SceneObject& top);
  void deactivate_tree(SceneObject& top);
  void create_and_enable(Component& c);
  void enable(Component& c);
  void disable(Component& c);
  void end_routines_of(Component& c);
  void resume(RoutineEntry& r);
  // Deactivation and destruction calls for `o` and its children, which join `dead`.
  void run_destroy_calls(SceneObject& o, std::vector<SceneObject*>& dead);
  void free_objects(const std::vector<SceneObject*>& dead);
  void collect(SceneObject& o, bool only_active, std::vector<Ref<SceneObject>>& out) const;

  // The scene's objects sit in blocks of equal slots, in creation order, each slot starting a
  // cache line: a frame walking them in order (and a parent's walk to its children, made just
  // after it) reads memory that lies together, where separate allocations scatter it. A slot
  // freed mid-scene is reused by the next object made; the blocks go with the scene.
  class ObjectPool {
   public:
    ObjectPool() = default;
    ~ObjectPool();
    ObjectPool(const ObjectPool&) = delete;
    ObjectPool& operator=(const ObjectPool&) = delete;
    void* allocate();
    void release(void* slot);

   private:
    struct FreeSlot {
      FreeSlot* next;
    };
    std::vector<void*> blocks_;
    size_t used_ = 0;  // slots handed out of the last block
    FreeSlot* free_ = nullptr;
  };
  struct ReleaseObject {
    void operator()(SceneObject* o) const;
  };

  Runtime& runtime_;
  std::string name_;
  ComponentArena arena_;  // first member after the name: freed after every component
  ObjectPool object_pool_;  // freed after every object
  std::vector<std::unique_ptr<SceneObject, ReleaseObject>> objects_;
  std::vector<SceneObject*> roots_;
  std::vector<Component*> components_;  // creation order
  // Started and live. Where one leaves during a phase, the vacancy stands in its place until the
  // phase ends; those that join during the update phase wait in `updating_joined_`, so the
  // list is never moved while it is walked.
  std::vector<Component*> updating_;
  std::vector<Component*> updating_joined_;
  bool updating_holes_ = false;
  bool in_update_phase_ = false;
  std::vector<Ref<Component>> pending_start_;
  std::vector<Delayed> delayed_;
  std::vector<RoutineEntry> routines_;
  std::vector<Ref<SceneObject>> to_destroy_;
  std::unique_ptr<PhysicsSystem> physics_;
  std::vector<Ref<SceneObject>> scratch_;
  double game_time_ = 0.0;
  uint64_t next_seq_ = 0;
  uint64_t structure_stamp_ = 0;
  uint64_t hierarchy_stamp_ = 1;
  bool begun_ = false;
  bool tearing_down_ = false;
};

template <class F>
bool Scene::dispatch(Component& c, std::string_view callback, F&& fn) {
  try {
    fn();
    return true;
  } catch (const ScriptError& e) {
    log_fault(c, callback, e);
    return false;
  } catch (const std::exception& e) {
    internal_error(c, callback, e.what());
    return false;
  }
}

template <class T>
std::vector<T*> Scene::find_components() const {
  std::vector<T*> out;
  for (Component* c : components_) {
    if (T* t = component_cast<T>(c)) out.push_back(t);
  }
  return out;
}

}  // namespace lw
