#pragma once
// LaserScript: follows the on-screen fire control. A press shows the beam and enables the
// camera's RaycastDetectScript; a release hides it and disables the ray test. Both tests run
// every frame in that order, so a press and a release latched in one frame cancel within it.

#include <string>

#include "platform/animation.hpp"
#include "platform/runtime.hpp"
#include "progress/vocabulary.hpp"

namespace lw {

class LaserScript : public Component {
  LW_COMPONENT(LaserScript)
 public:
  Ref<SceneObject> LaserObject;
  Ref<SceneObject> PlayerCamera;  // carries the RaycastDetectScript
  std::string LazerButton{vocab::controls::kLazer};
  bool LazerFlage = false;
  Ref<Animator> Anim;  // taken from the own object before the first frame; may be absent

  void on_start() override;
  void on_update() override;

  static void describe(TypeBuilder<LaserScript>& t);
};

}  // namespace lw
