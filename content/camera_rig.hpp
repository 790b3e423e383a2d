#pragma once
// CameraRig: the third-person camera. Sits behind and above the hero along the hero's aim and
// looks exactly along the aim, so its forward axis is the ray the laser casts. Turning swings it
// round the hero at once (the hero stays in the middle of the view); only following the hero's
// movement lags a little. It never goes below the ground, and where something solid stands
// between the hero and its place it comes in along that line. Runs in the Runtime, so headless
// play aims the same.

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
  float follow_sharpness = 12.f;  // 1/s: how fast the point it circles catches up with the hero
  float min_height = 0.6f;      // lowest camera height above the ground
  float ground_height = 0.f;
  float snap_distance = 40.f;   // farther than this from its place (a teleport), it jumps there
  float wall_margin = 0.4f;     // kept between the camera and what it came in front of

  // Where the rig wants the camera for the hero's current pose and aim.
  Vec3 desired_position() const;

  void on_start() override { follow(0.f); }
  void on_update() override { follow(runtime().delta_time()); }

  static void describe(TypeBuilder<CameraRig>& t);

 private:
  void follow(float dt);
  // `desired` pulled in towards `pivot` where a collider stands between them.
  Vec3 clear_of_walls(Vec3 pivot, Vec3 desired) const;
  Vec3 pivot_{0.f};
  bool placed_ = false;
};

}  // namespace lw
