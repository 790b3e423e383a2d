/*
 * Applies the chosen mode once, at start, by multiplying values already held by the active level's
 * direct children. Each factor is looked up by mode, and a factor of 1 changes nothing.
 */
#include "content/mode_tuning.hpp"

#include "content/vehicle_movers.hpp"
#include "mission/enemy_power.hpp"
#include "progress/keys.hpp"
#include "progress/vocabulary.hpp"

namespace lw {

namespace {
// Modes count from 1, so mode 2 reads `values[1]`. A mode outside the list, or an entry that is
// zero, negative or NaN, gives 1.
float by_mode(const std::vector<float>& values, int32_t mode) {
  if (mode < 1 || static_cast<size_t>(mode) > values.size()) return 1.f;
  const float v = values[static_cast<size_t>(mode - 1)];
  return v > 0.f ? v : 1.f;
}
}  // namespace

// Scales in place, so it must run once per loaded level: a factor of 1.5 applied twice would give
// 2.25.
void ModeTuning::on_start() {
  const int32_t mode = runtime().prefs().get_int(progress::kMode);
  const float rings = by_mode(ring_scale, mode), speed = by_mode(enemy_speed, mode);
  const float bob = by_mode(enemy_bob, mode), hit = by_mode(drain, mode);
  for (SceneObject* level : levels->children()) {
    // The level to play must already be active here; one switched on later keeps its stored
    // values.
    if (!level->active_self()) continue;
    for (SceneObject* c : level->children()) {
      // The finish stays as it is: its posts stand on the ground.
      if (c->tag() == vocab::tags::kRing) c->set_local_scale(c->local_scale() * rings);
      if (c->tag() != vocab::tags::kEnemy) continue;
      if (PatrolMover* p = c->find<PatrolMover>()) p->speed *= speed;
      if (HoverMover* h = c->find<HoverMover>()) {
        h->orbit_speed *= speed;
        h->bob_height *= bob;
      }
      if (EnemyPowerScript* e = c->find<EnemyPowerScript>()) e->EnemyDecreamentPower *= hit;
    }
  }
}

void ModeTuning::describe(TypeBuilder<ModeTuning>& t) {
  t.field("levels", &ModeTuning::levels).field("ring_scale", &ModeTuning::ring_scale);
  t.field("enemy_speed", &ModeTuning::enemy_speed).field("enemy_bob", &ModeTuning::enemy_bob);
  t.field("drain", &ModeTuning::drain);
}

}  // namespace lw
