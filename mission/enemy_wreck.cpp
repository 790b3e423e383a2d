#include "mission/enemy_wreck.hpp"

#include "mission/enemy_power.hpp"

namespace lw {

void DestroyEnemyScript::on_update() {
  if (!power_) power_ = &object().require<EnemyPowerScript>();
  if (!power_->DestroyFlag) return;
  DestroyParticle->set_active(true);
  // Detached first, so the wreck is no longer a child when its enemy goes at the frame's end.
  CarDestroy->detach();
  CarDestroy->set_active(true);
  OriginalCar->set_active(false);
  scene().destroy(object());
}

void DestroyEnemyScript::describe(TypeBuilder<DestroyEnemyScript>& t) {
  t.field("DestroyParticle", &DestroyEnemyScript::DestroyParticle)
      .field("CarDestroy", &DestroyEnemyScript::CarDestroy)
      .field("OriginalCar", &DestroyEnemyScript::OriginalCar);
}

}  // namespace lw
