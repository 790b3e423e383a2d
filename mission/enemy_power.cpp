#include "mission/enemy_power.hpp"

#include "mission/game_manager.hpp"
#include "mission/wrapping.hpp"
#include "platform/ui.hpp"

namespace lw {

void EnemyPowerScript::on_update() {
  if (EnemyPower->require<Image>().fill_amount() <= 0.f && !DestroyFlag) {
    GameManagerScript& manager = *GameManagerScript::GameScriptInstance;
    manager.DeathCounter = mission::wrapping_increment(manager.DeathCounter);
    DestroyFlag = true;
  }
}

void EnemyPowerScript::describe(TypeBuilder<EnemyPowerScript>& t) {
  t.field("EnemyPower", &EnemyPowerScript::EnemyPower)
      .field("EnemyDecreamentPower", &EnemyPowerScript::EnemyDecreamentPower)
      .field("DestroyFlag", &EnemyPowerScript::DestroyFlag);
}

}  // namespace lw
