#pragma once
// The type table: every component type registers its name, its fields (stored with scenes,
// unless internal) and its handlers (targets of button and slider bindings) in one place next
// to its class, through TypeBuilder. Scene loading and the driver read and write fields only
// through this table. It knows JSON and paths; it knows nothing of any game.

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <variant>
#include <vector>

#include "platform/component.hpp"
#include "platform/digest.hpp"
#include "platform/handle.hpp"
#include "platform/math.hpp"
#include "platform/text_units.hpp"

namespace lw {

using Json = nlohmann::json;

// The argument a binding passes to its handler.
using Arg = std::variant<std::monostate, int32_t, float, std::u16string>;
enum class ArgKind { none, int32, float32, string };
std::string describe(const Arg& arg);

// Resolves object paths ("Canvas/ModePanel") while loading a scene or setting a field.
class PathResolver {
 public:
  virtual ~PathResolver() = default;
  // Null with `error` set when nothing or more than one object has that path.
  virtual SceneObject* resolve(std::string_view path, std::string& error) = 0;
};

struct HandlerInfo {
  std::string name;
  ArgKind arg = ArgKind::none;
  std::function<void(Component&, const Arg&)> call;
};

struct ComponentType;

// A click or change binding: which handler of which component, with which argument.
struct Binding {
  Ref<Component> target;
  const ComponentType* type = nullptr;
  const HandlerInfo* handler = nullptr;
  Arg arg;
};

struct FieldInfo {
  std::string name;
  std::string kind;       // for messages: "int32", "float", "object", "array of object", ...
  bool internal = false;  // never read from a scene file
  // Declared with needs(): the component faults when it runs without this reference, so a
  // scene check for running (not loading, which stays permissive) reports it when absent, null,
  // an empty array or an array with a null entry; and, when `needed_component` is set, when an
  // object it names carries no component of that type.
  bool needed = false;
  std::string needed_component;
  // Returns an empty string on success, else what was wrong with the value.
  std::function<std::string(Component&, const Json&, PathResolver&)> read;
  std::function<Json(const Component&)> write;
  // Feeds the value to a state digest as it is held, without building its JSON.
  std::function<void(const Component&, Digest&)> hash;
  // Non-zero for a member whose bytes are its value (an int32, a float, a flag, a vector of
  // floats: no padding, no pointer): a digest may copy that many bytes from `storage` instead of
  // calling `hash`, and fields lying side by side in one copy.
  uint32_t plain_size = 0;
  // Where a plain member field lives inside `c` (null for accessors and bindings): lets a fault
  // on a reference name the field that holds it.
  std::function<const void*(const Component&)> storage;
};

struct ComponentType {
  std::string name;
  std::type_index type{typeid(void)};
  uint32_t id = 0;  // component_type_id of the class
  std::function<std::unique_ptr<Component>()> make;
  std::vector<FieldInfo> fields;
  std::vector<HandlerInfo> handlers;

  const FieldInfo* field(std::string_view n) const {
    for (const auto& f : fields) if (f.name == n) return &f;
    return nullptr;
  }
  const HandlerInfo* handler(std::string_view n) const {
    for (const auto& h : handlers) if (h.name == n) return &h;
    return nullptr;
  }
};

class TypeRegistry;

// --- value codecs -------------------------------------------------------------------------

namespace codec {
std::string json_kind(const Json& j);
Json path_of(const SceneObject* o);

// A JSON number as a 32-bit float: empty on success, else why not. A finite double beyond the
// float range would silently become infinity, so it is refused.
inline std::string read_float(float& v, const Json& j) {
  if (!j.is_number()) return "expected a number, got " + json_kind(j);
  const double d = j.get<double>();
  if (!(std::fabs(d) <= static_cast<double>(std::numeric_limits<float>::max()))) {
    return "number " + j.dump() + " is outside the range of a 32-bit float";
  }
  v = static_cast<float>(d);
  return {};
}
// A JSON integer as int32 (an unsigned one above INT64_MAX must not wrap into range).
inline std::string read_int32(int32_t& v, const Json& j) {
  if (j.is_number_unsigned() ? j.get<uint64_t>() > static_cast<uint64_t>(INT32_MAX)
                             : j.is_number_integer() && (j.get<int64_t>() < INT32_MIN || j.get<int64_t>() > INT32_MAX)) {
    return "integer out of int32 range";
  }
  if (!j.is_number_integer()) return "expected an integer, got " + json_kind(j);
  v = static_cast<int32_t>(j.get<int64_t>());
  return {};
}

template <class V>
struct Codec;

template <>
struct Codec<int32_t> {
  static constexpr const char* kind = "int32";
  static std::string read(int32_t& v, const Json& j, PathResolver&) { return read_int32(v, j); }
  static Json write(const int32_t& v) { return v; }
  static void hash(Digest& d, const int32_t& v) { d.u32(static_cast<uint32_t>(v)); }
};
template <>
struct Codec<float> {
  static constexpr const char* kind = "float";
  static std::string read(float& v, const Json& j, PathResolver&) { return read_float(v, j); }
  static Json write(const float& v) { return v; }
  static void hash(Digest& d, const float& v) { d.f32(v); }
};
template <>
struct Codec<bool> {
  static constexpr const char* kind = "bool";
  static std::string read(bool& v, const Json& j, PathResolver&) {
    if (!j.is_boolean()) return "expected true or false, got " + json_kind(j);
    v = j.get<bool>();
    return {};
  }
  static Json write(const bool& v) { return v; }
  static void hash(Digest& d, const bool& v) { d.u8(v ? 1 : 0); }
};
template <>
struct Codec<std::u16string> {
  static constexpr const char* kind = "string";
  static std::string read(std::u16string& v, const Json& j, PathResolver&) {
    if (!j.is_string()) return "expected a string, got " + json_kind(j);
    v = to_utf16(j.get_ref<const std::string&>());
    return {};
  }
  static Json write(const std::u16string& v) { return to_utf8(v); }
  static void hash(Digest& d, const std::u16string& v) { d.text(std::u16string_view(v)); }
};
template <>
struct Codec<std::string> {
  static constexpr const char* kind = "string";
  static std::string read(std::string& v, const Json& j, PathResolver&) {
    if (!j.is_string()) return "expected a string, got " + json_kind(j);
    v = j.get<std::string>();
    return {};
  }
  static Json write(const std::string& v) { return v; }
  static void hash(Digest& d, const std::string& v) { d.text(std::string_view(v)); }
};
template <int N>
struct VecCodec {
  template <class V>
  static std::string read(V& v, const Json& j, PathResolver&) {
    if (!j.is_array() || j.size() != N) return "expected an array of " + std::to_string(N) + " numbers";
    for (int i = 0; i < N; ++i) {
      if (!j[i].is_number()) return "expected an array of " + std::to_string(N) + " numbers";
      std::string e = read_float(v[i], j[i]);
      if (!e.empty()) return "[" + std::to_string(i) + "]: " + e;
    }
    return {};
  }
  template <class V>
  static Json write(const V& v) {
    Json a = Json::array();
    for (int i = 0; i < N; ++i) a.push_back(v[i]);
    return a;
  }
  template <class V>
  static void hash(Digest& d, const V& v) {
    for (int i = 0; i < N; ++i) d.f32(v[i]);
  }
};
template <>
struct Codec<Vec2> : VecCodec<2> { static constexpr const char* kind = "vec2"; };
template <>
struct Codec<Vec3> : VecCodec<3> { static constexpr const char* kind = "vec3"; };
template <>
struct Codec<Vec4> : VecCodec<4> { static constexpr const char* kind = "vec4"; };

template <>
struct Codec<Ref<SceneObject>> {
  static constexpr const char* kind = "object";
  static std::string read(Ref<SceneObject>& v, const Json& j, PathResolver& r) {
    if (j.is_null()) {
      v = {};
      return {};
    }
    if (!j.is_string()) return "expected an object path or null, got " + json_kind(j);
    std::string err;
    SceneObject* o = r.resolve(j.get_ref<const std::string&>(), err);
    if (!o) return err;
    v = Ref<SceneObject>(o);
    return {};
  }
  static Json write(const Ref<SceneObject>& v) { return path_of(v.get()); }
  static void hash(Digest& d, const Ref<SceneObject>& v) { d.object(v.get()); }
};

std::string component_missing(const SceneObject& o, std::string_view type);
Json component_path(const Component* c);

template <class T>
struct Codec<Ref<T>> {
  static constexpr const char* kind = "component";
  static std::string read(Ref<T>& v, const Json& j, PathResolver& r);
  static Json write(const Ref<T>& v) { return component_path(v.get()); }
  static void hash(Digest& d, const Ref<T>& v) { d.component(v.get()); }
};

template <class V>
struct Codec<std::vector<V>> {
  static constexpr const char* kind = "array";
  static std::string read(std::vector<V>& v, const Json& j, PathResolver& r) {
    if (!j.is_array()) return "expected an array, got " + json_kind(j);
    std::vector<V> out(j.size());
    for (size_t i = 0; i < j.size(); ++i) {
      std::string e = Codec<V>::read(out[i], j[i], r);
      if (!e.empty()) return "[" + std::to_string(i) + "]: " + e;
    }
    v = std::move(out);
    return {};
  }
  static Json write(const std::vector<V>& v) {
    Json a = Json::array();
    for (const auto& x : v) a.push_back(Codec<V>::write(x));
    return a;
  }
  static void hash(Digest& d, const std::vector<V>& v) {
    d.u32(static_cast<uint32_t>(v.size()));
    for (const auto& x : v) Codec<V>::hash(d, x);
  }
};

// Bindings need the type table to find handlers.
struct BindingCodec {
  static std::string read(Binding& b, const Json& j, PathResolver& r, const TypeRegistry& types);
  static Json write(const Binding& b);
  static void hash(Digest& d, const Binding& b);
};
}  // namespace codec

// --- registration ---------------------------------------------------------------------------

class TypeRegistry {
 public:
  template <class T, class Describe>
  void add(Describe describe);
  const ComponentType* find(std::string_view name) const {
    auto it = by_name_.find(name);
    return it == by_name_.end() ? nullptr : it->second.get();
  }
  const ComponentType* find(std::type_index t) const {
    for (const auto& [n, ct] : by_name_) if (ct->type == t) return ct.get();
    return nullptr;
  }
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& [n, ct] : by_name_) out.push_back(n);
    return out;
  }

 private:
  std::map<std::string, std::unique_ptr<ComponentType>, std::less<>> by_name_;
};

template <class C>
class TypeBuilder {
 public:
  TypeBuilder(ComponentType& t, const TypeRegistry& reg) : t_(t), reg_(reg) {}

  // A field stored with the scene.
  template <class V>
  TypeBuilder& field(const char* name, V C::*member) {
    return add_field(name, member, false);
  }
  // An internal field: starts from its initial value, never read from a file (tools may still
  // read and write it through the driver).
  template <class V>
  TypeBuilder& internal(const char* name, V C::*member) {
    return add_field(name, member, true);
  }
  // Bindings (button clicks, slider changes).
  TypeBuilder& bindings(const char* name, std::vector<Binding> C::*member) {
    const TypeRegistry* reg = &reg_;
    FieldInfo f;
    f.name = name;
    f.kind = "array of binding";
    f.read = [member, reg](Component& c, const Json& j, PathResolver& r) -> std::string {
      if (!j.is_array()) return "expected an array of bindings, got " + codec::json_kind(j);
      std::vector<Binding> out(j.size());
      for (size_t i = 0; i < j.size(); ++i) {
        std::string e = codec::BindingCodec::read(out[i], j[i], r, *reg);
        if (!e.empty()) return "[" + std::to_string(i) + "]: " + e;
      }
      static_cast<C&>(c).*member = std::move(out);
      return {};
    };
    f.write = [member](const Component& c) {
      Json a = Json::array();
      for (const auto& b : static_cast<const C&>(c).*member) a.push_back(codec::BindingCodec::write(b));
      return a;
    };
    f.hash = [member](const Component& c, Digest& d) {
      const std::vector<Binding>& v = static_cast<const C&>(c).*member;
      d.u32(static_cast<uint32_t>(v.size()));
      for (const auto& b : v) codec::BindingCodec::hash(d, b);
    };
    t_.fields.push_back(std::move(f));
    return *this;
  }
  // A field read and written through accessors (for values with rules, like a clamped fill).
  template <class V>
  TypeBuilder& property(const char* name, V (C::*get)() const, void (C::*set)(V)) {
    FieldInfo f;
    f.name = name;
    f.kind = codec::Codec<V>::kind;
    f.read = [get, set](Component& c, const Json& j, PathResolver& r) -> std::string {
      V v = (static_cast<C&>(c).*get)();
      std::string e = codec::Codec<V>::read(v, j, r);
      if (e.empty()) (static_cast<C&>(c).*set)(v);
      return e;
    };
    f.write = [get](const Component& c) { return codec::Codec<V>::write((static_cast<const C&>(c).*get)()); };
    f.hash = [get](const Component& c, Digest& d) { codec::Codec<V>::hash(d, (static_cast<const C&>(c).*get)()); };
    t_.fields.push_back(std::move(f));
    return *this;
  }

  // Marks the field added last as one the component cannot run without; `component`, when
  // given, is the type every object it names must carry.
  TypeBuilder& needs(const char* component = nullptr) {
    FieldInfo& f = t_.fields.back();
    f.needed = true;
    if (component) f.needed_component = component;
    return *this;
  }

  TypeBuilder& handler(const char* name, void (C::*fn)()) {
    return add_handler(name, ArgKind::none, [fn](Component& c, const Arg&) { (static_cast<C&>(c).*fn)(); });
  }
  TypeBuilder& handler(const char* name, void (C::*fn)(int32_t)) {
    return add_handler(name, ArgKind::int32,
                       [fn](Component& c, const Arg& a) { (static_cast<C&>(c).*fn)(std::get<int32_t>(a)); });
  }
  TypeBuilder& handler(const char* name, void (C::*fn)(float)) {
    return add_handler(name, ArgKind::float32,
                       [fn](Component& c, const Arg& a) { (static_cast<C&>(c).*fn)(std::get<float>(a)); });
  }
  TypeBuilder& handler(const char* name, void (C::*fn)(std::u16string)) {
    return add_handler(name, ArgKind::string, [fn](Component& c, const Arg& a) {
      (static_cast<C&>(c).*fn)(std::get<std::u16string>(a));
    });
  }

 private:
  template <class V>
  static constexpr bool plain_value = std::is_same_v<V, int32_t> || std::is_same_v<V, float> || std::is_same_v<V, bool> ||
                                      std::is_same_v<V, Vec2> || std::is_same_v<V, Vec3> || std::is_same_v<V, Vec4>;
  template <class V>
  TypeBuilder& add_field(const char* name, V C::*member, bool internal) {
    FieldInfo f;
    f.name = name;
    f.kind = codec::Codec<V>::kind;
    f.internal = internal;
    f.read = [member](Component& c, const Json& j, PathResolver& r) {
      return codec::Codec<V>::read(static_cast<C&>(c).*member, j, r);
    };
    f.write = [member](const Component& c) { return codec::Codec<V>::write(static_cast<const C&>(c).*member); };
    f.hash = [member](const Component& c, Digest& d) { codec::Codec<V>::hash(d, static_cast<const C&>(c).*member); };
    f.storage = [member](const Component& c) -> const void* { return &(static_cast<const C&>(c).*member); };
    if constexpr (plain_value<V>) {
      static_assert(sizeof(V) % sizeof(float) == 0 || sizeof(V) == 1, "a plain value has no padding");
      f.plain_size = sizeof(V);
    }
    t_.fields.push_back(std::move(f));
    return *this;
  }
  TypeBuilder& add_handler(const char* name, ArgKind k, std::function<void(Component&, const Arg&)> call) {
    t_.handlers.push_back(HandlerInfo{name, k, std::move(call)});
    return *this;
  }
  ComponentType& t_;
  const TypeRegistry& reg_;
};

template <class T, class Describe>
void TypeRegistry::add(Describe describe) {
  // Scene files name types, so one name must mean one type: a second registration of a name
  // (the same class twice, or two classes sharing an LW_COMPONENT name) is a setup bug.
  if (by_name_.count(T::kType) != 0) {
    throw std::logic_error("component type \"" + std::string(T::kType) +
                           "\" is registered twice; register each type once, or give the new class its own LW_COMPONENT name");
  }
  auto t = std::make_unique<ComponentType>();
  t->name = std::string(T::kType);
  t->type = std::type_index(typeid(T));
  t->id = component_type_id<T>();
  t->make = [] { return std::unique_ptr<Component>(std::make_unique<T>()); };
  TypeBuilder<T> b(*t, *this);
  describe(b);
  by_name_[t->name] = std::move(t);
}

}  // namespace lw

#include "platform/scene_object.hpp"

namespace lw::codec {
template <class T>
std::string Codec<Ref<T>>::read(Ref<T>& v, const Json& j, PathResolver& r) {
  if (j.is_null()) {
    v = {};
    return {};
  }
  if (!j.is_string()) return "expected the path of an object carrying " + std::string(T::kType) + ", got " + json_kind(j);
  std::string err;
  SceneObject* o = r.resolve(j.get_ref<const std::string&>(), err);
  if (!o) return err;
  T* c = o->find<T>();
  if (!c) return component_missing(*o, T::kType);
  v = Ref<T>(c);
  return {};
}
}  // namespace lw::codec
