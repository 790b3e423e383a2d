#pragma once
// LevelScript: on a hunt level; once the mission manager's DeathCounter reaches the level's
// DestroyCounter target it schedules the completion five seconds of game time later, once per
// load of the scene.

#include "platform/runtime.hpp"

namespace lw {

class LevelScript : public Component {
  LW_COMPONENT(LevelScript)
 public:
  bool completionScheduled = false;  // internal

  void on_update() override;

  static void describe(TypeBuilder<LevelScript>& t);

 private:
  void CompleteLevel();  // run by the delayed call only
};

}  // namespace lw
