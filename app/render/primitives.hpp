#pragma once
// The unit shapes of draw_list.hpp as triangle meshes, generated once on the CPU and packed into
// one vertex and one index array, so the renderer needs one buffer pair for every shape.
// Pure data: no GL here, so the meshes can be checked by tests.

#include <array>
#include <cstdint>
#include <vector>

#include <glm/glm.hpp>

#include "app/render/draw_list.hpp"

namespace lw {

struct MeshVertex {
  glm::vec3 position;
  glm::vec3 normal;
};

struct Mesh {
  std::vector<MeshVertex> vertices;
  std::vector<std::uint32_t> indices;  // triangles, counter-clockwise seen from outside
};

Mesh make_box();
Mesh make_sphere(int slices = 24, int stacks = 16);
Mesh make_cylinder(int slices = 24);
Mesh make_capsule(int slices = 24, int cap_stacks = 8);
Mesh make_torus(int ring_segments = 40, int tube_segments = 12);
Mesh make_cone(int slices = 24);
Mesh make_plane();

// Two tessellations of each shape: high for what is near, low for what covers few pixels (a
// software rasteriser pays for every triangle, visible or not).
enum class Detail : std::uint8_t { high, low };
inline constexpr int detail_count = 2;
Mesh make_shape(Shape shape, Detail detail = Detail::high);

struct MeshRange {
  std::uint32_t first_index = 0;  // into PrimitiveSet::mesh.indices
  std::uint32_t index_count = 0;
};

// All shapes in one mesh. Indices already include each shape's vertex offset, because GLES 3.0
// and WebGL 2 have no base-vertex draws.
struct PrimitiveSet {
  Mesh mesh;
  std::array<std::array<MeshRange, shape_count>, detail_count> ranges{};
  const MeshRange& range(Shape s, Detail d = Detail::high) const {
    return ranges[static_cast<std::size_t>(d)][static_cast<std::size_t>(s)];
  }
};

PrimitiveSet make_primitive_set();

}  // namespace lw
