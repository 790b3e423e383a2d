#pragma once
// A slow, independent ray reference for the physics tests: every proxy tested in double, no
// broad phase, no code shared with the library. Capsules are found by root finding on the
// distance to their segment (convex along a line), not by the library's closed form.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/physics/world.hpp"

namespace lw::physics::testing {

struct D3 {
  double x = 0, y = 0, z = 0;
};
inline D3 operator+(D3 a, D3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline D3 operator-(D3 a, D3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline D3 operator*(double s, D3 a) { return {s * a.x, s * a.y, s * a.z}; }
inline double dot(D3 a, D3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline D3 to_d3(const glm::vec3& v) { return {v.x, v.y, v.z}; }
inline double at(D3 v, int i) { return i == 0 ? v.x : (i == 1 ? v.y : v.z); }

struct RefShape {
  ShapeKind kind = ShapeKind::box;
  D3 center;
  std::array<D3, 3> axes;  // world directions of the local axes
  D3 half;                 // box
  double radius = 0;
  double half_segment = 0;  // capsule, along axes[axis]
  int axis = 1;
  uint32_t layer = 0;
  bool trigger = false;
  bool enabled = true;
};

// Rotation matrix columns of a quaternion, normalised in double.
inline std::array<D3, 3> rotation_columns(const glm::quat& qf) {
  double w = qf.w, x = qf.x, y = qf.y, z = qf.z;
  const double n = std::sqrt(w * w + x * x + y * y + z * z);
  w /= n;
  x /= n;
  y /= n;
  z /= n;
  return {D3{1 - 2 * (y * y + z * z), 2 * (x * y + w * z), 2 * (x * z - w * y)},
          D3{2 * (x * y - w * z), 1 - 2 * (x * x + z * z), 2 * (y * z + w * x)},
          D3{2 * (x * z + w * y), 2 * (y * z - w * x), 1 - 2 * (x * x + y * y)}};
}

inline RefShape ref_shape(const ProxyDef& def) {
  RefShape s;
  s.kind = def.shape.kind;
  s.axes = rotation_columns(def.pose.rotation);
  const D3 scale = to_d3(def.pose.scale);
  const D3 mag{std::abs(scale.x), std::abs(scale.y), std::abs(scale.z)};
  const D3 local{scale.x * def.shape.center.x, scale.y * def.shape.center.y, scale.z * def.shape.center.z};
  s.center = to_d3(def.pose.position) + local.x * s.axes[0] + local.y * s.axes[1] + local.z * s.axes[2];
  s.layer = def.layer;
  s.trigger = def.trigger;
  s.enabled = def.enabled;
  switch (def.shape.kind) {
    case ShapeKind::sphere:
      s.radius = def.shape.radius * std::max({mag.x, mag.y, mag.z});
      break;
    case ShapeKind::box:
      s.half = {0.5 * def.shape.size.x * mag.x, 0.5 * def.shape.size.y * mag.y, 0.5 * def.shape.size.z * mag.z};
      break;
    case ShapeKind::capsule: {
      s.axis = def.shape.axis;
      const double c1 = at(mag, (s.axis + 1) % 3), c2 = at(mag, (s.axis + 2) % 3);
      s.radius = def.shape.radius * std::max(c1, c2);
      s.half_segment = std::max(0.0, 0.5 * def.shape.height * at(mag, s.axis) - s.radius);
      break;
    }
  }
  return s;
}

// Distance from p to the capsule's segment.
inline double segment_distance(const RefShape& s, D3 p) {
  const D3 u = s.axes[size_t(s.axis)];
  const double z = std::clamp(dot(p - s.center, u), -s.half_segment, s.half_segment);
  const D3 d = p - (s.center + z * u);
  return std::sqrt(dot(d, d));
}

// Entry t >= 0 of the ray into the shape; none when it starts inside (or on the surface) or
// enters behind.
inline std::optional<double> ref_ray(const RefShape& s, D3 o, D3 d) {
  switch (s.kind) {
    case ShapeKind::sphere: {
      if (s.radius <= 0) return std::nullopt;
      const D3 m = o - s.center;
      const double tc = -dot(m, d);
      const D3 p = m + tc * d;
      const double h2 = s.radius * s.radius - dot(p, p);
      if (h2 < 0) return std::nullopt;
      const double t = tc - std::sqrt(h2);
      if (t < 0) return std::nullopt;
      return t;
    }
    case ShapeKind::box: {
      double lo = -INFINITY, hi = INFINITY;
      bool constrained = false;
      for (int i = 0; i < 3; ++i) {
        const double oi = dot(o - s.center, s.axes[size_t(i)]);
        const double di = dot(d, s.axes[size_t(i)]);
        const double h = at(s.half, i);
        if (di == 0) {
          if (std::abs(oi) > h) return std::nullopt;
          continue;
        }
        const double a = (-h - oi) / di, b = (h - oi) / di;
        lo = std::max(lo, std::min(a, b));
        hi = std::min(hi, std::max(a, b));
        constrained = true;
      }
      if (!constrained || lo > hi || lo < 0) return std::nullopt;
      return lo;
    }
    case ShapeKind::capsule: {
      if (s.radius <= 0) return std::nullopt;
      // f(t) = distance(o + t d, segment) - r is convex; the entry is its first root.
      auto f = [&](double t) { return segment_distance(s, o + t * d) - s.radius; };
      if (f(0) <= 0) return std::nullopt;
      // Closest approach of the line to the segment: minimise f by golden-section search over
      // a bracket that surely holds it.
      const double reach = std::sqrt(dot(o - s.center, o - s.center)) + s.half_segment + s.radius;
      double a = -reach, b = reach;
      const double g = (std::sqrt(5.0) - 1) / 2;
      for (int i = 0; i < 200 && b - a > 1e-10; ++i) {
        const double c = b - g * (b - a), e = a + g * (b - a);
        if (f(c) < f(e)) {
          b = e;
        } else {
          a = c;
        }
      }
      const double t_min = 0.5 * (a + b);
      if (f(t_min) > 0 || t_min < 0) return std::nullopt;
      double lo = 0, hi = t_min;
      for (int i = 0; i < 200 && hi - lo > 1e-10; ++i) {
        const double mid = 0.5 * (lo + hi);
        (f(mid) > 0 ? lo : hi) = mid;
      }
      return hi;
    }
  }
  return std::nullopt;
}

inline double bounding_radius(const RefShape& s) {
  switch (s.kind) {
    case ShapeKind::sphere:
      return s.radius;
    case ShapeKind::box:
      return std::sqrt(dot(s.half, s.half));
    case ShapeKind::capsule:
      return s.half_segment + s.radius;
  }
  return INFINITY;
}

struct RefHit {
  size_t index = 0;  // into the shape list
  double t = 0;
};

// Closest hit over all shapes; equal distances go to the lower index.
inline std::optional<RefHit> ref_raycast(const std::vector<RefShape>& shapes, glm::vec3 origin, glm::vec3 dir,
                                         uint32_t mask, bool hit_triggers) {
  D3 d = to_d3(dir);
  const double len = std::sqrt(dot(d, d));
  if (!(len > 0) || !std::isfinite(len)) return std::nullopt;
  d = (1 / len) * d;
  const D3 o = to_d3(origin);
  std::optional<RefHit> best;
  for (size_t i = 0; i < shapes.size(); ++i) {
    const RefShape& s = shapes[i];
    if (!s.enabled || !(mask >> s.layer & 1u) || (s.trigger && !hit_triggers)) continue;
    // Bounding-sphere cull, generous by a nanometre: only to keep the reference quick.
    const double bound = bounding_radius(s) * (1 + 1e-9) + 1e-9;
    const D3 m = o - s.center;
    const double tc = -dot(m, d);
    const D3 p = m + tc * d;
    if (dot(p, p) > bound * bound || tc < -bound) continue;
    const std::optional<double> t = ref_ray(s, o, d);
    if (t && (!best || *t < best->t)) best = RefHit{i, *t};
  }
  return best;
}

}  // namespace lw::physics::testing
