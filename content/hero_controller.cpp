#include "content/hero_controller.hpp"

#include <algorithm>
#include <cmath>

namespace lw {

namespace content {
float wrap_degrees(float degrees) {
  if (!std::isfinite(degrees)) return 0.f;
  float d = std::fmod(degrees + 180.f, 360.f);
  if (d < 0.f) d += 360.f;
  return d - 180.f;
}

float smoothing_factor(float sharpness, float dt) {
  if (!(sharpness > 0.f) || !(dt > 0.f)) return 0.f;
  return 1.f - std::exp(-sharpness * dt);
}
}  // namespace content

namespace {
// An axis as the app or the driver set it; NaN and runaway values must not reach the pose.
Vec2 sane_axis(Vec2 v, float max_length) {
  if (!std::isfinite(v.x)) v.x = 0.f;
  if (!std::isfinite(v.y)) v.y = 0.f;
  const float len = glm::length(v);
  return len > max_length ? v * (max_length / len) : v;
}

// A whole frame's drag beyond this many degrees is a runaway value, not a player's hand.
constexpr float kMaxTurnPerFrame = 180.f;

Vec3 flat_forward(float yaw_degrees) {
  const float r = glm::radians(yaw_degrees);
  return {std::sin(r), 0.f, std::cos(r)};
}
}  // namespace

Vec3 HeroController::aim_direction() const {
  const float y = glm::radians(yaw), p = glm::radians(pitch);
  return {std::cos(p) * std::sin(y), std::sin(p), std::cos(p) * std::cos(y)};
}

bool HeroController::grounded() const { return object().position().y <= ground_height + 1e-3f && velocity.y <= 0.f; }

void HeroController::on_start() {
  animator_ = Ref<Animator>(object().find<Animator>());
  adopt_pose_if_moved();
}

void HeroController::adopt_pose_if_moved() {
  const SceneObject& o = object();
  const Vec3 p = o.position();
  const Quat q = o.rotation();
  const bool moved = !pose_written_ || glm::length(p - written_position_) > 1e-3f ||
                     std::abs(glm::dot(q, written_rotation_)) < 0.99999f;
  if (!moved) return;
  const Vec3 f = o.forward();
  if (std::abs(f.x) + std::abs(f.z) > 1e-4f) yaw = glm::degrees(std::atan2(f.x, f.z));
  pitch = 0.f;
  body_yaw_ = yaw;
  velocity = Vec3{0.f};
  look_rate_ = Vec2{0.f};
  written_position_ = p;
  written_rotation_ = q;
  pose_written_ = true;
}

void HeroController::on_update() {
  const float dt = runtime().delta_time();
  if (!(dt > 0.f)) return;  // paused: not even the aim turns
  adopt_pose_if_moved();

  const Input& input = runtime().input();
  // The victory dance holds the hero still; a hero in the air glides down to it.
  const bool finished = animator_.valid() && animator_->get_bool(vocab::anim::kComplete);
  const bool ignored = finished || (input_gate.valid() && !ui_reachable(*input_gate));
  Vec2 move = ignored ? Vec2{0.f} : sane_axis(input.move_axis(), 1.f);
  Vec2 look = ignored ? Vec2{0.f} : sane_axis(input.look_axis(), 8.f);
  const float sensitivity = std::isfinite(look_sensitivity) ? std::clamp(look_sensitivity, 0.f, 10.f) : 1.f;
  look *= sensitivity;
  if (invert_look_y) look.y = -look.y;

  look_rate_ += (look - look_rate_) * content::smoothing_factor(look_smoothing, dt);
  yaw = content::wrap_degrees(yaw - look_rate_.x * turn_speed * dt);
  pitch = std::clamp(pitch + look_rate_.y * pitch_speed * dt, min_pitch, max_pitch);
  // A drag's turn is already in degrees: it turns as far as dragged, whatever the turn speeds,
  // scaled by the player's sensitivity like every other look input.
  Vec2 turn = ignored ? Vec2{0.f} : sane_axis(input.look_turn(), kMaxTurnPerFrame) * sensitivity;
  if (invert_look_y) turn.y = -turn.y;
  if (turn.x != 0.f) yaw = content::wrap_degrees(yaw - turn.x);
  if (turn.y != 0.f) pitch = std::clamp(pitch + turn.y, min_pitch, max_pitch);

  flying = !ignored && flight_available() && input.held(fly_control);

  const Vec3 forward = flat_forward(yaw);
  const Vec3 right = glm::cross(forward, kWorldUp);
  Vec3 position = object().position();
  const bool on_ground = position.y <= ground_height + 1e-3f && velocity.y <= 0.f;

  if (flying) {
    Vec3 wish = aim_direction() * (move.y * fly_speed) + right * (move.x * fly_speed * strafe_factor);
    // Holding the flight control alone lifts off and hovers upwards; pushing forward flies
    // where the hero aims, so looking up climbs and looking down dives.
    wish.y += takeoff_speed * (1.f - std::min(1.f, std::abs(move.y)));
    velocity += (wish - velocity) * content::smoothing_factor(acceleration, dt);
  } else {
    const Vec3 wish = forward * (move.y * walk_speed) + right * (move.x * walk_speed * strafe_factor);
    const float k = content::smoothing_factor(on_ground ? acceleration : acceleration * air_control, dt);
    velocity.x += (wish.x - velocity.x) * k;
    velocity.z += (wish.z - velocity.z) * k;
    velocity.y = on_ground ? 0.f : std::max(velocity.y - gravity * dt, -max_fall_speed);
  }

  // Past the soft edge the valley pushes back, harder the farther out: the mountains are scenery.
  for (int axis : {0, 2}) {
    const float out = std::abs(position[axis]) - soft_edge;
    if (out > 0.f) velocity[axis] -= std::copysign(edge_push * out * dt, position[axis]);
  }
  position += velocity * dt;
  if (position.y < ground_height) {
    position.y = ground_height;
    velocity.y = std::max(velocity.y, 0.f);
  }
  if (position.y > ceiling) {
    position.y = ceiling;
    velocity.y = std::min(velocity.y, 0.f);
  }
  for (int axis : {0, 2}) {
    if (std::abs(position[axis]) > world_half_size) {
      position[axis] = std::copysign(world_half_size, position[axis]);
      velocity[axis] = 0.f;
    }
  }
  write_pose(position, dt);

  const float ground_speed = glm::length(Vec2{velocity.x, velocity.z});
  const bool airborne = position.y > ground_height + 0.3f;
  if (animator_.valid()) {
    animator_->set_bool(vocab::anim::kWalk, !flying && !airborne && ground_speed > 0.5f);
    animator_->set_bool(vocab::anim::kFly, flying || airborne);
  }
  if (thruster.valid()) thruster->set_active(flying);
}

void HeroController::write_pose(Vec3 position, float dt) {
  // The body turns towards the aim at a bounded pace and leans into fast flight.
  body_yaw_ = content::wrap_degrees(body_yaw_ + content::wrap_degrees(yaw - body_yaw_) *
                                                    content::smoothing_factor(body_turn_sharpness, dt));
  float lean = 0.f;
  if (flying && fly_speed > 0.f) {
    const float ahead = glm::dot(velocity, flat_forward(body_yaw_));
    lean = std::clamp(ahead / fly_speed, -0.5f, 1.f) * max_tilt;
  }
  const Quat rotation = axis_angle(kWorldUp, body_yaw_) * axis_angle(Vec3{1.f, 0.f, 0.f}, lean);
  SceneObject& o = object();
  o.set_position(position);
  o.set_rotation(rotation);
  written_position_ = o.position();
  written_rotation_ = o.rotation();
  pose_written_ = true;
}

void HeroController::describe(TypeBuilder<HeroController>& t) {
  using C = HeroController;
  t.field("walk_speed", &C::walk_speed).field("fly_speed", &C::fly_speed).field("strafe_factor", &C::strafe_factor);
  t.field("acceleration", &C::acceleration).field("air_control", &C::air_control);
  t.field("turn_speed", &C::turn_speed).field("pitch_speed", &C::pitch_speed).field("look_smoothing", &C::look_smoothing);
  t.field("min_pitch", &C::min_pitch).field("max_pitch", &C::max_pitch);
  t.field("takeoff_speed", &C::takeoff_speed).field("gravity", &C::gravity).field("max_fall_speed", &C::max_fall_speed);
  t.field("ground_height", &C::ground_height).field("ceiling", &C::ceiling).field("world_half_size", &C::world_half_size);
  t.field("look_sensitivity", &C::look_sensitivity).field("invert_look_y", &C::invert_look_y);
  t.field("soft_edge", &C::soft_edge).field("edge_push", &C::edge_push);
  t.field("body_turn_sharpness", &C::body_turn_sharpness).field("max_tilt", &C::max_tilt);
  t.field("fly_control", &C::fly_control).field("fly_button", &C::fly_button).field("thruster", &C::thruster);
  t.field("input_gate", &C::input_gate);
  t.internal("yaw", &C::yaw).internal("pitch", &C::pitch).internal("velocity", &C::velocity).internal("flying", &C::flying);
}

}  // namespace lw
