#pragma once
// A Runtime with every game type registered, over a memory store, for content tests: small
// fixture scenes from text, or the real scene files.

#include <memory>
#include <string>

#include "audio/audio_types.hpp"
#include "content/content_types.hpp"
#include "mission/mission_types.hpp"
#include "platform/runtime.hpp"

namespace lw::test {

inline constexpr float kFrame = 1.f / 60.f;

inline std::unique_ptr<Runtime> make_runtime() {
  auto rt = std::make_unique<Runtime>(make_memory_prefs());
  rt->log().set_echo(false);
  register_mission_types(rt->types());
  register_audio_types(rt->types());
  register_content_types(rt->types());
  return rt;
}

// Loads `json` as scene "t"; the caller asserts on the result.
inline bool load_text(Runtime& rt, const std::string& json, const std::string& name = "t") {
  rt.add_scene_text(name, json);
  return rt.load_scene_now(name);
}

inline void run(Runtime& rt, float seconds, float frame = kFrame) {
  for (float t = 0.f; t < seconds - 1e-4f; t += frame) rt.step(frame);
}

template <class T>
T& get(Runtime& rt, const std::string& path) {
  SceneObject* o = rt.scene()->find(path);
  if (!o) throw std::runtime_error("no object " + path);
  return o->require<T>();
}

inline SceneObject& object(Runtime& rt, const std::string& path) {
  SceneObject* o = rt.scene()->find(path);
  if (!o) throw std::runtime_error("no object " + path);
  return *o;
}

}  // namespace lw::test
