/*
 * Turns handler arguments and bindings into text, JSON and digest input, and reads bindings back
 * from JSON. BindingCodec::read looks up the component type and handler by name, resolves the
 * object path, finds the component there, then converts the argument to the kind the handler
 * declares; it returns an error text, empty on success. write and hash walk the same parts of a
 * binding, into JSON and into a Digest.
 */
#include "platform/reflect.hpp"

#include "platform/scene_object.hpp"

namespace lw {

// For messages, not for parsing back: quotes inside a string are not escaped, and std::to_string
// keeps six decimals, so 0.5 gives 0.500000 and 1e-7 gives 0.000000.
std::string describe(const Arg& arg) {
  struct V {
    std::string operator()(std::monostate) const { return "none"; }
    std::string operator()(int32_t i) const { return std::to_string(i); }
    std::string operator()(float f) const { return std::to_string(f); }
    std::string operator()(const std::u16string& s) const { return "\"" + to_utf8(s) + "\""; }
  };
  return std::visit(V{}, arg);
}

namespace codec {

std::string json_kind(const Json& j) {
  switch (j.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return "a boolean";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned: return "an integer";
    case Json::value_t::number_float: return "a number";
    case Json::value_t::string: return "a string";
    case Json::value_t::array: return "an array";
    case Json::value_t::object: return "an object";
    default: return "an unsupported value";
  }
}

Json path_of(const SceneObject* o) { return o ? Json(o->path()) : Json(nullptr); }

std::string component_missing(const SceneObject& o, std::string_view type) {
  return "object " + o.path() + " carries no " + std::string(type);
}

// Gives the path of the owning object only; the component's type has to be written beside it.
Json component_path(const Component* c) { return c ? Json(c->object().path()) : Json(nullptr); }

std::string BindingCodec::read(Binding& b, const Json& j, PathResolver& r, const TypeRegistry& types) {
  if (!j.is_object()) return "expected a binding {target, component, handler, arg}, got " + json_kind(j);
  for (const auto& [k, v] : j.items()) {
    // Refusing unknown keys keeps a misspelled "arg" from passing as a missing argument, since
    // "arg" is the one optional key.
    if (k != "target" && k != "component" && k != "handler" && k != "arg") return "unknown binding key \"" + k + "\"";
  }
  // contains must come first: operator[] on a const Json requires the key to exist.
  if (!j.contains("target") || !j["target"].is_string()) return "binding needs \"target\": an object path";
  if (!j.contains("component") || !j["component"].is_string()) return "binding needs \"component\": a component type";
  if (!j.contains("handler") || !j["handler"].is_string()) return "binding needs \"handler\": a handler name";
  const std::string& type_name = j["component"].get_ref<const std::string&>();
  const ComponentType* type = types.find(type_name);
  if (!type) return "unknown component type \"" + type_name + "\" in binding";
  const std::string& handler_name = j["handler"].get_ref<const std::string&>();
  const HandlerInfo* h = type->handler(handler_name);
  if (!h) return type_name + " has no handler \"" + handler_name + "\"";
  std::string err;
  SceneObject* o = r.resolve(j["target"].get_ref<const std::string&>(), err);
  if (!o) return err;
  Component* target = nullptr;
  // The first component of the type wins, so a second one of the same type on the object cannot be
  // targeted.
  for (const auto& c : o->components()) {
    if (c->type_name() == type_name) {
      target = c.get();
      break;
    }
  }
  if (!target) return component_missing(*o, type_name);
  // A missing "arg" and an explicit null are treated alike from here on.
  const Json& a = j.contains("arg") ? j["arg"] : Json(nullptr);
  switch (h->arg) {
    case ArgKind::none:
      if (!a.is_null()) return "handler " + handler_name + " takes no argument";
      b.arg = std::monostate{};
      break;
    case ArgKind::int32: {
      int32_t i = 0;
      if (!read_int32(i, a).empty()) return "handler " + handler_name + " takes an int32 argument";
      b.arg = i;
      break;
    }
    case ArgKind::float32: {
      float f = 0.f;
      // Integers count as numbers, so 3 passes this check as well as 3.5.
      if (!a.is_number()) return "handler " + handler_name + " takes a number argument";
      if (std::string e = read_float(f, a); !e.empty()) return "handler " + handler_name + ": " + e;
      b.arg = f;
      break;
    }
    case ArgKind::string:
      if (!a.is_string()) return "handler " + handler_name + " takes a string argument";
      b.arg = to_utf16(a.get_ref<const std::string&>());
      break;
  }
  // Each error return comes before the first assignment to b, so a refused binding leaves it as it
  // was.
  b.target = Ref<Component>(target);
  b.type = type;
  b.handler = h;
  return {};
}

// A null target, type or handler is written as JSON null, which read refuses; such a binding does
// not round-trip.
Json BindingCodec::write(const Binding& b) {
  Json j;
  j["target"] = component_path(b.target.get());
  j["component"] = b.type ? Json(b.type->name) : Json(nullptr);
  j["handler"] = b.handler ? Json(b.handler->name) : Json(nullptr);
  struct V {
    Json operator()(std::monostate) const { return nullptr; }
    Json operator()(int32_t i) const { return i; }
    Json operator()(float f) const { return f; }
    Json operator()(const std::u16string& s) const { return to_utf8(s); }
  };
  j["arg"] = std::visit(V{}, b.arg);
  return j;
}

void BindingCodec::hash(Digest& d, const Binding& b) {
  d.component(b.target.get());
  d.text(b.type ? std::string_view(b.type->name) : std::string_view());
  d.text(b.handler ? std::string_view(b.handler->name) : std::string_view());
  // The index separates kinds of argument: without it, a string and a number could feed the digest
  // alike, and no argument would add nothing at all.
  d.u32(static_cast<uint32_t>(b.arg.index()));
  struct V {
    Digest& d;
    void operator()(std::monostate) const {}
    void operator()(int32_t i) const { d.u32(static_cast<uint32_t>(i)); }
    void operator()(float f) const { d.f32(f); }
    void operator()(const std::u16string& s) const { d.text(std::u16string_view(s)); }
  };
  std::visit(V{d}, b.arg);
}

}  // namespace codec
}  // namespace lw
