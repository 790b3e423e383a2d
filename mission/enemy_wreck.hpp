#pragma once
// DestroyEnemyScript: once the EnemyPowerScript on its own object has DestroyFlag, shows the
// effect, detaches and shows the wreck (so it survives), hides the intact model and destroys
// its own object at the end of the frame.

#include "platform/runtime.hpp"

namespace lw {

class EnemyPowerScript;

class DestroyEnemyScript : public Component {
  LW_COMPONENT(DestroyEnemyScript)
 public:
  Ref<SceneObject> DestroyParticle;
  Ref<SceneObject> CarDestroy;
  Ref<SceneObject> OriginalCar;

  void on_update() override;

  static void describe(TypeBuilder<DestroyEnemyScript>& t);

 private:
  // The object's EnemyPowerScript once found: components leave only with their object, and an
  // object's first one of a type stays its first, so it needs no lookup every frame.
  EnemyPowerScript* power_ = nullptr;
};

}  // namespace lw
