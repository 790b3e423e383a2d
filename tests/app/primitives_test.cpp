/*
 * Checks the generated meshes for each shape at both levels of detail: indices, normals, size,
 * closed surface and winding. The parameterised tests build each mesh anew and measure it against
 * a table of the ideal shapes' extents and volumes. The PrimitiveSet tests then check that the
 * combined mesh holds the same parts end to end, that low detail really saves triangles, and that
 * absurdly small tessellation counts still give usable meshes.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <numbers>
#include <tuple>

#include "app/render/primitives.hpp"

namespace lw {

// Beside Detail, in its own namespace, where the test framework's printer looks for it.
void PrintTo(Detail d, std::ostream* os) { *os << (d == Detail::high ? "high" : "low"); }

namespace {

constexpr float pi = std::numbers::pi_v<float>;

// What the ideal shape should measure. Only closed shapes enclose a volume, so for an open one the
// volume is left out of the checks.
struct ShapeCase {
  Shape shape;
  const char* name;
  bool closed;
  float volume;  // of the smooth shape; the tessellation comes in a little under it
  glm::vec3 extent;
};

// The volumes follow from fitting the unit cube. The sphere has radius 0.5, so 4/3 * pi * 0.125 =
// pi / 6. The capsule has radius 0.25 and a straight part of 0.5 between two half spheres. The
// torus has ring radius 0.44 and tube radius 0.06, which together reach 0.5 and make it 0.12 high.
const ShapeCase shape_cases[] = {
    {Shape::box, "box", true, 1.0f, {1, 1, 1}},
    {Shape::sphere, "sphere", true, pi / 6.0f, {1, 1, 1}},
    {Shape::cylinder, "cylinder", true, pi / 4.0f, {1, 1, 1}},
    {Shape::capsule, "capsule", true, pi * 0.0625f * 0.5f + 4.0f / 3.0f * pi * 0.015625f,
     {0.5f, 1, 0.5f}},
    {Shape::torus, "torus", true, 2.0f * pi * pi * 0.44f * 0.06f * 0.06f, {1, 1, 0.12f}},
    {Shape::cone, "cone", true, pi * 0.25f / 3.0f, {1, 1, 1}},
    {Shape::plane, "plane", false, 0.0f, {1, 0, 1}},
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const ShapeCase& c, std::ostream* os) { *os << c.name; }

using Key = std::tuple<long, long, long>;
// Snaps a position to a grid of 0.0001, so vertices that differ only by rounding or by their
// normals get the same key: 0.25 becomes 2500.
Key weld(glm::vec3 p) {
  return {std::lround(p.x * 1e4f), std::lround(p.y * 1e4f), std::lround(p.z * 1e4f)};
}

class ShapeMesh : public ::testing::TestWithParam<std::tuple<ShapeCase, Detail>> {
 protected:
  const ShapeCase& shape() const { return std::get<0>(GetParam()); }
  Detail detail() const { return std::get<1>(GetParam()); }
  Mesh mesh() const { return make_shape(shape().shape, detail()); }
  const char* name() const { return shape().name; }
};

TEST_P(ShapeMesh, indices_in_bounds_and_normals_unit) {
  const Mesh m = mesh();
  ASSERT_FALSE(m.indices.empty());
  ASSERT_EQ(m.indices.size() % 3, 0u);
  for (std::uint32_t i : m.indices) ASSERT_LT(i, m.vertices.size());
  for (const MeshVertex& v : m.vertices) {
    ASSERT_NEAR(glm::length(v.normal), 1.0f, 1e-4f);
    for (int a = 0; a < 3; ++a) ASSERT_LE(std::abs(v.position[a]), 0.5f + 1e-5f);
  }
}

TEST_P(ShapeMesh, fits_the_unit_cube_snugly) {
  const Mesh m = mesh();
  // Starts inside out, so the first vertex sets both bounds.
  glm::vec3 lo(1e9f), hi(-1e9f);
  for (const MeshVertex& v : m.vertices) {
    lo = glm::min(lo, v.position);
    hi = glm::max(hi, v.position);
  }
  for (int a = 0; a < 3; ++a) {
    // Round shapes touch the cube's sides only at their vertices' angles: allow a sliver.
    EXPECT_NEAR(hi[a] - lo[a], shape().extent[a], 2e-3f) << name() << " axis " << a;
    EXPECT_NEAR(lo[a] + hi[a], 0.0f, 2e-3f) << name() << " axis " << a;
  }
}

TEST_P(ShapeMesh, closed_meshes_share_every_edge_once_each_way) {
  if (!shape().closed) GTEST_SKIP() << "the plane is open by design";
  const Mesh m = mesh();
  // Seams duplicate vertices for their normals, so edges are compared by welded position.
  std::map<std::pair<Key, Key>, int> directed;
  for (std::size_t t = 0; t < m.indices.size(); t += 3) {
    for (int e = 0; e < 3; ++e) {
      const Key a = weld(m.vertices[m.indices[t + static_cast<std::size_t>(e)]].position);
      const Key b = weld(m.vertices[m.indices[t + static_cast<std::size_t>((e + 1) % 3)]].position);
      ASSERT_NE(a, b) << name() << ": degenerate triangle " << t / 3;
      // The direction is part of the key. Two neighbouring triangles wound the same way run along
      // their common edge in opposite directions, one as a to b and the other as b to a.
      ++directed[{a, b}];
    }
  }
  for (const auto& [edge, count] : directed) {
    ASSERT_EQ(count, 1) << name() << ": an edge is used twice the same way";
    // With each directed edge seen once and its reverse present, every edge belongs to exactly two
    // triangles.
    const auto back = directed.find({edge.second, edge.first});
    ASSERT_NE(back, directed.end()) << name() << ": an edge has no partner (a hole)";
  }
}

TEST_P(ShapeMesh, faces_wind_outward_and_agree_with_normals) {
  const Mesh m = mesh();
  double volume = 0.0;
  for (std::size_t t = 0; t < m.indices.size(); t += 3) {
    const MeshVertex& a = m.vertices[m.indices[t]];
    const MeshVertex& b = m.vertices[m.indices[t + 1]];
    const MeshVertex& c = m.vertices[m.indices[t + 2]];
    // The cross product points to the side from which the corners run counter-clockwise. Its
    // length does not matter here, only that it leans the same way as the vertex normals.
    const glm::vec3 face = glm::cross(b.position - a.position, c.position - a.position);
    const glm::vec3 smooth = a.normal + b.normal + c.normal;
    ASSERT_GT(glm::dot(face, smooth), 0.0f) << name() << ": triangle " << t / 3
                                            << " faces against its normals";
    // Signed volume of the tetrahedron between the origin and this triangle. Over a closed mesh
    // the sum is the enclosed volume, and it turns negative if the faces wind inward.
    volume += glm::dot(a.position, glm::cross(b.position, c.position)) / 6.0;
  }
  if (shape().closed) {
    // Coarse meshes cut more off the round shapes, but must still be the same shape.
    const double least = detail() == Detail::high ? 0.93 : 0.75;
    // For the sphere, about 0.524 in volume, this asks for more than 0.487 at high detail and
    // 0.393 at low.
    EXPECT_GT(volume, least * shape().volume) << name();
    // Flat facets between points on a convex round shape cut volume off, so more than the ideal is
    // an error; the small slack is for rounding, which the box needs as it meets its volume
    // exactly.
    EXPECT_LE(volume, 1.0 * shape().volume + 1e-5) << name();
  }
}

INSTANTIATE_TEST_SUITE_P(
    AllShapes, ShapeMesh,
    ::testing::Combine(::testing::ValuesIn(shape_cases), ::testing::Values(Detail::high, Detail::low)),
    [](const auto& info) {
      // Gives names such as box_high; the framework needs them unique and made of letters, digits
      // and underscores.
      return std::string(std::get<0>(info.param).name) +
             (std::get<1>(info.param) == Detail::high ? "_high" : "_low");
    });

TEST(PrimitiveSet, ranges_tile_the_index_array_and_keep_each_shape) {
  const PrimitiveSet set = make_primitive_set();
  std::uint32_t next = 0;
  std::size_t vertex_offset = 0;
  // Walks the set in its storage order: all shapes at the first detail, then all at the second.
  for (int k = 0; k < shape_count * detail_count; ++k) {
    const auto s = static_cast<Shape>(k % shape_count);
    const auto d = static_cast<Detail>(k / shape_count);
    const Mesh part = make_shape(s, d);
    const MeshRange& r = set.range(s, d);
    ASSERT_EQ(r.first_index, next);
    ASSERT_EQ(r.index_count, part.indices.size());
    for (std::uint32_t k = 0; k < r.index_count; ++k) {
      const std::uint32_t i = set.mesh.indices[r.first_index + k];
      // Each part's indices count from its own first vertex, so in the joint mesh they are shifted
      // by the vertices of all parts before it. If the first part had 24 vertices, index 0 of the
      // second would become 24.
      ASSERT_EQ(i, part.indices[k] + vertex_offset);
      ASSERT_LT(i, set.mesh.vertices.size());
    }
    next += r.index_count;
    vertex_offset += part.vertices.size();
  }
  // The ranges must also end where the arrays end, leaving nothing behind the last part.
  EXPECT_EQ(next, set.mesh.indices.size());
  EXPECT_EQ(vertex_offset, set.mesh.vertices.size());
}

TEST(PrimitiveSet, low_detail_is_cheaper_for_round_shapes) {
  for (Shape s : {Shape::sphere, Shape::cylinder, Shape::capsule, Shape::torus, Shape::cone}) {
    // Low detail may use at most half the indices of high. Box and plane are left out, having no
    // curve to simplify.
    EXPECT_LE(make_shape(s, Detail::low).indices.size() * 2, make_shape(s, Detail::high).indices.size())
        << static_cast<int>(s);
  }
}

TEST(PrimitiveSet, tiny_tessellations_are_clamped_to_valid_meshes) {
  // Zero, negative and too small counts must be raised to a workable minimum instead of giving an
  // empty mesh or indices out of bounds.
  for (const Mesh& m : {make_sphere(0, 0), make_cylinder(-5), make_capsule(1, 0),
                        make_torus(2, 2), make_cone(0)}) {
    ASSERT_FALSE(m.indices.empty());
    for (std::uint32_t i : m.indices) ASSERT_LT(i, m.vertices.size());
  }
}

}  // namespace
}  // namespace lw
