#pragma once
// GameManagerScript: runs one mission of the "environment" scene (switches on the stored level,
// places the player, shows the controls by level index, answers the in-mission panels and
// records a completion). Others reach it only through GameScriptInstance. Every store value is
// read at the moment it is used; none is cached across callbacks.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/runtime.hpp"

namespace lw {

namespace mission {
// From the finish touched, or the last enemy of the quota destroyed, to CompleteFunction.
inline constexpr float kCompletionDelaySeconds = 5.f;
}  // namespace mission

class GameManagerScript : public Component {
  LW_COMPONENT(GameManagerScript)
 public:
  static Ref<GameManagerScript> GameScriptInstance;

  Ref<SceneObject> ObjectivePanel;
  Ref<SceneObject> OkButton;
  Ref<SceneObject> PausePanel;
  Ref<SceneObject> FailPanel;
  Ref<SceneObject> CompletePanel;
  Ref<SceneObject> ExitPanel;
  Ref<SceneObject> SettingPanel;
  Ref<SceneObject> LoadingPanel;
  Ref<SceneObject> Level1;  // carries the briefing's AudioSource
  Ref<SceneObject> Flybutton;
  Ref<SceneObject> Firebutton;
  std::vector<Ref<SceneObject>> Levels;
  std::vector<Ref<SceneObject>> LevelsText;
  std::vector<Ref<SceneObject>> positions;
  Ref<SceneObject> Player;
  std::vector<int32_t> DestroyCounter;
  int32_t DeathCounter = 0;
  int32_t counter = 0;

  void on_create() override;
  void on_start() override;

  void AllButtonHandlerFunction(std::u16string command);
  void CompleteFunction();
  void FailFunction();
  void ObjectivePanelFunction();

  static void describe(TypeBuilder<GameManagerScript>& t);
};

}  // namespace lw
