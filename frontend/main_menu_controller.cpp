/*
 * Switches the menu's panels by activating and deactivating their objects, and keeps the player's
 * choices in the preference store. Presses arrive through the handlers named in describe:
 * AlllButtonHandler picks a panel change from a command word, ModeSelection and stagelocker store
 * a choice and enable the button that leads on, and LoadGamePlay leaves for the mission scene. The
 * coin label is rebuilt from the store on each update, so nothing has to notify it of a new
 * balance.
 */
#include "frontend/main_menu_controller.hpp"
#include "progress/vocabulary.hpp"

#include <charconv>


namespace lw {

namespace {
// Command words compared as 16-bit units, exactly and case-sensitively.
bool is(const std::u16string& command, std::u16string_view word) { return command == word; }
}  // namespace

void AllButtonHandlerScript::on_start() {
  PrefsStore& prefs = runtime().prefs();
  // A stored balance of 0 counts as unset and becomes 100 at each start.
  if (prefs.get_int(progress::kCoins) == 0) prefs.set_int(progress::kCoins, 100);
  // A one-shot request to open on the level list; it is put back to 0 so the next start does not
  // repeat it.
  if (prefs.get_int(progress::kNextLevel) == 1) {
    MainMenuPanel->set_active(false);
    LevelSelection->set_active(true);
    prefs.set_int(progress::kNextLevel, 0);
  }
}

void AllButtonHandlerScript::on_update() {
  // A 32-bit value takes at most 11 characters ("-2147483648"), so 16 is enough. They are ASCII,
  // so widening them one by one gives valid UTF-16.
  char digits[16];
  const auto res = std::to_chars(digits, digits + sizeof digits, runtime().prefs().get_int(progress::kCoins));
  char16_t units[16];
  size_t n = 0;
  for (const char* p = digits; p != res.ptr; ++p) units[n++] = static_cast<char16_t>(*p);
  // Assigning a buffer reuses the label's storage: a steady frame allocates nothing.
  Cash->text.assign(units, n);
}

// At most one branch runs, and an unknown word changes nothing. The settings and exit panels are
// activated before play_entry; leaving them only plays the exit animation.
void AllButtonHandlerScript::AlllButtonHandler(std::u16string command) {
  if (is(command, vocab::menu_commands::kPlay)) {
    MainMenuPanel->set_active(false);
    ModePanel->set_active(true);
  } else if (is(command, vocab::menu_commands::kBack)) {
    // The settings panel stays active: its exit animation is what takes it out of view.
    settingPanel->require<PanelAnimation>().play_exit();
    MainMenuPanel->set_active(true);
  } else if (is(command, vocab::menu_commands::kModeBack)) {
    ModePanel->set_active(false);
    MainMenuPanel->set_active(true);
  } else if (is(command, vocab::menu_commands::kExit)) {
    exitPanel->set_active(true);
    exitPanel->require<PanelAnimation>().play_entry();
  } else if (is(command, vocab::menu_commands::kBackToMain)) {
    exitPanel->require<PanelAnimation>().play_exit();
    MainMenuPanel->set_active(true);
  } else if (is(command, vocab::menu_commands::kBackToMode)) {
    LevelSelection->set_active(false);
    back->require<PanelAnimation>().play_entry();
    ModePanel->set_active(true);
  } else if (is(command, vocab::menu_commands::kGoToLevelSelection)) {
    LevelSelection->set_active(true);
    ModePanel->set_active(false);
  } else if (is(command, vocab::menu_commands::kStages)) {
    // Goes past the mode panel, so the mode already in the store stays in force.
    MainMenuPanel->set_active(false);
    LevelSelection->set_active(true);
  } else if (is(command, vocab::menu_commands::kSettings)) {
    MainMenuPanel->set_active(false);
    settingPanel->set_active(true);
    settingPanel->require<PanelAnimation>().play_entry();
  }
  // "enablemodenextbutton", "RateUs", "MoreGames", "PrivacyPolicy" and every other word: nothing.
}

// LevelSelectionScript reads the stored mode when it is enabled, so the mode has to be written
// before the list is shown.
void AllButtonHandlerScript::ModeSelection(int32_t mode) {
  runtime().prefs().set_int(progress::kMode, mode);
  ModeNextButton->require<Button>().interactable = true;
  ModeNextButton->require<PanelAnimation>().play_entry();
  // Shown without its entry animation: it stays out of view until "settings" plays it.
  settingPanel->set_active(true);
}

// Locks nothing, despite its name: it enables the Play button and stores the level.
void AllButtonHandlerScript::stagelocker(int32_t level) {
  PlayButton->require<Button>().interactable = true;
  PrefsStore& prefs = runtime().prefs();
  prefs.set_int(progress::kCurrentLevel, level);
  runtime().log().line("Current Level :" + std::to_string(prefs.get_int(progress::kCurrentLevel)));
}

void AllButtonHandlerScript::LoadGamePlay() {
  LoadingPanel->set_active(true);
  runtime().load_scene(vocab::scenes::kMission);
}

void AllButtonHandlerScript::GoToLevelSelection() {
  LevelSelection->set_active(true);
  ModePanel->set_active(false);
}

void AllButtonHandlerScript::Quit() { runtime().request_quit(); }

void AllButtonHandlerScript::GiveRewardedCoin() {}

void AllButtonHandlerScript::describe(TypeBuilder<AllButtonHandlerScript>& t) {
  using C = AllButtonHandlerScript;
  t.field("MainMenuPanel", &C::MainMenuPanel)
      .field("ModePanel", &C::ModePanel)
      .field("LevelSelection", &C::LevelSelection)
      .field("settingPanel", &C::settingPanel)
      .field("exitPanel", &C::exitPanel)
      .field("back", &C::back)
      .field("ModeNextButton", &C::ModeNextButton)
      .field("PlayButton", &C::PlayButton)
      .field("LoadingPanel", &C::LoadingPanel)
      .field("Cash", &C::Cash);
  // Handlers are bound by these strings, odd spellings included, so renaming one breaks the data
  // that uses it.
  t.handler("AlllButtonHandler", &C::AlllButtonHandler)
      .handler("ModeSelection", &C::ModeSelection)
      .handler("stagelocker", &C::stagelocker)
      .handler("LoadGamePlay", &C::LoadGamePlay)
      .handler("GoToLevelSelection", &C::GoToLevelSelection)
      .handler("Quit", &C::Quit)
      .handler("GiveRewardedCoin", &C::GiveRewardedCoin);
}

}  // namespace lw
