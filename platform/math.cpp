/*
 * Builds rotations as quaternions, from angles about the axes or from a facing direction.
 */
#include "platform/math.hpp"

#include <cmath>

namespace lw {
Quat euler_degrees(Vec3 d) {
  const Quat qy = axis_angle({0, 1, 0}, d.y);
  const Quat qx = axis_angle({1, 0, 0}, d.x);
  const Quat qz = axis_angle({0, 0, 1}, d.z);
  return qy * qx * qz;
}

Quat look_rotation(Vec3 dir, Vec3 up) {
  const float len = glm::length(dir);
  // Negated so that a NaN length also returns the identity.
  if (!(len > 1e-8f)) return Quat{1, 0, 0, 0};
  const Vec3 f = dir / len;
  Vec3 r = glm::cross(up, f);
  if (glm::length(r) < 1e-6f) r = glm::cross(Vec3{0, 0, 1}, f);  // looking straight up or down
  // Reached when, say, `up` and `dir` both lie along z.
  if (glm::length(r) < 1e-6f) r = Vec3{1, 0, 0};
  r = glm::normalize(r);
  // This order keeps the basis right-handed (z cross x = y), as quat_cast needs a pure rotation.
  const Vec3 u = glm::cross(f, r);
  glm::mat3 m;
  m[0] = r;
  m[1] = u;
  m[2] = f;
  return glm::normalize(glm::quat_cast(m));
}
}  // namespace lw
