/*
 * Sets a mission up from the stored level, then only answers calls. Creation switches on the level
 * and its text, and start places the player and lets time run. Button commands arrive as strings
 * and end in panel switches, time scale changes or scene loads. LevelScript and playerscript call
 * the completion after their delay, and it records progress before showing its panel. The kill and
 * ring counters are plain fields here that other components raise and read.
 */
#include "mission/game_manager.hpp"

#include <string_view>

#include "mission/wrapping.hpp"
#include "progress/vocabulary.hpp"

namespace lw {

Ref<GameManagerScript> GameManagerScript::GameScriptInstance;

void GameManagerScript::on_create() {
  // Comes before any level is shown, because the creation calls that showing sets off may already
  // look for the manager.
  register_single_instance(GameScriptInstance, *this);
  PrefsStore& prefs = runtime().prefs();
  const int32_t level = prefs.get_int(progress::kCurrentLevel);
  // A level past the end of Levels stops the callback here, with the texts and both buttons
  // untouched.
  at(Levels, level, "Levels")->set_active(true);
  at(LevelsText, level, "LevelsText")->set_active(true);
  // Read anew: showing the level above runs creation calls that may touch the store.
  if (prefs.get_int(progress::kCurrentLevel) == 2) {
    Flybutton->set_active(true);
    return;
  }
  // By level index: 2 has already returned with flight alone, 3 and above get flight and fire, and
  // 0 and 1 leave both buttons as the scene has them.
  if (prefs.get_int(progress::kCurrentLevel) >= 3) {
    Flybutton->set_active(true);
    Firebutton->set_active(true);
  }
}

void GameManagerScript::on_start() {
  const int32_t level = runtime().prefs().get_int(progress::kCurrentLevel);
  SceneObject& start = *at(positions, level, "positions");
  Player->set_position(start.position());
  Player->set_rotation(start.rotation());
  // The time scale outlives a scene load, so without this a mission entered after leaving a paused
  // one would start frozen.
  runtime().set_time_scale(1.f);
}

// Compares the command with each known string in turn; one that matches none does nothing.
void GameManagerScript::AllButtonHandlerFunction(std::u16string command) {
  Runtime& rt = runtime();
  if (command == vocab::mission_commands::kResume) {
    rt.set_time_scale(1.f);
    PausePanel->set_active(false);
  } else if (command == vocab::mission_commands::kPause) {
    rt.set_time_scale(0.f);
    PausePanel->set_active(true);
  } else if (command == vocab::mission_commands::kRestart) {
    rt.set_time_scale(1.f);
    LoadingPanel->set_active(true);
    rt.load_scene(vocab::scenes::kMission);
    // These belong to the scene being replaced: visible only until the reload at frame end.
    ObjectivePanel->set_active(true);
    at(LevelsText, rt.prefs().get_int(progress::kCurrentLevel), "LevelsText")->set_active(true);
  } else if (command == vocab::mission_commands::kHome || command == vocab::mission_commands::kNext) {
    LoadingPanel->set_active(true);
    rt.load_scene(vocab::scenes::kMainMenu);
  } else if (command == vocab::mission_commands::kNextLevel) {
    LoadingPanel->set_active(true);
    // Only a stored 0 is replaced, so a value already set under this key survives.
    if (rt.prefs().get_int(progress::kNextLevel) == 0) rt.prefs().set_int(progress::kNextLevel, 1);
    rt.load_scene(vocab::scenes::kMainMenu);
  } else if (command == vocab::mission_commands::kSetting) {
    SettingPanel->set_active(true);
  } else if (command == vocab::mission_commands::kSettingFromPause) {
    PausePanel->set_active(false);
    SettingPanel->set_active(true);
  } else if (command == vocab::mission_commands::kSettingBack) {
    SettingPanel->set_active(false);
  } else if (command == vocab::mission_commands::kExit) {
    ExitPanel->set_active(true);
  } else if (command == vocab::mission_commands::kBack) {
    // No loading panel, and the time scale stays: "back" while paused reaches the menu paused.
    PausePanel->set_active(false);
    rt.load_scene(vocab::scenes::kMainMenu);
  }
}

void GameManagerScript::CompleteFunction() {
  PrefsStore& prefs = runtime().prefs();
  const int32_t level = prefs.get_int(progress::kCurrentLevel);
  runtime().log().line("complete panel  :" + std::to_string(level));
  const std::string_view key = progress::unlock_key_for_mode(prefs.get_int(progress::kMode));
  // An empty key means the mode has no unlock record; the panel below still shows.
  if (!key.empty()) {
    const int32_t unlocked = prefs.get_int(key);
    // Progress moves only when the finished level equals the stored one: with 4 stored, finishing
    // 4 writes 5, while replaying 2 writes nothing. A repeated call for the same completion is
    // harmless for the same reason, since 4 no longer equals 5.
    if (level == unlocked) prefs.set_int(key, mission::saturating_increment(unlocked));
  }
  CompletePanel->set_active(true);
}

void GameManagerScript::FailFunction() { FailPanel->set_active(true); }

void GameManagerScript::ObjectivePanelFunction() {
  // Silences the briefing through its volume; nothing here stops the playback itself.
  Level1->require<AudioSource>().set_volume(0.f);
  ObjectivePanel->set_active(false);
}

void GameManagerScript::describe(TypeBuilder<GameManagerScript>& t) {
  using G = GameManagerScript;
  t.field("ObjectivePanel", &G::ObjectivePanel)
      .field("OkButton", &G::OkButton)
      .field("PausePanel", &G::PausePanel)
      .field("FailPanel", &G::FailPanel)
      .field("CompletePanel", &G::CompletePanel)
      .field("ExitPanel", &G::ExitPanel)
      .field("SettingPanel", &G::SettingPanel)
      .field("LoadingPanel", &G::LoadingPanel)
      .field("Level1", &G::Level1)
      .field("Flybutton", &G::Flybutton)
      .field("Firebutton", &G::Firebutton)
      .field("Levels", &G::Levels)
      .needs()
      .field("LevelsText", &G::LevelsText)
      .field("positions", &G::positions)
      .needs()
      .field("Player", &G::Player)
      .needs()
      .field("DestroyCounter", &G::DestroyCounter)
      .field("DeathCounter", &G::DeathCounter)
      .field("counter", &G::counter);
  t.handler("AllButtonHandlerFunction", &G::AllButtonHandlerFunction)
      .handler("CompleteFunction", &G::CompleteFunction)
      .handler("FailFunction", &G::FailFunction)
      .handler("ObjectivePanelFunction", &G::ObjectivePanelFunction);
}

}  // namespace lw
