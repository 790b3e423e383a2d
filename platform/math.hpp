#pragma once
// Math types of the engine: glm in 32-bit floats. The world is right-handed, y up; an object's
// forward axis is its local +z, as in the scene files.

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

namespace lw {
using Vec2 = glm::vec2;
using Vec3 = glm::vec3;
using Vec4 = glm::vec4;
using Quat = glm::quat;
using Mat4 = glm::mat4;

inline constexpr Vec3 kWorldUp{0.f, 1.f, 0.f};
inline constexpr Vec3 kLocalForward{0.f, 0.f, 1.f};

// Rotation of `degrees` about a world-space axis (positive: counter-clockwise looking down the axis).
inline Quat axis_angle(Vec3 axis, float degrees) { return glm::angleAxis(glm::radians(degrees), glm::normalize(axis)); }
// Quaternion from Euler angles in degrees, applied z, then x, then y (yaw last), as editors show them.
Quat euler_degrees(Vec3 degrees);
// A rotation whose forward axis points along `dir`, keeping `up` as close to up as it can.
Quat look_rotation(Vec3 dir, Vec3 up = kWorldUp);
}  // namespace lw
