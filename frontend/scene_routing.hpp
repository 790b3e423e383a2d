#pragma once
// The small components that route between scenes: the launch scene's Splash, a menu screen's
// Main_menu and the separate level screen's Levels. None of them writes a store key.

#include <cstdint>

#include "platform/runtime.hpp"

namespace lw {

// Loads "Main_Menu" two seconds of game time after the launch scene starts.
class Splash : public Component {
  LW_COMPONENT(Splash)
 public:
  static constexpr float kDelaySeconds = 2.f;
  void on_start() override;
  void LoadMainMenu();
  static void describe(TypeBuilder<Splash>& t);
};

// Unrelated to the scene "Main_Menu": a menu screen's play and quit buttons.
class Main_menu : public Component {
  LW_COMPONENT(Main_menu)
 public:
  void PlayGame();
  void QuitGame();
  static void describe(TypeBuilder<Main_menu>& t);
};

// The level screen "Level_Selection": only 1 starts the mission, which then plays the level
// already stored under "CurrentLevel".
class Levels : public Component {
  LW_COMPONENT(Levels)
 public:
  void LevelSelection(int32_t level);
  static void describe(TypeBuilder<Levels>& t);
};

}  // namespace lw
