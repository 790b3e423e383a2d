/*
 * Builds the triangle meshes for the unit shapes and packs them into one shared vertex and index
 * buffer. The append helpers take a mesh that may already hold geometry and number their new
 * vertices from its current end, so a shape can be put together from several pieces, such as a
 * tube and two discs. Triangles are wound counter-clockwise seen from outside, which back-face
 * culling relies on. make_shape chooses the resolution for a shape and detail level;
 * make_primitive_set runs it for each pair and records where each mesh's indices lie.
 */
#include "app/render/primitives.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace lw {
namespace {

constexpr float tau = 2.0f * std::numbers::pi_v<float>;

// Normals are scaled to unit length here, so callers may pass any non-zero direction, as the cone
// does with (1, 0.5). A zero vector would come out as NaN.
std::uint32_t add_vertex(Mesh& m, glm::vec3 p, glm::vec3 n) {
  m.vertices.push_back({p, glm::normalize(n)});
  return static_cast<std::uint32_t>(m.vertices.size() - 1);
}

void add_tri(Mesh& m, std::uint32_t a, std::uint32_t b, std::uint32_t c) {
  m.indices.insert(m.indices.end(), {a, b, c});
}

// A quad given counter-clockwise from outside.
void add_quad(Mesh& m, std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d) {
  add_tri(m, a, b, c);
  add_tri(m, a, c, d);
}

// A surface of revolution about y from a profile of (radius, y, normal-radial, normal-y) points
// running from bottom to top. The first and last points may have radius 0 (poles): those become
// fans, so no triangle degenerates to a line.
struct ProfilePoint {
  float r, y, nr, ny;
};

// Lays out one row of slices + 1 vertices per profile point, then joins neighbouring rows with
// bands of triangles. A pole is a whole row too, with its vertices on one point, so index
// arithmetic is the same for every row. Running the profile from top to bottom would turn the
// surface inside out.
void add_revolution(Mesh& m, const std::vector<ProfilePoint>& profile, int slices) {
  const auto rows = static_cast<int>(profile.size());
  const auto base = static_cast<std::uint32_t>(m.vertices.size());
  const auto row_stride = static_cast<std::uint32_t>(slices + 1);
  for (const ProfilePoint& pt : profile) {
    for (int s = 0; s <= slices; ++s) {
      // Slice 'slices' repeats slice 0 in position; its own vertex keeps the seam's normals.
      const float a = tau * static_cast<float>(s % slices) / static_cast<float>(slices);
      const float c = std::cos(a), sn = std::sin(a);
      add_vertex(m, {pt.r * c, pt.y, -pt.r * sn}, {pt.nr * c, pt.ny, -pt.nr * sn});
    }
  }
  // With angle a the point is (cos a, -sin a) in xz, so going up the profile and round in s
  // gives counter-clockwise quads seen from outside.
  for (int row = 0; row + 1 < rows; ++row) {
    // An exact comparison: the profile must store a literal 0 at a pole, because a cosine that
    // merely comes close would be treated as an ordinary ring.
    const bool bottom_pole = profile[static_cast<std::size_t>(row)].r == 0.0f;
    const bool top_pole = profile[static_cast<std::size_t>(row + 1)].r == 0.0f;
    for (int s = 0; s < slices; ++s) {
      const std::uint32_t a = base + static_cast<std::uint32_t>(row) * row_stride +
                              static_cast<std::uint32_t>(s);
      const std::uint32_t b = a + 1;
      const std::uint32_t c = b + row_stride;
      const std::uint32_t d = a + row_stride;
      if (bottom_pole && top_pole) continue;
      if (bottom_pole) {
        // At a bottom pole a and b are the same point, so of the quad's two triangles only a, c, d
        // has any area. At a top pole c and d coincide, which leaves a, b, d.
        add_tri(m, a, c, d);
      } else if (top_pole) {
        add_tri(m, a, b, d);
      } else {
        add_quad(m, a, b, c, d);
      }
    }
  }
}

// Flat disc at height y facing up (+1) or down (-1), as a fan around a centre vertex.
void add_disc(Mesh& m, float radius, float y, float facing, int slices) {
  const std::uint32_t centre = add_vertex(m, {0, y, 0}, {0, facing, 0});
  const auto first = static_cast<std::uint32_t>(m.vertices.size());
  for (int s = 0; s < slices; ++s) {
    const float a = tau * static_cast<float>(s) / static_cast<float>(slices);
    add_vertex(m, {radius * std::cos(a), y, -radius * std::sin(a)}, {0, facing, 0});
  }
  // The last triangle wraps to the first rim vertex. No seam copy is needed, since the whole disc
  // shares one normal.
  for (int s = 0; s < slices; ++s) {
    const std::uint32_t i = first + static_cast<std::uint32_t>(s);
    const std::uint32_t j = first + static_cast<std::uint32_t>((s + 1) % slices);
    if (facing > 0) {
      add_tri(m, centre, i, j);
    } else {
      add_tri(m, centre, j, i);
    }
  }
}

}  // namespace

// Each face has four vertices of its own, 24 in all, because a corner shared between faces could
// hold only one normal and the edges would shade as if rounded. For the +x face the walk is (0.5,
// -0.5, 0.5), (0.5, -0.5, -0.5), (0.5, 0.5, -0.5), (0.5, 0.5, 0.5).
Mesh make_box() {
  Mesh m;
  struct Face {
    glm::vec3 n, u, v;  // u x v = n, so corners walked u then v are counter-clockwise
  };
  const Face faces[] = {
      {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}}, {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
      {{0, 1, 0}, {1, 0, 0}, {0, 0, -1}}, {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}},
      {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},  {{0, 0, -1}, {-1, 0, 0}, {0, 1, 0}},
  };
  for (const Face& f : faces) {
    const glm::vec3 c = f.n * 0.5f;
    const std::uint32_t a = add_vertex(m, c - 0.5f * f.u - 0.5f * f.v, f.n);
    const std::uint32_t b = add_vertex(m, c + 0.5f * f.u - 0.5f * f.v, f.n);
    const std::uint32_t cc = add_vertex(m, c + 0.5f * f.u + 0.5f * f.v, f.n);
    const std::uint32_t d = add_vertex(m, c - 0.5f * f.u + 0.5f * f.v, f.n);
    add_quad(m, a, b, cc, d);
  }
  return m;
}

Mesh make_sphere(int slices, int stacks) {
  slices = std::max(slices, 3);
  // A single stack would run from pole to pole, a band add_revolution skips, leaving a mesh
  // without triangles.
  stacks = std::max(stacks, 2);
  std::vector<ProfilePoint> profile;
  for (int i = 0; i <= stacks; ++i) {
    const float phi = std::numbers::pi_v<float> * (static_cast<float>(i) / stacks - 0.5f);
    // The cosine of a float half pi is tiny but not zero, so the poles are written as 0 for
    // add_revolution to recognise.
    const float r = (i == 0 || i == stacks) ? 0.0f : std::cos(phi);
    profile.push_back({0.5f * r, 0.5f * std::sin(phi), r, std::sin(phi)});
  }
  Mesh m;
  add_revolution(m, profile, slices);
  return m;
}

Mesh make_cylinder(int slices) {
  slices = std::max(slices, 3);
  Mesh m;
  // The discs bring their own rim vertices at the same positions as the tube's, which keeps the
  // edge between side and cap sharp.
  add_revolution(m, {{0.5f, -0.5f, 1, 0}, {0.5f, 0.5f, 1, 0}}, slices);
  add_disc(m, 0.5f, 0.5f, 1.0f, slices);
  add_disc(m, 0.5f, -0.5f, -1.0f, slices);
  return m;
}

// The profile is two quarter circles, each with its own equator row, at y = -0.25 and y = 0.25.
// The band between those rows is the straight body, so no separate tube is added. With 3 cap
// stacks there are 8 rows and 7 bands.
Mesh make_capsule(int slices, int cap_stacks) {
  slices = std::max(slices, 3);
  cap_stacks = std::max(cap_stacks, 1);
  constexpr float radius = 0.25f;
  constexpr float half_body = 0.5f - radius;
  std::vector<ProfilePoint> profile;
  const float half_pi = std::numbers::pi_v<float> / 2;
  for (int i = 0; i <= cap_stacks; ++i) {
    const float phi = -half_pi + half_pi * static_cast<float>(i) / cap_stacks;
    const float r = i == 0 ? 0.0f : std::cos(phi);
    profile.push_back({radius * r, -half_body + radius * std::sin(phi), r, std::sin(phi)});
  }
  for (int i = 0; i <= cap_stacks; ++i) {
    const float phi = half_pi * static_cast<float>(i) / cap_stacks;
    const float r = i == cap_stacks ? 0.0f : std::cos(phi);
    profile.push_back({radius * r, half_body + radius * std::sin(phi), r, std::sin(phi)});
  }
  Mesh m;
  add_revolution(m, profile, slices);
  return m;
}

Mesh make_torus(int ring_segments, int tube_segments) {
  ring_segments = std::max(ring_segments, 3);
  tube_segments = std::max(tube_segments, 3);
  constexpr float tube = 0.06f;
  // The ring's centre line is pulled in by the tube radius, so the outer edge lands on 0.44 + 0.06
  // = 0.5.
  constexpr float major = 0.5f - tube;
  Mesh m;
  const auto stride = static_cast<std::uint32_t>(tube_segments + 1);
  // The first row and column are repeated at the end, so the index arithmetic below needs no
  // wrap-around. 16 by 8 segments give 17 * 9 = 153 vertices.
  for (int i = 0; i <= ring_segments; ++i) {
    const float a = tau * static_cast<float>(i % ring_segments) / ring_segments;
    const glm::vec3 radial{std::cos(a), std::sin(a), 0.0f};
    for (int j = 0; j <= tube_segments; ++j) {
      const float b = tau * static_cast<float>(j % tube_segments) / tube_segments;
      const glm::vec3 n = radial * std::cos(b) + glm::vec3(0, 0, 1) * std::sin(b);
      add_vertex(m, radial * major + n * tube, n);
    }
  }
  for (int i = 0; i < ring_segments; ++i) {
    for (int j = 0; j < tube_segments; ++j) {
      const std::uint32_t a = static_cast<std::uint32_t>(i) * stride + static_cast<std::uint32_t>(j);
      const std::uint32_t b = a + stride;
      const std::uint32_t c = b + 1;
      const std::uint32_t d = a + 1;
      add_quad(m, a, b, c, d);
    }
  }
  return m;
}

Mesh make_cone(int slices) {
  slices = std::max(slices, 3);
  Mesh m;
  // Slant normal of a cone with radius 0.5 and height 1: (1, 0.5) normalised in (radial, y).
  const float nr = 1.0f, ny = 0.5f;
  const auto first = static_cast<std::uint32_t>(m.vertices.size());
  for (int s = 0; s < slices; ++s) {
    const float a = tau * static_cast<float>(s) / slices;
    const float mid = tau * (static_cast<float>(s) + 0.5f) / slices;
    // Each apex vertex takes the normal of its own slice's middle, so the tip shades smoothly.
    add_vertex(m, {0.5f * std::cos(a), -0.5f, -0.5f * std::sin(a)},
               {nr * std::cos(a), ny, -nr * std::sin(a)});
    add_vertex(m, {0, 0.5f, 0}, {nr * std::cos(mid), ny, -nr * std::sin(mid)});
  }
  for (int s = 0; s < slices; ++s) {
    // Base and apex vertices alternate, so slice s has its base at first + 2s and its apex right
    // after. The last slice wraps to the base of slice 0.
    const std::uint32_t base_i = first + 2 * static_cast<std::uint32_t>(s);
    const std::uint32_t base_j = first + 2 * static_cast<std::uint32_t>((s + 1) % slices);
    add_tri(m, base_i, base_j, base_i + 1);
  }
  add_disc(m, 0.5f, -0.5f, -1.0f, slices);
  return m;
}

Mesh make_plane() {
  Mesh m;
  const glm::vec3 n{0, 1, 0};
  const std::uint32_t a = add_vertex(m, {-0.5f, 0, 0.5f}, n);
  const std::uint32_t b = add_vertex(m, {0.5f, 0, 0.5f}, n);
  const std::uint32_t c = add_vertex(m, {0.5f, 0, -0.5f}, n);
  const std::uint32_t d = add_vertex(m, {-0.5f, 0, -0.5f}, n);
  add_quad(m, a, b, c, d);
  return m;
}

// Sphere stacks are even as well, which puts a row on the equator; with an odd count the widest
// ring would fall short of radius 0.5.
Mesh make_shape(Shape shape, Detail detail) {
  const bool low = detail == Detail::low;
  // Slice counts stay multiples of four so the meshes reach the unit cube's faces exactly.
  switch (shape) {
    case Shape::box: return make_box();
    case Shape::sphere: return low ? make_sphere(12, 6) : make_sphere(24, 14);
    case Shape::cylinder: return low ? make_cylinder(12) : make_cylinder(24);
    case Shape::capsule: return low ? make_capsule(12, 3) : make_capsule(24, 6);
    case Shape::torus: return low ? make_torus(16, 8) : make_torus(40, 12);
    case Shape::cone: return low ? make_cone(12) : make_cone(24);
    case Shape::plane: return make_plane();
  }
  // Reached only by a value outside the enumerators. A new shape needs its own case above and a
  // larger shape_count, or it is drawn as a box or left out of the set.
  return make_box();
}

// The loop counters double as enum values and as positions in ranges, so a range is looked up by
// the numeric values of detail and shape.
PrimitiveSet make_primitive_set() {
  PrimitiveSet set;
  for (int d = 0; d < detail_count; ++d) {
    for (int s = 0; s < shape_count; ++s) {
      const Mesh part = make_shape(static_cast<Shape>(s), static_cast<Detail>(d));
      // Taken before the part's vertices are appended, because its indices count from 0 and must
      // be shifted past what is already there. The first box adds 24 vertices and 36 indices, so
      // the next shape starts at index 36 with 24 added to each of its indices.
      const auto offset = static_cast<std::uint32_t>(set.mesh.vertices.size());
      MeshRange& r = set.ranges[static_cast<std::size_t>(d)][static_cast<std::size_t>(s)];
      r.first_index = static_cast<std::uint32_t>(set.mesh.indices.size());
      r.index_count = static_cast<std::uint32_t>(part.indices.size());
      set.mesh.vertices.insert(set.mesh.vertices.end(), part.vertices.begin(), part.vertices.end());
      for (std::uint32_t i : part.indices) set.mesh.indices.push_back(i + offset);
    }
  }
  return set;
}

}  // namespace lw
