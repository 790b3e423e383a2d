/*
 * Moves vehicles by setting their pose from game time; updates with no elapsed time change
 * nothing. PatrolMover turns metres travelled into a point on its waypoint route, and measures the
 * route each frame so that segments_ and the length agree before place reads them. HoverMover
 * computes its pose from the elapsed time and a fixed home rather than adding up steps, so errors
 * in position do not build up. FallingWreck integrates a falling speed until it reaches its rest
 * height.
 */
#include "content/vehicle_movers.hpp"

#include <cmath>

#include "content/hero_controller.hpp"
#include "platform/portable.hpp"

namespace lw {

// --- PatrolMover ---------------------------------------------------------------------------

float PatrolMover::route_length() const { return measure(nullptr); }

// A loop has one segment per waypoint, the last leading back to the first; an open route has one
// fewer. With segments set, the caller must supply room for that many, as measure_frame does.
// Fewer than two waypoints measure 0.
float PatrolMover::measure(float* segments) const {
  const size_t n = waypoints.size();
  if (n < 2) return 0.f;
  float total = 0.f;
  const size_t count = loop ? n : n - 1;
  for (size_t i = 0; i < count; ++i) {
    const float seg = glm::length(at(waypoints, static_cast<int64_t>((i + 1) % n), "waypoints") -
                                  at(waypoints, static_cast<int64_t>(i), "waypoints"));
    if (segments) segments[i] = seg;
    total += seg;
  }
  return total;
}

float PatrolMover::measure_frame() {
  const size_t n = waypoints.size();
  segments_.resize(n < 2 ? 0 : (loop ? n : n - 1));
  return measure(segments_.data());
}

PatrolMover::RoutePoint PatrolMover::route_point(float distance, float length, const float* lengths) const {
  RoutePoint out;
  const size_t n = waypoints.size();
  if (n == 0) return out;
  out.position = at(waypoints, 0, "waypoints");
  if (!(length > 0.f) || !std::isfinite(distance)) return out;
  // Back and forth runs the open route out and home again: one period is twice its length.
  float d = std::fmod(distance, loop ? length : 2.f * length);
  if (d < 0.f) d += loop ? length : 2.f * length;
  bool reversed = false;
  // On an open 10 m route, distance 13 is past the far end: d becomes 7 and the direction is
  // reversed, 3 m into the way back.
  if (!loop && d > length) {
    d = 2.f * length - d;
    reversed = true;
  }
  const size_t segments = loop ? n : n - 1;
  for (size_t i = 0; i < segments; ++i) {
    const Vec3 a = at(waypoints, static_cast<int64_t>(i), "waypoints");
    const Vec3 b = at(waypoints, static_cast<int64_t>((i + 1) % n), "waypoints");
    const float seg = lengths ? lengths[i] : glm::length(b - a);
    // The last segment takes whatever is left, so rounding in the subtractions cannot run off the
    // route; the clamp to 1 stops at its end.
    if (d <= seg || i + 1 == segments) {
      const float f = seg > 0.f ? std::min(d / seg, 1.f) : 0.f;
      out.position = a + (b - a) * f;
      if (seg > 0.f) out.direction = (b - a) / seg * (reversed ? -1.f : 1.f);
      return out;
    }
    d -= seg;
  }
  return out;
}

void PatrolMover::on_start() {
  travelled = offset;
  place(0.f, measure_frame());
}

void PatrolMover::on_update() {
  const float dt = runtime().delta_time();
  if (!(dt > 0.f)) return;
  travelled += speed * dt;
  const float length = measure_frame();
  // Keep the odometer small so its float precision stays fine after a long patrol.
  if (length > 0.f) travelled = std::fmod(travelled, loop ? length : 2.f * length);
  place(dt, length);
}

void PatrolMover::place(float dt, float length) {
  if (waypoints.size() < 2) return;
  const RoutePoint p = route_point(travelled, length, segments_.data());
  SceneObject& o = object();
  o.set_position(p.position);
  Vec3 flat{p.direction.x, 0.f, p.direction.z};
  // A vertical or zero direction has no heading, so the current rotation stays.
  if (glm::length(flat) < 1e-4f) return;
  if (!heading_kept_ || !same_bits(flat, heading_for_)) {
    heading_ = look_rotation(flat);
    heading_for_ = flat;
    heading_kept_ = true;
  }
  const Quat want = heading_;
  // The first placement faces the road at once; later ones turn into it through corners.
  o.set_rotation(dt > 0.f ? glm::slerp(o.rotation(), want, content::smoothing_factor(turn_sharpness, dt)) : want);
}

void PatrolMover::describe(TypeBuilder<PatrolMover>& t) {
  using C = PatrolMover;
  t.field("waypoints", &C::waypoints).field("speed", &C::speed).field("offset", &C::offset);
  t.field("loop", &C::loop).field("turn_sharpness", &C::turn_sharpness);
  t.internal("travelled", &C::travelled);
}

// --- HoverMover ----------------------------------------------------------------------------

void HoverMover::on_start() {
  home = object().position();
  elapsed = 0.f;
  place();
}

void HoverMover::on_update() {
  const float dt = runtime().delta_time();
  if (!(dt > 0.f)) return;
  elapsed += dt;
  place();
}

void HoverMover::place() {
  constexpr float kTau = 6.28318531f;
  // At angle 0 the craft is orbit_radius along +Z from home. phase is added to both the orbit and
  // the bob, so craft with different phases move out of step.
  const float angle = glm::radians(phase + orbit_speed * elapsed);
  const float bob = bob_height * std::sin(kTau * bob_speed * elapsed + glm::radians(phase));
  SceneObject& o = object();
  o.set_position(home + Vec3{orbit_radius * std::sin(angle), bob, orbit_radius * std::cos(angle)});
  if (orbit_radius > 0.f && orbit_speed != 0.f) {
    // Tangent of the circle in the turning sense; the craft rolls towards the centre.
    const float sense = orbit_speed > 0.f ? 1.f : -1.f;
    // The derivative of the sine and cosine position: at angle 0 with a positive speed the craft
    // heads along +X.
    const Vec3 tangent{std::cos(angle) * sense, 0.f, -std::sin(angle) * sense};
    const float roll = -bank * sense;
    if (!roll_kept_ || !same_bits(roll, roll_for_)) {
      roll_ = axis_angle(kLocalForward, roll);
      roll_for_ = roll;
      roll_kept_ = true;
    }
    o.set_rotation(look_rotation(tangent) * roll_);
  }
}

void HoverMover::describe(TypeBuilder<HoverMover>& t) {
  using C = HoverMover;
  t.field("bob_height", &C::bob_height).field("bob_speed", &C::bob_speed).field("orbit_radius", &C::orbit_radius);
  t.field("orbit_speed", &C::orbit_speed).field("phase", &C::phase).field("bank", &C::bank);
  t.internal("elapsed", &C::elapsed).internal("home", &C::home);
}

// --- FallingWreck --------------------------------------------------------------------------

void FallingWreck::on_update() {
  const float dt = runtime().delta_time();
  if (!(dt > 0.f)) return;
  SceneObject& o = object();
  Vec3 p = o.position();
  // Clearing the speed at rest means a wreck lifted again later starts its fall from zero speed.
  if (p.y <= rest_height) {
    fall_speed = 0.f;
    return;
  }
  // Speed is updated before height: from rest with gravity 16 and dt 0.5 the speed becomes 8 and
  // the drop 4 m, cut short at rest_height.
  fall_speed += gravity * dt;
  p.y = std::max(rest_height, p.y - fall_speed * dt);
  o.set_position(p);
}

void FallingWreck::describe(TypeBuilder<FallingWreck>& t) {
  t.field("gravity", &FallingWreck::gravity).field("rest_height", &FallingWreck::rest_height);
  t.internal("fall_speed", &FallingWreck::fall_speed);
}

}  // namespace lw
