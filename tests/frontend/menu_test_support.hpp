#pragma once
// Shared by the front-end tests, on top of the shared scene fixture: a Runtime with the
// front-end and audio types, and small probes of what a player would see (usable buttons,
// open levels, where an animation is heading).

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "audio/audio_types.hpp"
#include "content/content_types.hpp"
#include "frontend/frontend_types.hpp"
#include "platform/runtime.hpp"
#include "platform/ui.hpp"
#include "tests/support/scene_fixture.hpp"

namespace lw::test {

inline std::unique_ptr<Runtime> menu_runtime(std::unique_ptr<PrefsStore> prefs = nullptr) {
  auto rt = std::make_unique<Runtime>(prefs ? std::move(prefs) : make_memory_prefs());
  rt->log().set_echo(false);
  register_frontend_types(rt->types());
  register_audio_types(rt->types());
  register_content_types(rt->types());  // the menu's settings carry the look settings
  return rt;
}

// Where a panel animation is heading once settled: 1 into view, 0 out of view. An animation on a
// hidden object does not advance, so this reads its destination rather than its progress.
inline float heading(const PanelAnimation& a) { return a.animating() ? (a.shown() < 0.5f ? 1.f : 0.f) : a.shown(); }

inline bool any_line_starts_with(Runtime& rt, std::string_view prefix) {
  for (const auto& l : rt.log().lines()) {
    if (l.rfind(prefix, 0) == 0) return true;
  }
  return false;
}

// Clicks a button the way a player would: only when it can be seen and reached.
inline ::testing::AssertionResult tap(Runtime& rt, std::string_view path) {
  SceneObject& o = object(rt, path);
  if (!ui_reachable(o)) return ::testing::AssertionFailure() << path << " cannot be reached by the player";
  Button& b = get<Button>(rt, path);
  if (!b.click()) return ::testing::AssertionFailure() << path << " is not interactable";
  return ::testing::AssertionSuccess();
}

// The real main menu's level buttons, by level index (labels count from 1).
inline std::string level(int index) {
  char name[64];
  std::snprintf(name, sizeof name, "Canvas/LevelSelection/Grid/Level%02d", index + 1);
  return name;
}

inline bool level_open(Runtime& rt, int index) {
  return get<Button>(rt, level(index)).interactable && !shown(rt, level(index) + "/Lock");
}

inline void settle(Runtime& rt, int frames = 40) {
  for (int i = 0; i < frames; ++i) rt.step(kFrame);
}

}  // namespace lw::test
