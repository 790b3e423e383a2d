#pragma once
// playerscript: the player's trigger entries. A "ring" hides itself, raises the mission
// manager's counter and shows the course element at that index; a "complete" stops the
// countdown, plays the victory dance and completes the level five seconds of game time later
// (once per contact). Reaches the manager and the countdown only through their static instances.

#include "platform/physics_system.hpp"
#include "platform/runtime.hpp"

namespace lw {

class playerscript : public Component {
  LW_COMPONENT(playerscript)
 public:
  void on_trigger_enter(Collider& other) override;

  void Next();
  void FinishLevel();  // run by the delayed call only

  static void describe(TypeBuilder<playerscript>& t);
};

}  // namespace lw
