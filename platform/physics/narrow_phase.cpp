#include "platform/physics/narrow_phase.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace lw::physics::detail {
namespace {

using glm::dvec3;

constexpr double kInf = std::numeric_limits<double>::infinity();

// Line entry into a sphere, t may be negative. `m` is the line origin relative to the centre.
// Solving about the point of closest approach keeps the result exact to a few ulps of the
// distance even when the origin is kilometres away (|m|^2 - r^2 would cancel badly).
bool line_enter_sphere(const dvec3& m, const dvec3& d, double r, double& t) {
  const double tc = -glm::dot(m, d);
  const dvec3 p = m + tc * d;
  const double h2 = r * r - glm::dot(p, p);
  if (!(h2 >= 0.0)) return false;
  t = tc - std::sqrt(h2);
  return true;
}

bool ray_sphere(const WorldShape& s, const dvec3& o, const dvec3& d, ShapeRayHit& out) {
  if (!(s.radius > 0.0)) return false;
  const dvec3 m = o - s.center;
  double t = 0.0;
  if (!line_enter_sphere(m, d, s.radius, t) || t < 0.0) return false;
  out.t = t;
  out.normal = glm::normalize(m + t * d);
  return true;
}

bool ray_box(const WorldShape& s, const dvec3& o, const dvec3& dir, ShapeRayHit& out) {
  const dvec3 rel = o - s.center;
  double t_near = -kInf;
  double t_far = kInf;
  int entry_axis = -1;
  double entry_sign = 0.0;
  for (int i = 0; i < 3; ++i) {
    const double oi = glm::dot(s.axes[i], rel);
    const double di = glm::dot(s.axes[i], dir);
    const double h = s.half[i];
    if (di == 0.0) {
      // Parallel to this slab: the division below would give inf or NaN.
      if (oi < -h || oi > h) return false;
      continue;
    }
    double t1 = (-h - oi) / di;
    double t2 = (h - oi) / di;
    if (t1 > t2) std::swap(t1, t2);
    if (t1 > t_near) {
      t_near = t1;
      entry_axis = i;
      entry_sign = di > 0.0 ? -1.0 : 1.0;
    }
    t_far = std::min(t_far, t2);
  }
  // No constraining slab means the line runs inside the box: the origin is in it.
  if (entry_axis < 0 || t_near > t_far || t_near < 0.0) return false;
  out.t = t_near;
  out.normal = entry_sign * s.axes[entry_axis];
  return true;
}

bool ray_capsule(const WorldShape& s, const dvec3& o, const dvec3& d, ShapeRayHit& out) {
  const double r = s.radius;
  if (!(r > 0.0)) return false;
  const dvec3& u = s.axis;
  const double hs = s.half_segment;
  const dvec3 m = o - s.center;
  const double md = glm::dot(m, u);
  const double dd = glm::dot(d, u);

  // The capsule lies inside the infinite cylinder around its axis, so its entry is the
  // cylinder's entry when that lands beside the segment, or else the entry of a cap sphere.
  double best = kInf;
  double core = 0.0;
  const dvec3 mp = m - md * u;
  const dvec3 dp = d - dd * u;
  const double a = glm::dot(dp, dp);
  if (a > 1e-18) {
    const double tc = -glm::dot(mp, dp) / a;
    const dvec3 p = mp + tc * dp;
    const double h2 = r * r - glm::dot(p, p);
    if (h2 >= 0.0) {
      const double t = tc - std::sqrt(h2 / a);
      const double z = md + t * dd;
      if (std::abs(z) <= hs) {
        best = t;
        core = z;
      }
    }
  }
  for (const double side : {-1.0, 1.0}) {
    double t = 0.0;
    if (line_enter_sphere(m - side * hs * u, d, r, t) && t < best) {
      best = t;
      core = side * hs;
    }
  }
  if (best == kInf || best < 0.0) return false;
  out.t = best;
  out.normal = glm::normalize(m + best * d - core * u);
  return true;
}

// ---- GJK on cores: is the distance between two convex cores at most R? ----

dvec3 core_support(const WorldShape& s, const dvec3& d) {
  switch (s.kind) {
    case ShapeKind::sphere:
      return s.center;
    case ShapeKind::capsule:
      return s.center + (glm::dot(d, s.axis) >= 0.0 ? s.half_segment : -s.half_segment) * s.axis;
    case ShapeKind::box:
      break;
  }
  dvec3 p = s.center;
  for (int i = 0; i < 3; ++i) p += (glm::dot(d, s.axes[i]) >= 0.0 ? s.half[i] : -s.half[i]) * s.axes[i];
  return p;
}

// Convex hull of one or two shapes' cores, each displaced by `shift`.
struct CoreHull {
  const WorldShape* shape[2] = {nullptr, nullptr};
  dvec3 shift[2] = {dvec3(0.0), dvec3(0.0)};
  int count = 0;

  dvec3 support(const dvec3& d) const {
    dvec3 best = core_support(*shape[0], d) + shift[0];
    if (count > 1) {
      const dvec3 other = core_support(*shape[1], d) + shift[1];
      if (glm::dot(other, d) > glm::dot(best, d)) best = other;
    }
    return best;
  }
};

struct Simplex {
  dvec3 p[4];
  int n = 0;
};

dvec3 closest_on_segment(Simplex& s) {
  const dvec3 a = s.p[0];
  const dvec3 ab = s.p[1] - a;
  const double len2 = glm::dot(ab, ab);
  const double t = len2 > 0.0 ? -glm::dot(a, ab) / len2 : 0.0;
  if (t <= 0.0) {
    s.n = 1;
    return a;
  }
  if (t >= 1.0) {
    s.p[0] = s.p[1];
    s.n = 1;
    return s.p[0];
  }
  return a + t * ab;
}

// Point of triangle s.p[0..2] closest to the origin, by Voronoi regions; reduces the simplex to
// the feature holding it.
dvec3 closest_on_triangle(Simplex& s) {
  const dvec3 a = s.p[0], b = s.p[1], c = s.p[2];
  const dvec3 ab = b - a, ac = c - a;
  const double d1 = -glm::dot(ab, a), d2 = -glm::dot(ac, a);
  if (d1 <= 0.0 && d2 <= 0.0) {
    s.n = 1;
    return a;
  }
  const double d3 = -glm::dot(ab, b), d4 = -glm::dot(ac, b);
  if (d3 >= 0.0 && d4 <= d3) {
    s.p[0] = b;
    s.n = 1;
    return b;
  }
  const double vc = d1 * d4 - d3 * d2;
  if (vc <= 0.0 && d1 >= 0.0 && d3 <= 0.0) {
    s.n = 2;
    return a + (d1 / (d1 - d3)) * ab;
  }
  const double d5 = -glm::dot(ab, c), d6 = -glm::dot(ac, c);
  if (d6 >= 0.0 && d5 <= d6) {
    s.p[0] = c;
    s.n = 1;
    return c;
  }
  const double vb = d5 * d2 - d1 * d6;
  if (vb <= 0.0 && d2 >= 0.0 && d6 <= 0.0) {
    s.p[1] = c;
    s.n = 2;
    return a + (d2 / (d2 - d6)) * ac;
  }
  const double va = d3 * d6 - d5 * d4;
  if (va <= 0.0 && (d4 - d3) >= 0.0 && (d5 - d6) >= 0.0) {
    s.p[0] = b;
    s.p[1] = c;
    s.n = 2;
    return b + ((d4 - d3) / ((d4 - d3) + (d5 - d6))) * (c - b);
  }
  const double sum = va + vb + vc;
  if (!(sum > 0.0)) {
    // Collinear points: the closest point lies on one of the edges.
    dvec3 best{0.0};
    double best_d2 = kInf;
    Simplex best_s;
    const int edges[3][2] = {{0, 1}, {0, 2}, {1, 2}};
    for (const auto& e : edges) {
      Simplex t;
      t.p[0] = s.p[e[0]];
      t.p[1] = s.p[e[1]];
      t.n = 2;
      const dvec3 q = closest_on_segment(t);
      if (glm::dot(q, q) < best_d2) {
        best_d2 = glm::dot(q, q);
        best = q;
        best_s = t;
      }
    }
    s = best_s;
    return best;
  }
  return a + (vb / sum) * ab + (vc / sum) * ac;
}

// Point of tetrahedron s.p[0..3] closest to the origin; `inside` when it contains the origin.
dvec3 closest_on_tetrahedron(Simplex& s, bool& inside) {
  const int faces[4][4] = {{0, 1, 2, 3}, {0, 1, 3, 2}, {0, 2, 3, 1}, {1, 2, 3, 0}};
  inside = true;
  double best_d2 = kInf;
  dvec3 best{0.0};
  Simplex best_s;
  for (const auto& f : faces) {
    const dvec3 a = s.p[f[0]], b = s.p[f[1]], c = s.p[f[2]], d = s.p[f[3]];
    const dvec3 n = glm::cross(b - a, c - a);
    const double side_origin = -glm::dot(a, n);
    const double side_other = glm::dot(d - a, n);
    // A flat tetrahedron (side_other == 0) proves nothing: test its faces instead.
    const bool outside = side_other == 0.0 ? true : side_origin * side_other < 0.0;
    if (!outside) continue;
    inside = false;
    Simplex t;
    t.p[0] = a;
    t.p[1] = b;
    t.p[2] = c;
    t.n = 3;
    const dvec3 q = closest_on_triangle(t);
    if (glm::dot(q, q) < best_d2) {
      best_d2 = glm::dot(q, q);
      best = q;
      best_s = t;
    }
  }
  if (inside) return dvec3(0.0);
  s = best_s;
  return best;
}

// Touching within this distance counts as overlap; far below any size the game uses.
constexpr double kTouch = 1e-9;

bool cores_within(const CoreHull& a, const CoreHull& b, double reach) {
  const double reach2 = (reach + kTouch) * (reach + kTouch);
  dvec3 v = a.support(dvec3(1.0, 0.0, 0.0)) - b.support(dvec3(-1.0, 0.0, 0.0));
  Simplex s;
  s.p[0] = v;
  s.n = 1;
  double lower = 0.0;  // best lower bound on the distance seen so far
  for (int iter = 0; iter < 64; ++iter) {
    const double vv = glm::dot(v, v);
    if (vv <= reach2) return true;
    const dvec3 w = a.support(-v) - b.support(v);
    const double vw = glm::dot(v, w);
    if (vw > 0.0) {
      // Every point x of the difference has dot(x, v) >= vw, so the distance is >= vw / |v|.
      lower = std::max(lower, vw / std::sqrt(vv));
      if (lower > reach + kTouch) return false;
    }
    if (vv - vw <= 1e-12 * vv) return false;  // converged, and |v| is beyond reach
    s.p[s.n++] = w;
    bool inside = false;
    switch (s.n) {
      case 2:
        v = closest_on_segment(s);
        break;
      case 3:
        v = closest_on_triangle(s);
        break;
      default:
        v = closest_on_tetrahedron(s, inside);
        break;
    }
    if (inside) return true;
  }
  // Out of iterations (degenerate input): answer from the lower bound so that a real overlap is
  // never dropped.
  return lower <= reach + kTouch;
}

// Squared distance from p to a box (0 inside).
double box_distance2(const WorldShape& box, const dvec3& p) {
  const dvec3 rel = p - box.center;
  double d2 = 0.0;
  for (int i = 0; i < 3; ++i) {
    const double excess = std::abs(glm::dot(rel, box.axes[i])) - box.half[i];
    if (excess > 0.0) d2 += excess * excess;
  }
  return d2;
}

double segment_distance2(const WorldShape& capsule, const dvec3& p) {
  const dvec3 rel = p - capsule.center;
  const double z = std::clamp(glm::dot(rel, capsule.axis), -capsule.half_segment, capsule.half_segment);
  const dvec3 d = rel - z * capsule.axis;
  return glm::dot(d, d);
}

bool separated_along(const CoreHull& a, const CoreHull& b, const dvec3& u, double reach) {
  const double a_max = glm::dot(a.support(u), u), a_min = glm::dot(a.support(-u), u);
  const double b_max = glm::dot(b.support(u), u), b_min = glm::dot(b.support(-u), u);
  const double gap = std::max(a_min - b_max, b_min - a_max);
  return gap > reach + kTouch;
}

// Separating-axis checks on the face normals of any box involved. Beside a box trigger (the
// usual case) one of them settles the question for the price of a few supports, before GJK.
bool separated_on_box_axes(const CoreHull& a, const CoreHull& b, double reach) {
  for (const CoreHull* h : {&a, &b}) {
    const WorldShape& s = *h->shape[0];
    if (s.kind != ShapeKind::box) continue;
    for (int i = 0; i < 3; ++i) {
      if (separated_along(a, b, s.axes[i], reach)) return true;
    }
  }
  return false;
}

bool hulls_within(const CoreHull& a, const CoreHull& b, double reach) {
  if (separated_on_box_axes(a, b, reach)) return false;
  return cores_within(a, b, reach);
}

}  // namespace

WorldShape make_world_shape(const ShapeDef& shape, const Pose& pose) {
  WorldShape w;
  make_world_shape(shape, pose, w);
  return w;
}

bool ray_cast(const WorldShape& s, const dvec3& origin, const dvec3& dir, ShapeRayHit& out) {
  switch (s.kind) {
    case ShapeKind::sphere:
      return ray_sphere(s, origin, dir, out);
    case ShapeKind::box:
      return ray_box(s, origin, dir, out);
    case ShapeKind::capsule:
      return ray_capsule(s, origin, dir, out);
  }
  return false;
}

bool overlap(const WorldShape& a, const WorldShape& b) {
  const double reach = a.radius + b.radius;
  const double reach2 = (reach + kTouch) * (reach + kTouch);
  // Closed forms for the pairs a hero and a ring usually make.
  const WorldShape& first = a.kind <= b.kind ? a : b;  // sphere < box < capsule
  const WorldShape& second = a.kind <= b.kind ? b : a;
  if (first.kind == ShapeKind::sphere) {
    switch (second.kind) {
      case ShapeKind::sphere: {
        const dvec3 d = first.center - second.center;
        return glm::dot(d, d) <= reach2;
      }
      case ShapeKind::box:
        return box_distance2(second, first.center) <= reach2;
      case ShapeKind::capsule:
        return segment_distance2(second, first.center) <= reach2;
    }
  }
  if (first.kind == ShapeKind::box && second.kind == ShapeKind::capsule) {
    const dvec3 tip = second.half_segment * second.axis;
    if (box_distance2(first, second.center + tip) <= reach2 || box_distance2(first, second.center - tip) <= reach2) {
      return true;
    }
  }
  CoreHull ha;
  ha.shape[0] = &a;
  ha.count = 1;
  CoreHull hb;
  hb.shape[0] = &b;
  hb.count = 1;
  return hulls_within(ha, hb, reach);
}

bool swept_overlap(const WorldShape& a0, const WorldShape& a1, const WorldShape& b0, const WorldShape& b1) {
  // Work in the frame that follows b's translation: a's end pose and b's end pose both move
  // back by b's displacement, which leaves b still for pure translations.
  const dvec3 back = b0.center - b1.center;
  CoreHull ha;
  ha.shape[0] = &a0;
  ha.shape[1] = &a1;
  ha.shift[1] = back;
  ha.count = 2;
  CoreHull hb;
  hb.shape[0] = &b0;
  hb.shape[1] = &b1;
  hb.shift[1] = back;
  hb.count = 2;
  const double reach = std::max(a0.radius, a1.radius) + std::max(b0.radius, b1.radius);
  if (!hulls_within(ha, hb, reach)) return false;
  if (back == dvec3(0.0)) return true;
  // Both move. For turning shapes the hulls above are a model, not a motion, and could meet
  // outside the space the two actually swept; demanding that the world-space hulls meet too
  // keeps the answer inside the swept bounds the broad phase works with.
  ha.shift[1] = dvec3(0.0);
  hb.shift[1] = dvec3(0.0);
  return hulls_within(ha, hb, reach);
}

}  // namespace lw::physics::detail
