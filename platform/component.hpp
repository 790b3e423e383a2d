#pragma once
// Component: the base of every behaviour on a scene object. The engine calls its hooks only
// from the one dispatcher in Scene, in the order the frame loop documents; a ScriptError
// thrown inside a hook ends that hook alone. Components never call each other's hooks.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>

#include "platform/handle.hpp"
#include "platform/math.hpp"
#include "platform/routine.hpp"

// Declares the component's type name (as scene files and logs spell it).
#define LW_COMPONENT(Name)                                            \
 public:                                                              \
  static constexpr std::string_view kType = #Name;                    \
  std::string_view type_name() const override { return kType; }       \
                                                                      \
 private:

namespace lw {

class SceneObject;
class Scene;
class Runtime;
class Collider;

template <class T>
constexpr std::string_view component_type_name() {
  return T::kType;
}

namespace detail {
// A number per component class, 1 and up, the same for the whole process; given out on the
// first ask (registration asks for every registered type).
uint32_t type_id_for(const std::type_info& type);
// Answers "is a component of class `id` a T?" for classes others may derive from: the first
// answer per pair comes from dynamic_cast, later ones from a table.
inline constexpr uint32_t kKindTableSize = 1024;
template <class T>
bool is_kind_of(uint32_t id, const Component& c);
}  // namespace detail

template <class T>
uint32_t component_type_id() {
  static const uint32_t id = detail::type_id_for(typeid(T));
  return id;
}

// Components built with a scene come from that scene's arena, in creation order, so the
// per-frame loop walks memory that sits together. ComponentArena scopes which arena is used.
class ComponentArena {
 public:
  ComponentArena() = default;
  ~ComponentArena();
  ComponentArena(const ComponentArena&) = delete;
  ComponentArena& operator=(const ComponentArena&) = delete;
  void* allocate(size_t bytes);

  // While a Use is alive, new components are placed in `arena`.
  class Use {
   public:
    explicit Use(ComponentArena& arena);
    ~Use();

   private:
    ComponentArena* previous_;
  };

 private:
  std::vector<void*> blocks_;
  size_t used_ = 0;
};

class Component : public detail::Handled {
 public:
  Component() : Handled(static_cast<Component*>(this)) {}
  virtual ~Component() = default;
  static void* operator new(size_t bytes);
  static void operator delete(void* p);
  virtual std::string_view type_name() const = 0;

  // Hooks, overridden as needed.
  virtual void on_create() {}                       // once, first time the object is active
  virtual void on_enable() {}                       // each time enabled and active
  virtual void on_disable() {}                      // each time that stops
  virtual void on_start() {}                        // once, before the first per-frame step
  // Every frame while enabled and active. The default body takes the component off the
  // per-frame list for good, so components without per-frame work cost nothing per frame.
  virtual void on_update();
  virtual void on_trigger_enter(Collider& /*other*/) {}
  virtual void on_focus(bool /*has_focus*/) {}      // application focus, for active objects
  virtual void on_destroy() {}
  // True for a component that sets its own object's pose every frame (a camera rig, a mover):
  // a tool that moves that object must expect the move to be overwritten on the next frame.
  virtual bool drives_own_pose() const { return false; }

  bool enabled() const { return enabled_; }
  // Enabling or disabling runs activation or deactivation at once when the object is active.
  void set_enabled(bool enabled);
  bool created() const { return created_; }
  bool started() const { return started_; }
  // Enabled, created and on an object active in the scene: per-frame steps run.
  bool live() const { return live_; }

  // The class's number from component_type_id, set when the component joins an object.
  uint32_t type_id() const { return type_id_; }

  SceneObject& object() const { return *object_; }
  Scene& scene() const;
  Runtime& runtime() const;

  // A one-shot call of `fn` after `seconds` of game time. It runs even if the component is
  // disabled or its object hidden meanwhile (a fire-and-forget timer, as the game expects of
  // delayed calls scheduled on a level or the player); it is dropped when the component is
  // destroyed, and with the scene.
  void schedule(float seconds, std::string_view name, std::function<void()> fn);
  // Starts a routine: runs at once up to its first wait; ends when the object stops being
  // active in the scene or is destroyed.
  void start_routine(Routine routine, std::string_view name);

 private:
  friend class Scene;
  friend class SceneObject;
  // Kept small: the per-frame loop touches every component's memory once per frame.
  SceneObject* object_ = nullptr;
  int32_t update_slot_ = -1;
  uint32_t type_id_ = 0;
  uint16_t routines_ = 0;
  bool enabled_ : 1 = true;
  bool created_ : 1 = false;
  bool started_ : 1 = false;
  bool start_queued_ : 1 = false;
  bool live_ : 1 = false;
  bool no_update_ : 1 = false;
};

// The component as a T, or null: dynamic_cast's answer at the cost of a compare for the exact
// class and a table read for a base class. For the per-frame paths (`find`, `require`).
template <class T>
T* component_cast(Component* c) {
  if (!c) return nullptr;
  if (c->type_id() == component_type_id<T>()) return static_cast<T*>(c);
  if constexpr (std::is_final_v<T>) {
    return nullptr;
  } else {
    return detail::is_kind_of<T>(c->type_id(), *c) ? static_cast<T*>(c) : nullptr;
  }
}

namespace detail {
template <class T>
bool is_kind_of(uint32_t id, const Component& c) {
  // 0 not yet asked, 1 yes, 2 no. Races only ever store the same answer.
  static std::atomic<uint8_t> answers[kKindTableSize];
  if (id == 0 || id >= kKindTableSize) return dynamic_cast<const T*>(&c) != nullptr;
  uint8_t a = answers[id].load(std::memory_order_relaxed);
  if (a == 0) {
    a = dynamic_cast<const T*>(&c) ? 1 : 2;
    answers[id].store(a, std::memory_order_relaxed);
  }
  return a == 1;
}
}  // namespace detail

}  // namespace lw
