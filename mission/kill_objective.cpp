/*
 * Compares the manager's kill count with the stored level's quota each frame and, once it is met,
 * schedules the call that completes the mission.
 */
#include "mission/kill_objective.hpp"

#include "mission/game_manager.hpp"
#include "progress/keys.hpp"

namespace lw {

void LevelScript::on_update() {
  const int32_t level = runtime().prefs().get_int(progress::kCurrentLevel);
  GameManagerScript& manager = *GameManagerScript::GameScriptInstance;
  // Uses >= because several kills in one frame can step past the quota.
  if (manager.DeathCounter >= at(manager.DestroyCounter, level, "DestroyCounter") && !completionScheduled) {
    schedule(mission::kCompletionDelaySeconds, "CompleteLevel", [this] { CompleteLevel(); });
    completionScheduled = true;
  }
}

void LevelScript::CompleteLevel() { GameManagerScript::GameScriptInstance->CompleteFunction(); }

void LevelScript::describe(TypeBuilder<LevelScript>& t) {
  t.internal("completionScheduled", &LevelScript::completionScheduled);
}

}  // namespace lw
