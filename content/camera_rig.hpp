#pragma once
// CameraRig: the third-person camera. Sits behind and above the hero along the hero's aim,
// follows it smoothly, never goes below the ground, and looks exactly along the aim, so its
// forward axis is the ray the laser casts. Runs in the Runtime, so headless play aims the same.

#include "content/hero_controller.hpp"
#include "platform/runtime.hpp"

namespace lw {

class CameraRig : public Component {
  LW_COMPONENT(CameraRig)
  bool drives_own_pose() const override { return true; }
 public:
  Ref<HeroController> hero;
  float distance = 6.5f;        // behind the pivot, along the aim
  float height = 1.2f;          // above the aim line through the pivot
  float pivot_height = 1.6f;    // the pivot above the hero's feet
  float follow_sharpness = 10.f;  // 1/s
  float min_height = 0.6f;      // lowest camera height above the ground
  float ground_height = 0.f;
  float snap_distance = 40.f;   // farther than this from its place (a teleport), it jumps there

  // Where the rig wants the camera for the hero's current pose and aim.
  Vec3 desired_position() const;

  void on_start() override { follow(0.f); }
  void on_update() override { follow(runtime().delta_time()); }

  static void describe(TypeBuilder<CameraRig>& t);

 private:
  void follow(float dt);
  bool placed_ = false;
};

}  // namespace lw
