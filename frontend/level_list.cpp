#include "frontend/level_list.hpp"

#include <cstdint>

#include "platform/ui.hpp"
#include "progress/keys.hpp"

namespace lw {

void LevelSelectionScript::on_start() {
  PrefsStore& prefs = runtime().prefs();
  for (std::string_view key : progress::kUnlockKeys) {
    if (prefs.get_int(key) == 0) prefs.set_int(key, 1);
  }
}

void LevelSelectionScript::on_enable() {
  PrefsStore& prefs = runtime().prefs();
  const std::string_view key = progress::unlock_key_for_mode(prefs.get_int(progress::kMode));
  if (key.empty()) return;
  // The value is read again before every pass. Past the end of either array `at` ends this
  // callback: every earlier index is fully open, and a button whose lock icon is missing too.
  for (int64_t a = 0; a <= prefs.get_int(key); ++a) {
    at(LevelButton, a, "LevelButton")->require<Button>().interactable = true;
    at(LockArray, a, "LockArray")->set_active(false);
  }
}

void LevelSelectionScript::ShowModeSelectionPanel() {
  object().set_active(false);
  ModeSelectionPanel->set_active(true);
}

void LevelSelectionScript::describe(TypeBuilder<LevelSelectionScript>& t) {
  using C = LevelSelectionScript;
  t.field("LevelButton", &C::LevelButton).needs("Button").field("LockArray", &C::LockArray).field("ModeSelectionPanel", &C::ModeSelectionPanel);
  t.handler("ShowModeSelectionPanel", &C::ShowModeSelectionPanel);
}

}  // namespace lw
