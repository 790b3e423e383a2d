#pragma once
// The hero as the player sees it: a pilot in a flight suit with a helmet, a glowing visor on
// the front, a chest lamp, twin jetpack tanks on the back, arms and legs, posed for standing,
// walking, flying, firing and dancing. Built from the renderer's unit primitives, in the hero's
// own axes (feet at the origin, +z the front, +y up, 1.8 m tall). Pure: it only appends
// instances to a frame.

#include "app/render/draw_list.hpp"

namespace lw {

struct HeroPoseInput {
  bool walking = false;
  bool flying = false;
  bool firing = false;
  bool dancing = false;
  float time = 0.0f;        // seconds, for the walk cycle, hover and breathing
  float dance_time = 0.0f;  // seconds since the dance began
};

// The right hand's tip in the hero's axes for this pose: where the laser leaves the suit.
glm::vec3 hero_right_hand(const HeroPoseInput& pose);

// Appends the posed figure. `body` places the hero's feet frame in the world; `suit` colours
// the suit, the rest has fixed colours so the silhouette reads on any level.
void add_hero_figure(const glm::mat4& body, const HeroPoseInput& pose, glm::vec4 suit, Frame3D& out);

// The same figure as a ghost: one pale tint, `alpha` (0 to 1) of cover, into out.translucent.
void add_ghost_figure(const glm::mat4& body, const HeroPoseInput& pose, float alpha, Frame3D& out);

}  // namespace lw
