#include "app/render/hero_figure.hpp"

#include <algorithm>
#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

namespace lw {
namespace {

constexpr glm::vec4 helmet_colour{0.93f, 0.94f, 0.96f, 1.0f};
constexpr glm::vec4 visor_colour{1.0f, 0.62f, 0.12f, 1.0f};
constexpr glm::vec4 metal_colour{0.62f, 0.65f, 0.7f, 1.0f};
constexpr glm::vec4 dark_colour{0.12f, 0.13f, 0.16f, 1.0f};
constexpr glm::vec4 lamp_colour{0.35f, 0.95f, 1.0f, 1.0f};
constexpr glm::vec4 ghost_colour{0.55f, 0.85f, 1.0f, 1.0f};

constexpr float hip_height = 0.86f, hip_apart = 0.13f, leg_length = 0.78f, leg_radius = 0.11f;
constexpr float shoulder_height = 1.43f, shoulder_apart = 0.33f, arm_length = 0.56f, arm_radius = 0.085f;

// Which way a limb points from its joint, as a unit vector: straight down swung forwards (+)
// or back by pitch about the x axis, then out to its side (+x for side 1) by spread, whether
// it hangs down or is raised.
glm::vec3 limb_direction(float pitch_degrees, float spread_degrees, float side) {
  const float p = glm::radians(pitch_degrees), s = glm::radians(spread_degrees);
  return {side * std::sin(s) * std::abs(std::cos(p)), -std::cos(p) * std::cos(s), std::sin(p)};
}

struct Limbs {
  float left_arm = 0, right_arm = 0, left_leg = 0, right_leg = 0;  // pitch, degrees
  float arm_spread = 8.0f, leg_spread = 3.0f;
};

Limbs limbs_for(const HeroPoseInput& pose) {
  Limbs l;
  if (pose.dancing) {
    const float wave = std::sin(pose.dance_time * 7.0f);
    l.left_arm = 150.0f + 25.0f * wave;
    l.right_arm = 150.0f - 25.0f * wave;
    l.arm_spread = 30.0f;
    l.left_leg = 12.0f * wave;
    l.right_leg = -12.0f * wave;
    l.leg_spread = 8.0f;
    return l;
  }
  if (pose.flying) {
    // Streamlined: arms back along the body, legs trailing.
    l.left_arm = l.right_arm = -35.0f;
    l.arm_spread = 18.0f;
    const float kick = 6.0f * std::sin(pose.time * 4.0f);
    l.left_leg = -22.0f + kick;
    l.right_leg = -22.0f - kick;
    l.leg_spread = 6.0f;
  } else if (pose.walking) {
    const float swing = 32.0f * std::sin(pose.time * 9.0f);
    l.left_leg = swing;
    l.right_leg = -swing;
    l.left_arm = -0.8f * swing;
    l.right_arm = 0.8f * swing;
  } else {
    const float breathe = 2.0f * std::sin(pose.time * 2.5f);
    l.left_arm = l.right_arm = breathe;
  }
  // Firing points the right arm straight ahead, whatever the legs do.
  if (pose.firing) {
    l.right_arm = 90.0f;
    l.arm_spread = pose.flying ? l.arm_spread : 4.0f;
  }
  return l;
}

// A unit primitive stretched from a to b (capsule or cylinder along y).
glm::mat4 segment(glm::vec3 a, glm::vec3 b, float radius, float radius_scale) {
  const glm::vec3 d = b - a;
  const float len = glm::length(d);
  const glm::vec3 y = len > 1e-5f ? d / len : glm::vec3(0, 1, 0);
  const glm::vec3 helper = std::abs(y.z) < 0.9f ? glm::vec3(0, 0, 1) : glm::vec3(1, 0, 0);
  const glm::vec3 x = glm::normalize(glm::cross(y, helper));
  const glm::vec3 z = glm::cross(x, y);
  glm::mat4 m(1.0f);
  m[0] = glm::vec4(x * (radius * radius_scale), 0.0f);
  m[1] = glm::vec4(y * len, 0.0f);
  m[2] = glm::vec4(z * (radius * radius_scale), 0.0f);
  m[3] = glm::vec4(0.5f * (a + b), 1.0f);
  return m;
}

glm::mat4 box_at(glm::vec3 centre, glm::vec3 size) {
  return glm::scale(glm::translate(glm::mat4(1.0f), centre), size);
}

void add(Frame3D& out, const glm::mat4& body, Shape shape, const glm::mat4& local, glm::vec4 colour,
         float emissive = 0.0f, std::uint32_t flags = 0) {
  Instance in;
  in.shape = shape;
  in.world = body * local;
  in.colour = colour;
  in.emissive = emissive;
  in.flags = flags;
  out.instances.push_back(in);
}

void add_limb(Frame3D& out, const glm::mat4& body, glm::vec3 joint, glm::vec3 direction, float length,
              float radius, glm::vec4 colour, glm::vec4 end_colour) {
  const glm::vec3 end = joint + direction * length;
  add(out, body, Shape::capsule, segment(joint, end, radius, 4.0f), colour);
  // A glove or boot at the tip.
  add(out, body, Shape::sphere, box_at(end, glm::vec3(2.4f * radius)), end_colour);
}

}  // namespace

glm::vec3 hero_right_hand(const HeroPoseInput& pose) {
  const Limbs l = limbs_for(pose);
  const glm::vec3 shoulder{-shoulder_apart, shoulder_height, 0.0f};
  return shoulder + limb_direction(l.right_arm, l.arm_spread, -1.0f) * arm_length;
}

void add_hero_figure(const glm::mat4& body, const HeroPoseInput& pose, glm::vec4 suit, Frame3D& out) {
  const Limbs l = limbs_for(pose);
  const glm::vec4 suit_dark{glm::vec3(suit) * 0.6f, 1.0f};

  // Torso, belt and the lamp on the chest: the front at a glance.
  add(out, body, Shape::capsule, glm::scale(glm::translate(glm::mat4(1.0f), {0, 1.17f, 0}), {0.56f * 2.0f, 0.78f, 0.34f * 2.0f}),
      suit, 0.0f, instance_blob_shadow);
  add(out, body, Shape::box, box_at({0, 0.9f, 0}, {0.5f, 0.09f, 0.32f}), dark_colour);
  add(out, body, Shape::box, box_at({0, 1.3f, 0.165f}, {0.16f, 0.1f, 0.04f}), lamp_colour, 0.9f);

  // Helmet and visor.
  add(out, body, Shape::sphere, box_at({0, 1.66f, 0}, glm::vec3(0.4f)), helmet_colour);
  add(out, body, Shape::box, box_at({0, 1.68f, 0.15f}, {0.3f, 0.13f, 0.12f}), visor_colour, 0.55f);
  add(out, body, Shape::cylinder, segment({0.19f, 1.7f, -0.02f}, {0.25f, 1.86f, -0.06f}, 0.02f, 2.0f), dark_colour);

  // Jetpack tanks and nozzles on the back, either side of the pack's frame.
  for (float side : {-1.0f, 1.0f}) {
    const glm::vec3 top{side * 0.27f, 1.6f, -0.4f}, bottom{side * 0.27f, 0.84f, -0.4f};
    add(out, body, Shape::capsule, segment(top, bottom, 0.13f, 4.0f), metal_colour);
    add(out, body, Shape::cone, glm::scale(glm::translate(glm::mat4(1.0f), bottom - glm::vec3(0, 0.1f, 0)), {0.18f, 0.16f, 0.18f}),
        dark_colour);
  }

  // Legs and arms.
  for (float side : {1.0f, -1.0f}) {
    const bool left = side > 0.0f;  // the hero's left is +x: it faces +z
    add_limb(out, body, {side * hip_apart, hip_height, 0.0f},
             limb_direction(left ? l.left_leg : l.right_leg, l.leg_spread, side), leg_length, leg_radius, suit_dark,
             dark_colour);
    add_limb(out, body, {side * shoulder_apart, shoulder_height, 0.0f},
             limb_direction(left ? l.left_arm : l.right_arm, l.arm_spread, side), arm_length, arm_radius, suit,
             helmet_colour);
  }
}

}  // namespace lw

namespace lw {

void add_ghost_figure(const glm::mat4& body, const HeroPoseInput& pose, float alpha, Frame3D& out) {
  const std::size_t first = out.instances.size();
  add_hero_figure(body, pose, ghost_colour, out);
  // Built like the hero, then moved to the see-through list in one pale tint: a ghost is told
  // from the hero by its look, not by its shape.
  const float a = std::isfinite(alpha) ? std::clamp(alpha, 0.0f, 1.0f) : 0.0f;
  for (std::size_t i = first; i < out.instances.size(); ++i) {
    Instance in = out.instances[i];
    const float light = 0.3f * (in.colour.r + in.colour.g + in.colour.b);
    // Light parts (helmet, lamp) stay a little lighter, so the figure keeps its front.
    const glm::vec3 tint = glm::mix(glm::vec3(ghost_colour), glm::vec3(1.0f), std::min(light, 0.6f) * 0.5f);
    in.colour = {tint, a};
    in.emissive = std::max(in.emissive, 0.45f);
    in.flags = (in.flags & ~instance_blob_shadow) | instance_ghost;
    if (a > 0.0f) out.translucent.push_back(in);
  }
  out.instances.resize(first);
}

}  // namespace lw
