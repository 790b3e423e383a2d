#pragma once
// HeroController: the player's own movement. Walks on flat ground, flies while the flight
// control is available (its object active in the scene) and held, and keeps the aim (yaw and
// pitch) that the camera rig turns into the view and the laser's ray. Reads only the input
// model; never moves while the frame time is 0.

#include <string>

#include "platform/animation.hpp"
#include "platform/runtime.hpp"
#include "platform/ui.hpp"
#include "progress/vocabulary.hpp"

namespace lw {

class HeroController : public Component {
  LW_COMPONENT(HeroController)
  bool drives_own_pose() const override { return true; }
 public:
  // Speeds in metres per second, turning in degrees per second at a full look axis.
  float walk_speed = 6.f;
  float fly_speed = 14.f;
  float strafe_factor = 0.8f;   // sideways speed as a share of the forward speed
  float acceleration = 9.f;     // 1/s: how fast the velocity closes on what the stick asks
  float air_control = 0.4f;     // share of `acceleration` while falling
  float turn_speed = 150.f;
  float pitch_speed = 100.f;
  float look_smoothing = 20.f;  // 1/s: keyboard and stick turns ease in and out
  float min_pitch = -65.f;
  float max_pitch = 55.f;
  float takeoff_speed = 5.f;    // climb with the flight control held and no forward push
  float gravity = 22.f;
  float max_fall_speed = 24.f;
  float ground_height = 0.f;
  float ceiling = 150.f;
  float world_half_size = 480.f;  // the hero stays inside |x|, |z| <= this
  float look_sensitivity = 1.f;   // scales every look input; the player's setting
  bool invert_look_y = false;     // pushing up looks down
  float soft_edge = 420.f;        // past |x| or |z| this, a growing push turns the hero back
  float edge_push = 4.f;          // 1/s^2: the push per metre past the soft edge
  float body_turn_sharpness = 12.f;
  float max_tilt = 30.f;          // forward lean at full flight speed, degrees
  std::string fly_control{vocab::controls::kFly};
  Ref<SceneObject> fly_button;  // flight is available while this is active; unset: never
  Ref<SceneObject> thruster;    // optional: shown while flying
  // Optional: the player's input counts only while they can reach this control (the stick), so a
  // panel over the HUD also stops keys and pads from walking the hero behind it.
  Ref<SceneObject> input_gate;

  // State; internal, so the driver can read it and files cannot set it.
  float yaw = 0.f;    // degrees about world up; 0 looks along +z, positive turns left
  float pitch = 0.f;  // degrees, positive looks up
  Vec3 velocity{0.f};
  bool flying = false;

  // The aim: where the camera looks and the laser's ray goes.
  Vec3 aim_direction() const;
  bool flight_available() const { return fly_button.valid() && fly_button->active_in_scene(); }
  bool grounded() const;

  void on_start() override;
  void on_update() override;

  static void describe(TypeBuilder<HeroController>& t);

 private:
  // Someone else placed the hero (the mission start, the driver): take its pose as the new aim.
  void adopt_pose_if_moved();
  void write_pose(Vec3 position, float dt);

  Ref<Animator> animator_;
  Vec2 look_rate_{0.f};
  float body_yaw_ = 0.f;
  Vec3 written_position_{0.f};
  Quat written_rotation_{1.f, 0.f, 0.f, 0.f};
  bool pose_written_ = false;
};

namespace content {
// Wraps degrees into [-180, 180).
float wrap_degrees(float degrees);
// The share of a gap closed in `dt` by exponential smoothing at `sharpness` per second.
float smoothing_factor(float sharpness, float dt);
}  // namespace content

}  // namespace lw
