#include "content/camera_rig.hpp"

#include <algorithm>

namespace lw {

Vec3 CameraRig::desired_position() const {
  const HeroController& h = *hero;
  const Vec3 pivot = h.object().position() + kWorldUp * pivot_height;
  Vec3 p = pivot - h.aim_direction() * distance + kWorldUp * height;
  p.y = std::max(p.y, ground_height + min_height);
  return p;
}

void CameraRig::follow(float dt) {
  const Vec3 desired = desired_position();
  SceneObject& o = object();
  Vec3 p = o.position();
  if (!placed_ || !(glm::length(desired - p) <= snap_distance)) {
    p = desired;
    placed_ = true;
  } else {
    p += (desired - p) * content::smoothing_factor(follow_sharpness, dt);
  }
  p.y = std::max(p.y, ground_height + min_height);
  o.set_position(p);
  o.set_rotation(look_rotation(hero->aim_direction()));
}

void CameraRig::describe(TypeBuilder<CameraRig>& t) {
  using C = CameraRig;
  t.field("hero", &C::hero).field("distance", &C::distance).field("height", &C::height);
  t.field("pivot_height", &C::pivot_height).field("follow_sharpness", &C::follow_sharpness);
  t.field("min_height", &C::min_height).field("ground_height", &C::ground_height).field("snap_distance", &C::snap_distance);
}

}  // namespace lw
