/*
 * Casts one ray per frame while the firing component is enabled and sorts the result into a state
 * kept in `seen`. Colours and the "no target" text are written only when that state changes, while
 * the spark and the distance follow each hit. `ray` and `crosshair` are dereferenced unchecked, so
 * both must be set; the spark and readout may be left empty.
 */
#include "content/aim_feedback.hpp"

#include <cmath>
#include <string>

#include "platform/physics_system.hpp"
#include "progress/vocabulary.hpp"

namespace lw {

void AimFeedback::tint(Vec4 colour) {
  Image& c = *crosshair;
  c.color = colour;
  for (SceneObject* tick : c.object().children()) {
    if (Image* i = tick->find<Image>()) i->color = colour;
  }
}

void AimFeedback::on_update() {
  SceneObject& from = *ray;
  bool firing = false;
  // Matched by type name, so renaming that component without changing this string leaves the beam
  // counted as off.
  for (const auto& c : from.components()) {
    if (c->type_name() == "RaycastDetectScript") firing = c->enabled();
  }
  if (!firing) {
    if (seen != 0) {
      seen = 0;
      tint(rest_colour);
      if (spark.valid()) spark->set_active(false);
      if (readout.valid()) readout->object().set_active(false);
    }
    return;
  }
  const auto hit = scene().physics().raycast(from.position(), from.forward());
  const bool enemy = hit && hit->object && hit->object->tag() == vocab::tags::kEnemy;
  const int32_t now = !hit ? 1 : enemy ? 3 : 2;
  if (now != seen) {
    seen = now;
    tint(now == 3 ? enemy_colour : now == 2 ? other_colour : miss_colour);
    if (now == 1 && readout.valid()) readout->text = u"no target";
    // -1 matches no rounded distance, so the number is written again after "no target" even if it
    // is the same: 12 m, a miss, then 12 m.
    shown_metres_ = -1;
  }
  if (readout.valid() && !readout->object().active_self()) readout->object().set_active(true);
  if (spark.valid()) {
    if (hit) {
      spark->set_position(hit->point);
      if (!spark->active_self()) spark->set_active(true);
    } else if (spark->active_self()) {
      spark->set_active(false);
    }
  }
  if (hit && readout.valid()) {
    const float distance = measure_from.valid() ? glm::length(hit->point - measure_from->position()) : hit->distance;
    const int32_t metres = static_cast<int32_t>(std::lround(distance));
    // Text is rebuilt only when the whole metre changes: 12.4 and 11.6 both show "12 m".
    if (metres != shown_metres_) {
      shown_metres_ = metres;
      const std::string s = std::to_string(metres) + " m";
      readout->text.assign(s.begin(), s.end());
    }
  }
}

void AimFeedback::describe(TypeBuilder<AimFeedback>& t) {
  using C = AimFeedback;
  t.field("ray", &C::ray).field("crosshair", &C::crosshair).field("spark", &C::spark).field("readout", &C::readout);
  t.field("measure_from", &C::measure_from);
  t.field("rest_colour", &C::rest_colour).field("enemy_colour", &C::enemy_colour);
  t.field("other_colour", &C::other_colour).field("miss_colour", &C::miss_colour);
  t.internal("seen", &C::seen);
}

}  // namespace lw
