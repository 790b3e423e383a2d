/*
 * Places the camera from the hero's position and aim on start and on every update. Only the pivot
 * is smoothed; the aim is applied unsmoothed, so the view direction never lags. The offset
 * position is then raised to the height limit, pulled in before walls and raised again.
 */
#include "content/camera_rig.hpp"

#include <algorithm>

#include "platform/physics_system.hpp"

namespace lw {

Vec3 CameraRig::desired_position() const {
  const HeroController& h = *hero;
  const Vec3 pivot = h.object().position() + kWorldUp * pivot_height;
  Vec3 p = pivot - h.aim_direction() * distance + kWorldUp * height;
  p.y = std::max(p.y, ground_height + min_height);
  return p;
}

Vec3 CameraRig::clear_of_walls(Vec3 pivot, Vec3 desired) const {
  const Vec3 span = desired - pivot;
  const float reach = glm::length(span);
  if (!(reach > 1e-3f)) return desired;
  const Vec3 dir = span / reach;
  const auto hit = scene().physics().raycast(pivot, dir);
  // The ray has no length limit, so farther hits are dropped here. With reach 6.5 and margin 0.4,
  // a hit at 6.8 still pulls the camera in to 6.4.
  if (!hit || hit->distance >= reach + wall_margin) return desired;
  return pivot + dir * std::max(hit->distance - wall_margin, 0.f);
}

void CameraRig::follow(float dt) {
  const HeroController& h = *hero;
  const Vec3 target = h.object().position() + kWorldUp * pivot_height;
  // The negated test also snaps when the distance is NaN, so a bad pivot does not persist.
  if (!placed_ || !(glm::length(target - pivot_) <= snap_distance)) {
    pivot_ = target;
    placed_ = true;
  } else {
    pivot_ += (target - pivot_) * content::smoothing_factor(follow_sharpness, dt);
  }
  Vec3 p = pivot_ - h.aim_direction() * distance + kWorldUp * height;
  p.y = std::max(p.y, ground_height + min_height);
  // Tested from the hero's real pivot, since the lagging one may be across a wall.
  p = clear_of_walls(target, p);
  // Pulling in can lower the camera, so the limit is applied again.
  p.y = std::max(p.y, ground_height + min_height);
  SceneObject& o = object();
  o.set_position(p);
  o.set_rotation(look_rotation(h.aim_direction()));
}

void CameraRig::describe(TypeBuilder<CameraRig>& t) {
  using C = CameraRig;
  t.field("hero", &C::hero).field("distance", &C::distance).field("height", &C::height);
  t.field("pivot_height", &C::pivot_height).field("follow_sharpness", &C::follow_sharpness);
  t.field("min_height", &C::min_height).field("ground_height", &C::ground_height).field("snap_distance", &C::snap_distance);
  t.field("wall_margin", &C::wall_margin);
}

}  // namespace lw
