#pragma once
// Internal to platform/physics: world-space shapes and the exact tests on them (ray against one
// shape, overlap of two shapes or of two swept shapes). No ids, no broad phase, no allocation.
//
// Everything here runs in double. A 2 km ray meeting a face at a shallow angle magnifies the
// float rounding of its local origin well past a millimetre; the broad phase stays in float and
// is made conservative instead.

#include <algorithm>
#include <cstdint>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "platform/physics/world.hpp"

namespace lw::physics::detail {

// A shape placed in the world. Spheres and capsules are a core (point or segment) grown by
// `radius`; boxes have radius 0 and their core is the box itself.
struct WorldShape {
  ShapeKind kind = ShapeKind::box;
  glm::dvec3 center{0.0};
  glm::dmat3 axes{1.0};       // box: columns are the box axes
  glm::dvec3 half{0.0};       // box half extents
  glm::dvec3 axis{0.0, 1.0, 0.0};  // capsule axis, unit
  double half_segment = 0.0;  // capsule: half the distance between the cap centres
  double radius = 0.0;
  glm::dvec3 offset{0.0};  // center minus the pose position: a pure translation keeps it
};

// Applies the pose (translation, rotation, scale magnitudes) to the local shape. The pose must
// already be checked: finite, non-zero rotation.
WorldShape make_world_shape(const ShapeDef& shape, const Pose& pose);
// The same, written over `w`: a moving proxy's shape is remade where it is kept. Inline, so its
// box is made from the values still in registers (read back from memory at once, the wide
// reads of narrow stores stalled).
[[gnu::always_inline]] inline void make_world_shape(const ShapeDef& shape, const Pose& pose, WorldShape& w) {
  const glm::dquat q = glm::normalize(glm::dquat(pose.rotation.w, pose.rotation.x, pose.rotation.y, pose.rotation.z));
  const glm::dmat3 r = glm::mat3_cast(q);
  const glm::dvec3 scale(pose.scale);
  const glm::dvec3 mag = glm::abs(scale);
  // Every field is written, the ones this kind does not use with their defaults, so a shape
  // made in place of another is the same as one made fresh.
  w.kind = shape.kind;
  w.offset = r * (scale * glm::dvec3(shape.center));
  w.center = glm::dvec3(pose.position) + w.offset;
  w.axes = r;
  w.half = glm::dvec3(0.0);
  w.axis = glm::dvec3(0.0, 1.0, 0.0);
  w.half_segment = 0.0;
  w.radius = 0.0;
  switch (shape.kind) {
    case ShapeKind::sphere:
      w.radius = double(shape.radius) * std::max({mag.x, mag.y, mag.z});
      break;
    case ShapeKind::box:
      w.half = 0.5 * mag * glm::dvec3(shape.size);
      break;
    case ShapeKind::capsule: {
      const int a = shape.axis;
      w.radius = double(shape.radius) * std::max(mag[(a + 1) % 3], mag[(a + 2) % 3]);
      const double height = double(shape.height) * mag[a];
      w.half_segment = std::max(0.0, 0.5 * height - w.radius);
      w.axis = r[a];
      break;
    }
  }
}

// The same shape moved to `position`, for a pose that differs from the one `s` was made from
// only in position: bit for bit what make_world_shape would give.
inline void translate_world_shape(WorldShape& s, const glm::vec3& position) { s.center = glm::dvec3(position) + s.offset; }

struct Bounds {
  glm::dvec3 lo{0.0};
  glm::dvec3 hi{0.0};
};
// Inline: a mover's box is made from its shape every move, next to the code that uses it.
inline Bounds bounds_of(const WorldShape& s) {
  glm::dvec3 e{0.0};
  switch (s.kind) {
    case ShapeKind::sphere:
      e = glm::dvec3(s.radius);
      break;
    case ShapeKind::capsule:
      e = glm::abs(s.axis) * s.half_segment + s.radius;
      break;
    case ShapeKind::box:
      for (int i = 0; i < 3; ++i) e += glm::abs(s.axes[i]) * s.half[i];
      break;
  }
  return {s.center - e, s.center + e};
}

struct ShapeRayHit {
  double t = 0.0;
  glm::dvec3 normal{0.0};
};

// Entry of the ray origin + t * dir (dir unit) into the shape, t >= 0. Misses when the line
// enters the shape behind the origin, which covers origins inside the shape.
bool ray_cast(const WorldShape& s, const glm::dvec3& origin, const glm::dvec3& dir, ShapeRayHit& out);

// True when the closed shapes share a point (touching counts).
bool overlap(const WorldShape& a, const WorldShape& b);

// True when a shape moving in a straight line from a0 to a1 meets one moving from b0 to b1 at
// the same moment, approximated from above by the convex hulls of each start and end pose in
// the frame that moves with b: exact for translations, conservative when a shape also turns.
bool swept_overlap(const WorldShape& a0, const WorldShape& a1, const WorldShape& b0, const WorldShape& b1);

}  // namespace lw::physics::detail
