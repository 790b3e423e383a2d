/*
 * Polls the health bar's fill each frame and turns the first reading of zero or less into one kill
 * on the mission manager; DestroyEnemyScript waits for the flag raised with it.
 */
#include "mission/enemy_power.hpp"

#include "mission/game_manager.hpp"
#include "mission/wrapping.hpp"
#include "platform/ui.hpp"

namespace lw {

void EnemyPowerScript::on_update() {
  const SceneObject& bar_object = *EnemyPower;
  Image* bar = bar_.get();
  if (!bar || &bar_object != bar_object_) {
    bar = &bar_object.require<Image>();
    bar_ = Ref<Image>(bar);
    bar_object_ = &bar_object;
  }
  if (bar->fill_amount() <= 0.f && !DestroyFlag) {
    GameManagerScript& manager = *GameManagerScript::GameScriptInstance;
    manager.DeathCounter = mission::wrapping_increment(manager.DeathCounter);
    // Keeps the kill single: the bar stays empty on later frames, and the test above would
    // otherwise count it again.
    DestroyFlag = true;
  }
}

void EnemyPowerScript::describe(TypeBuilder<EnemyPowerScript>& t) {
  t.field("EnemyPower", &EnemyPowerScript::EnemyPower)
      .field("EnemyDecreamentPower", &EnemyPowerScript::EnemyDecreamentPower)
      .field("DestroyFlag", &EnemyPowerScript::DestroyFlag);
}

}  // namespace lw
