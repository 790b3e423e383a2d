/*
 * Turns a timer and three button handlers into scene loads and a quit request; each describe()
 * registers handlers by string name, so a renamed method needs its string kept in step.
 */
#include "frontend/scene_routing.hpp"
#include "progress/vocabulary.hpp"

namespace lw {

void Splash::on_start() {
  schedule(kDelaySeconds, "LoadMainMenu", [this] { LoadMainMenu(); });
}

void Splash::LoadMainMenu() { runtime().load_scene(vocab::scenes::kMainMenu); }

void Splash::describe(TypeBuilder<Splash>& t) { t.handler("LoadMainMenu", &Splash::LoadMainMenu); }

void Main_menu::PlayGame() { runtime().load_scene(vocab::scenes::kLevelSelection); }

void Main_menu::QuitGame() {
  runtime().log().line("QUIT!");
  runtime().request_quit();
}

void Main_menu::describe(TypeBuilder<Main_menu>& t) {
  t.handler("PlayGame", &Main_menu::PlayGame).handler("QuitGame", &Main_menu::QuitGame);
}

void Levels::LevelSelection(int32_t level) {
  // Other numbers, 0 included, do nothing: no scene loads and no log line is written.
  if (level == 1) runtime().load_scene(vocab::scenes::kMission);
}

void Levels::describe(TypeBuilder<Levels>& t) { t.handler("LevelSelection", &Levels::LevelSelection); }

}  // namespace lw
