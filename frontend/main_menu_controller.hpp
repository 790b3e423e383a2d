#pragma once
// AllButtonHandlerScript: the main menu's panel switcher. It answers the panels' button
// commands, records the chosen mode and level, shows the coin balance and starts the mission.
// Relies on the panels' PanelAnimation and Button components; it never locks a button again.

#include <cstdint>
#include <string>

#include "platform/runtime.hpp"
#include "platform/ui.hpp"

namespace lw {

class AllButtonHandlerScript : public Component {
  LW_COMPONENT(AllButtonHandlerScript)
 public:
  Ref<SceneObject> MainMenuPanel;
  Ref<SceneObject> ModePanel;
  Ref<SceneObject> LevelSelection;
  Ref<SceneObject> settingPanel;
  Ref<SceneObject> exitPanel;
  Ref<SceneObject> back;
  Ref<SceneObject> ModeNextButton;
  Ref<SceneObject> PlayButton;
  Ref<SceneObject> LoadingPanel;
  Ref<Text> Cash;

  void on_start() override;
  void on_update() override;

  void AlllButtonHandler(std::u16string command);
  void ModeSelection(int32_t mode);
  void stagelocker(int32_t level);
  void LoadGamePlay();
  void GoToLevelSelection();
  void Quit();
  void GiveRewardedCoin();

  static void describe(TypeBuilder<AllButtonHandlerScript>& t);
};

}  // namespace lw
