#pragma once
// EnemyPowerScript: watches an enemy's health bar (the Image on EnemyPower) and counts the kill
// on the mission manager once, the first frame the fill is 0 or less.

#include "platform/runtime.hpp"

namespace lw {

class EnemyPowerScript : public Component {
  LW_COMPONENT(EnemyPowerScript)
 public:
  Ref<SceneObject> EnemyPower;  // carries the health bar Image
  float EnemyDecreamentPower = 0.1f;
  bool DestroyFlag = false;

  void on_update() override;

  static void describe(TypeBuilder<EnemyPowerScript>& t);
};

}  // namespace lw
