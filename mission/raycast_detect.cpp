/*
 * Casts one ray per frame along the camera's view and, when it hits an enemy, takes a step off
 * that enemy's health bar. LaserScript switches this component on and off, and EnemyPowerScript
 * notices the emptied bar.
 */
#include "mission/raycast_detect.hpp"

#include "mission/enemy_power.hpp"
#include "platform/physics_system.hpp"
#include "platform/ui.hpp"
#include "progress/vocabulary.hpp"

namespace lw {

Ref<RaycastDetectScript> RaycastDetectScript::instance;

void RaycastDetectScript::on_create() { register_single_instance(instance, *this); }

void RaycastDetectScript::on_update() {
  const SceneObject& camera = object();
  const Vec3 origin = camera.position();
  const Vec3 along = camera.forward() * RayCastDistance;
  const std::optional<RayHit> hit = scene().physics().raycast(origin, along);
  Log& log = runtime().log();
  if (!hit) {
    log.debug_line(origin, origin + along, mission::kRayMissColor);
    log.line("Not Hit");
    return;
  }
  log.debug_line(origin, origin + along, mission::kRayHitColor);
  SceneObject& target = *hit->object;
  // Other objects need not carry an EnemyPowerScript, so the tag is tested before it is required.
  if (target.tag() != vocab::tags::kEnemy) return;
  log.line("enemy detect");
  log.line("RAY CAST IS HITTING    ");
  EnemyPowerScript& power = target.require<EnemyPowerScript>();
  Image& bar = power.EnemyPower->require<Image>();
  // The step is per frame, not per second: at 0.1, a fill of 1 lasts about ten frames of hits.
  bar.set_fill_amount(bar.fill_amount() - power.EnemyDecreamentPower);
}

void RaycastDetectScript::describe(TypeBuilder<RaycastDetectScript>& t) {
  t.field("RayCastDistance", &RaycastDetectScript::RayCastDistance);
}

}  // namespace lw
