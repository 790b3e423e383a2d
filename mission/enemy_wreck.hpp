#pragma once
// DestroyEnemyScript: once the EnemyPowerScript on its own object has DestroyFlag, shows the
// effect, detaches and shows the wreck (so it survives), hides the intact model and destroys
// its own object at the end of the frame.

#include "platform/runtime.hpp"

namespace lw {

class DestroyEnemyScript : public Component {
  LW_COMPONENT(DestroyEnemyScript)
 public:
  Ref<SceneObject> DestroyParticle;
  Ref<SceneObject> CarDestroy;
  Ref<SceneObject> OriginalCar;

  void on_update() override;

  static void describe(TypeBuilder<DestroyEnemyScript>& t);
};

}  // namespace lw
