#pragma once
// The scene fixture every test folder shares: a Runtime over a memory store, objects and
// components by path, frames of one length, and scene documents patched by object path and
// JSON pointer. A patch that finds nothing fails the test with a message; it never edits text.
//
// Words used alike by every test: `shown` is an object's own flag (what showing or hiding it
// sets); `in_scene` is whether it and all its ancestors are active, so its components run.

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/runtime.hpp"

namespace lw::test {

// One frame: exact in binary, so game time adds up exactly over any number of frames.
inline constexpr float kFrame = 1.f / 64;

// A Runtime over a memory store, quiet on standard error; `registers` add the game's types.
template <class... Register>
std::unique_ptr<Runtime> runtime_with(Register... registers) {
  auto rt = std::make_unique<Runtime>(make_memory_prefs());
  rt->log().set_echo(false);
  (registers(rt->types()), ...);
  return rt;
}

// Loads `json` as scene `name`; the caller asserts on the result.
inline bool load_text(Runtime& rt, const std::string& json, const std::string& name = "t") {
  rt.add_scene_text(name, json);
  return rt.load_scene_now(name);
}

inline SceneObject& object(Runtime& rt, std::string_view path) {
  SceneObject* o = rt.scene() ? rt.scene()->find(path) : nullptr;
  if (!o) throw std::runtime_error("test: no object at " + std::string(path));
  return *o;
}

template <class T>
T& get(Runtime& rt, std::string_view path) {
  T* c = object(rt, path).find<T>();
  if (!c) throw std::runtime_error("test: " + std::string(path) + " has no " + std::string(T::kType));
  return *c;
}

inline bool shown(Runtime& rt, std::string_view path) { return object(rt, path).active_self(); }
inline bool in_scene(Runtime& rt, std::string_view path) { return object(rt, path).active_in_scene(); }

// Steps `seconds` of raw time in frames of `frame`.
inline void run(Runtime& rt, float seconds, float frame = kFrame) {
  for (float t = 0.f; t < seconds - 1e-4f; t += frame) rt.step(frame);
}

// --- scene documents ---------------------------------------------------------------------------

// A scene's text as a document to patch (comments allowed, as in scene files).
inline Json scene_doc(std::string_view text) { return Json::parse(text, nullptr, true, true); }

// The object at `path` (names joined by '/') in a scene document.
inline Json& node(Json& doc, std::string_view path) {
  Json* list = &doc["objects"];
  size_t start = 0;
  while (true) {
    const size_t slash = path.find('/', start);
    const std::string_view name = path.substr(start, slash == std::string_view::npos ? path.npos : slash - start);
    Json* found = nullptr;
    for (Json& o : *list) {
      if (o.contains("name") && o["name"] == name) found = &o;
    }
    if (!found) throw std::runtime_error("test: the scene document has no object " + std::string(path));
    if (slash == std::string_view::npos) return *found;
    if (!found->contains("children")) (*found)["children"] = Json::array();
    list = &(*found)["children"];
    start = slash + 1;
  }
}

// The first component of `type` on the object at `path`.
inline Json& component(Json& doc, std::string_view path, std::string_view type) {
  Json& o = node(doc, path);
  if (o.contains("components")) {
    for (Json& c : o["components"]) {
      if (c.contains("type") && c["type"] == type) return c;
    }
  }
  throw std::runtime_error("test: " + std::string(path) + " has no " + std::string(type) + " in the scene document");
}

// Sets `pointer` (a JSON pointer such as "/soundEffectsAudio/1") inside that component; the
// place it names must exist already, so a patch cannot silently add a field the scene never had.
inline void patch(Json& doc, std::string_view path, std::string_view type, const std::string& pointer, Json value) {
  Json& c = component(doc, path, type);
  const Json::json_pointer at(pointer);
  if (!c.contains(at)) {
    throw std::runtime_error("test: " + std::string(type) + " on " + std::string(path) + " has nothing at " + pointer);
  }
  c[at] = std::move(value);
}

// Takes the first component of `type` off the object at `path`.
inline void remove_component(Json& doc, std::string_view path, std::string_view type) {
  Json& list = node(doc, path)["components"];
  for (auto it = list.begin(); it != list.end(); ++it) {
    if (it->contains("type") && (*it)["type"] == type) {
      list.erase(it);
      return;
    }
  }
  throw std::runtime_error("test: " + std::string(path) + " has no " + std::string(type) + " to remove");
}

}  // namespace lw::test
