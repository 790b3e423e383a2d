/*
 * Turns the beam with the camera and switches beam, animation flag and ray test together on the
 * edges of one button. LazerFlage remembers which state they are in, so a second press or a stray
 * release changes nothing.
 */
#include "mission/laser.hpp"

#include "mission/raycast_detect.hpp"

namespace lw {

void LaserScript::on_start() { Anim = Ref<Animator>(object().find<Animator>()); }

void LaserScript::on_update() {
  const Quat aim = PlayerCamera->rotation();
  // Runs while the beam is hidden too, so it already points along the view when a press shows it.
  LaserObject->set_rotation(aim);
  const Input& input = runtime().input();
  if (input.went_down(LazerButton) && !LazerFlage) {
    LaserObject->set_active(true);
    Anim->set_bool(vocab::anim::kLaser, true);
    PlayerCamera->require<RaycastDetectScript>().set_enabled(true);
    LazerFlage = true;
  }
  if (input.went_up(LazerButton) && LazerFlage) {
    LaserObject->set_active(false);
    LazerFlage = false;
    Anim->set_bool(vocab::anim::kLaser, false);
    PlayerCamera->require<RaycastDetectScript>().set_enabled(false);
  }
}

void LaserScript::describe(TypeBuilder<LaserScript>& t) {
  t.field("LaserObject", &LaserScript::LaserObject)
      .field("PlayerCamera", &LaserScript::PlayerCamera)
      .field("LazerButton", &LaserScript::LazerButton)
      .field("LazerFlage", &LaserScript::LazerFlage)
      .field("Anim", &LaserScript::Anim);
}

}  // namespace lw
