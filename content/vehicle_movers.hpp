#pragma once
// Enemy vehicles' movement: cars that drive a patrol route of waypoints, hovering craft that
// orbit and bob, and wrecks that drop to the ground once shown. Game time only, so a paused
// game stands still. Rotors turn by fanRouting, not here.

#include <vector>

#include "platform/runtime.hpp"

namespace lw {

class PatrolMover : public Component {
  LW_COMPONENT(PatrolMover)
  bool drives_own_pose() const override { return true; }
 public:
  std::vector<Vec3> waypoints;  // world positions
  float speed = 8.f;            // metres per second along the route
  float offset = 0.f;           // metres along the route at the start
  bool loop = true;             // closed route; otherwise back and forth
  float turn_sharpness = 6.f;   // 1/s: how fast the heading follows the road

  float travelled = 0.f;  // internal: metres along the route, from `offset`

  // The point `distance` metres along the route and the way the route runs there.
  struct RoutePoint {
    Vec3 position{0.f};
    Vec3 direction{0.f, 0.f, 1.f};
  };
  RoutePoint route_point(float distance) const { return route_point(distance, route_length()); }
  float route_length() const;

  void on_start() override;
  void on_update() override;
  static void describe(TypeBuilder<PatrolMover>& t);

 private:
  // The same, with the route's length already measured (once a frame), and with its segments'
  // lengths when those were kept too (null: measured again here).
  RoutePoint route_point(float distance, float length, const float* segments = nullptr) const;
  // The route's length; with `segments`, each segment's length too, in route order.
  float measure(float* segments) const;
  // Measures the route for this frame into `segments_` and returns its length.
  float measure_frame();
  void place(float dt, float length);
  std::vector<float> segments_;  // of the last measure_frame; sized once per route size
  // The heading along the last flat direction, kept while the direction stays the same to the
  // bit: the whole length of a straight road.
  bool heading_kept_ = false;
  Vec3 heading_for_{0.f};
  Quat heading_{1.f, 0.f, 0.f, 0.f};
};

class HoverMover : public Component {
  LW_COMPONENT(HoverMover)
  bool drives_own_pose() const override { return true; }
 public:
  float bob_height = 0.5f;    // metres up and down
  float bob_speed = 0.4f;     // cycles per second
  float orbit_radius = 0.f;   // metres around the start position; 0 hovers in place
  float orbit_speed = 20.f;   // degrees per second; negative turns the other way
  float phase = 0.f;          // degrees into both cycles at the start
  float bank = 12.f;          // degrees of roll into the turn

  float elapsed = 0.f;  // internal: game seconds since the start
  Vec3 home{0.f};       // internal: the centre of the orbit (the start position)

  void on_start() override;
  void on_update() override;
  static void describe(TypeBuilder<HoverMover>& t);

 private:
  void place();
  // The roll into the turn, kept while `bank` and the turning sense stay the same to the bit
  // (always, in play): no sine and cosine for it every frame.
  bool roll_kept_ = false;
  float roll_for_ = 0.f;  // the roll angle `roll_` was made for
  Quat roll_{1.f, 0.f, 0.f, 0.f};
};

class FallingWreck : public Component {
  LW_COMPONENT(FallingWreck)
  bool drives_own_pose() const override { return true; }
 public:
  float gravity = 16.f;
  float rest_height = 0.f;  // world height of the object's origin at rest
  float fall_speed = 0.f;   // internal

  void on_update() override;
  static void describe(TypeBuilder<FallingWreck>& t);
};

}  // namespace lw
