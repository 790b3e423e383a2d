#pragma once
// Weak, generation-checked handles to scene objects and components, and the one family of
// script faults (ScriptError) that handle and array access throw. Only the frame loop's
// dispatcher catches them, so a callback stops exactly where it meets an absent reference.
// Never keep a raw pointer to an object or component across callbacks: keep a Ref.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

namespace lw {

class SceneObject;
class Component;

class ScriptError : public std::runtime_error {
 public:
  // `ref`: the handle whose dereference failed, so the dispatcher can name the field holding it.
  explicit ScriptError(const std::string& what, const void* ref = nullptr) : std::runtime_error(what), ref_(ref) {}
  const void* ref() const { return ref_; }

 private:
  const void* ref_;
};

namespace detail {
// Slot index + generation; a released slot bumps its generation, so an id is never valid twice.
struct HandleId {
  uint32_t slot = 0;
  uint32_t generation = 0;  // 0 is the null id
  bool operator==(const HandleId&) const = default;

  // One 64-bit value (generation high, slot low) for the places that carry an id as a number:
  // a proxy's user value, a sound device's source key, a map key. Zero is the null id.
  constexpr uint64_t to_u64() const { return (uint64_t{generation} << 32) | slot; }
  static constexpr HandleId from_u64(uint64_t v) {
    return {static_cast<uint32_t>(v & 0xffffffffu), static_cast<uint32_t>(v >> 32)};
  }
};
HandleId handle_acquire(void* target);
void handle_release(HandleId id);

// The slot table as readers see it: constant-initialised (empty until the first handle), so a
// lookup is a bounds check and a compare inline, whatever runs during static initialisation.
struct HandleSlot {
  void* target = nullptr;
  uint32_t generation = 1;
};
struct HandleView {
  const HandleSlot* slots = nullptr;
  uint32_t count = 0;
};
extern constinit HandleView g_handle_view;

inline void* handle_resolve(HandleId id) {
  const HandleView& v = g_handle_view;
  if (id.generation == 0 || id.slot >= v.count) return nullptr;
  const HandleSlot& s = v.slots[id.slot];
  return s.generation == id.generation ? s.target : nullptr;
}

// Base of SceneObject and Component: owns the slot for its lifetime.
class Handled {
 public:
  HandleId handle_id() const { return id_; }

 protected:
  explicit Handled(void* self) : id_(handle_acquire(self)) {}
  ~Handled() { handle_release(id_); }
  Handled(const Handled&) = delete;
  Handled& operator=(const Handled&) = delete;

 private:
  HandleId id_;
};
}  // namespace detail

template <class T>
class Ref {
 public:
  Ref() = default;
  explicit Ref(T* target) {
    if (target) id_ = static_cast<const detail::Handled*>(target)->handle_id();
  }
  Ref(T& target) : Ref(&target) {}  // NOLINT: implicit on purpose, refs are made from live objects

  template <class U, class = std::enable_if_t<std::is_base_of_v<T, U>>>
  Ref(const Ref<U>& other) : id_(other.id()) {}  // NOLINT: upcast

  // Null when the target was destroyed (or never set).
  T* get() const {
    void* p = detail::handle_resolve(id_);
    if constexpr (std::is_same_v<T, SceneObject>) {
      return static_cast<T*>(p);
    } else {
      return static_cast<T*>(static_cast<Component*>(p));
    }
  }
  bool valid() const { return get() != nullptr; }
  explicit operator bool() const { return valid(); }

  // Dereferencing an absent target is a script fault: the calling callback stops here.
  T& operator*() const { return deref(); }
  T* operator->() const { return &deref(); }
  T& deref() const {
    T* p = get();
    if (!p) throw ScriptError(id_.generation == 0 ? "reference not set" : "reference to a destroyed object", this);
    return *p;
  }

  detail::HandleId id() const { return id_; }
  bool operator==(const Ref& o) const { return id_ == o.id_; }

  static Ref from_id(detail::HandleId id) {
    Ref r;
    r.id_ = id;
    return r;
  }

 private:
  detail::HandleId id_{};
};

// Indexing a component's array outside its size is a script fault, never a read out of bounds.
template <class V>
auto& at(V& values, int64_t index, const char* what) {
  if (index < 0 || static_cast<uint64_t>(index) >= values.size()) {
    throw ScriptError("index " + std::to_string(index) + " outside " + what + " (size " +
                      std::to_string(values.size()) + ")");
  }
  return values[static_cast<size_t>(index)];
}

// The single-instance rule: register `self` only when no live instance is registered. A
// destroyed instance (for example one from an unloaded scene) reads as absent.
template <class T>
void register_single_instance(Ref<T>& slot, T& self) {
  if (!slot.valid()) slot = Ref<T>(self);
}

}  // namespace lw
