#pragma once
// Looks and cameras as data: what the renderer draws for an object (a primitive with a size,
// colour and material hints) and where it looks from. No drawing here.

#include <string>

#include "platform/component.hpp"
#include "platform/math.hpp"

namespace lw {

class Look : public Component {
  LW_COMPONENT(Look)
 public:
  // "box", "sphere", "cylinder", "capsule", "torus", "cone", "plane"
  std::string shape = "box";
  Vec3 size{1.f, 1.f, 1.f};  // in the object's local axes, before the object's scale
  Vec3 offset{0.f, 0.f, 0.f};
  Vec4 color{0.8f, 0.8f, 0.8f, 1.f};
  float emissive = 0.f;   // 0 lit normally .. 1 glows
  bool shadow = false;    // a blob shadow on the ground below
  std::string material;   // free hint for the renderer: "metal", "wreck", "glass", "beam", "particles", ...
};

// How far a camera sees when its scene gives no other distance.
inline constexpr float kDefaultFarPlane = 1500.f;

class Camera : public Component {
  LW_COMPONENT(Camera)
 public:
  float fov = 60.f;  // vertical, degrees
  float near_plane = 0.1f;
  float far_plane = kDefaultFarPlane;
};

}  // namespace lw
