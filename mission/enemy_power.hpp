#pragma once
// EnemyPowerScript: watches an enemy's health bar (the Image on EnemyPower) and counts the kill
// on the mission manager once, the first frame the fill is 0 or less.

#include "platform/runtime.hpp"

namespace lw {

class Image;

class EnemyPowerScript : public Component {
  LW_COMPONENT(EnemyPowerScript)
 public:
  Ref<SceneObject> EnemyPower;  // carries the health bar Image
  float EnemyDecreamentPower = 0.1f;
  bool DestroyFlag = false;

  void on_update() override;

  static void describe(TypeBuilder<EnemyPowerScript>& t);

 private:
  // The bar found on EnemyPower, held while it lives and EnemyPower still names its object: an
  // object's first Image stays its first, so there is no need to look it up every frame.
  const SceneObject* bar_object_ = nullptr;
  Ref<Image> bar_;
};

}  // namespace lw
