#pragma once
// Draws a Frame3D and then a UiList with OpenGL ES 3.0 (shaders serve WebGL 2 as well): sky,
// checkered ground, instanced lit shapes, blob shadows, glowing beams, particle bursts, and the
// UI in one batched pass with text from an SDF glyph atlas. It owns its GL objects and needs the
// context current for init, render and shutdown; it never creates or swaps the context itself.
// A steady frame allocates nothing: every staging buffer is kept and reused.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "app/render/draw_list.hpp"
#include "app/ui/text.hpp"

namespace lw {

struct RenderTarget {
  unsigned framebuffer = 0;  // 0: the window's own
  int width = 0, height = 0;
};

// The matrix the renderer projects world points with for camera at this aspect ratio (clip
// space, before the divide). Out-of-range camera values are clamped as the renderer does.
glm::mat4 view_projection(const ViewCamera& camera, float aspect);

struct RenderStats {
  int draw_calls = 0;
  int instances = 0;         // handed in
  int instances_drawn = 0;   // left after culling what lies outside the view
  int instances_coarse = 0;  // of those, drawn with the low-detail meshes
  int ui_quads = 0;
};

class Renderer {
 public:
  Renderer() = default;
  ~Renderer();
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  // Builds meshes, shaders and the glyph atlas. False with a reason in error (a missing font,
  // a shader the driver rejects); the renderer is then unusable.
  bool init(std::string& error, const std::string& font_path = find_ui_font());
  // The same with a glyph atlas built ahead of time (font_atlas_file.hpp).
  bool init(std::string& error, FontAtlas atlas);
  bool ready() const { return ready_; }
  void shutdown();

  void render(const Frame3D& frame, const UiList& ui, RenderTarget target);

  const RenderStats& stats() const { return stats_; }
  // Metrics of the UI font, for measuring text as it will be drawn.
  const FontMetrics& font() const { return font_; }

 private:
  struct Program {
    unsigned id = 0;
  };
  struct GpuInstance {
    float world[16];
    float colour[4];
    float params[4];  // emissive, flags, unused, unused
  };
  struct GpuShadow {
    float centre_radius[4];
    float strength[4];
  };
  struct GpuBeamVertex {
    float position[3];
    float local[2];  // across, along: in half-widths from the segment
    float length;    // segment length in half-widths
    float colour[4];
  };
  struct GpuBurst {
    float centre_age[4];
    float colour[4];
    float size_seed[4];
  };
  struct GpuUiVertex {
    float position[2];
    float local[2];
    std::uint8_t colour[4];
    std::uint8_t border[4];
    float params[4];  // half width, half height, corner radius, border width
    float mode;       // 0 shape, 1 text
  };

  void draw_sky(const Frame3D& f);
  void draw_ground(const Frame3D& f);
  void draw_instances(const std::vector<Instance>& list, const Frame3D& f, RenderTarget target);
  void draw_shadows(const Frame3D& f);
  void draw_beams(const Frame3D& f);
  void draw_bursts(const Frame3D& f);
  void draw_ui(const UiList& ui, RenderTarget target);
  void emit_text(const UiItem& item);
  void emit_quad(float x0, float y0, float x1, float y1, float lx0, float ly0, float lx1,
                 float ly1, const std::uint8_t* colour, const std::uint8_t* border,
                 const float* params, float mode);
  void count_draw() { ++stats_.draw_calls; }
  // Every GL object name the renderer owns, so set-up and shutdown walk the same lists.
  std::array<unsigned*, 6> vertex_arrays() {
    return {&vao_empty_, &vao_mesh_, &vao_shadow_, &vao_beam_, &vao_burst_, &vao_ui_};
  }
  std::array<unsigned*, 7> buffers() {
    return {&vbo_mesh_, &ibo_mesh_, &vbo_instances_, &vbo_shadow_, &vbo_beam_, &vbo_burst_, &vbo_ui_};
  }

  bool ready_ = false;
  RenderStats stats_;
  FontMetrics font_;

  unsigned prog_sky_ = 0, prog_ground_ = 0, prog_lit_ = 0, prog_shadow_ = 0;
  unsigned prog_beam_ = 0, prog_burst_ = 0, prog_ui_ = 0;
  unsigned vao_empty_ = 0, vao_mesh_ = 0, vao_shadow_ = 0, vao_beam_ = 0, vao_burst_ = 0,
           vao_ui_ = 0;
  unsigned vbo_mesh_ = 0, ibo_mesh_ = 0, vbo_instances_ = 0, vbo_shadow_ = 0, vbo_beam_ = 0,
           vbo_burst_ = 0, vbo_ui_ = 0;
  unsigned atlas_texture_ = 0;
  glm::vec2 atlas_size_{1.0f};
  float sdf_step_ = 0.0f;
  struct ShapeRange {
    std::uint32_t first_index, index_count;
  };
  static constexpr int bucket_count = shape_count * 2;  // shape x detail
  ShapeRange ranges_[bucket_count]{};

  // Per-frame matrices, kept to hand between passes.
  glm::mat4 view_proj_{1.0f};
  glm::mat4 inv_view_proj_{1.0f};
  glm::vec3 cam_right_{1, 0, 0}, cam_up_{0, 1, 0};

  std::vector<GpuInstance> instance_staging_;
  std::vector<std::uint32_t> shape_counts_;
  std::vector<std::uint8_t> instance_bucket_;  // per input instance; 255 = culled
  std::vector<GpuShadow> shadow_staging_;
  std::vector<GpuBeamVertex> beam_staging_;
  std::vector<GpuBurst> burst_staging_;
  std::vector<GpuUiVertex> ui_staging_;
  std::vector<TextLine> lines_;
  std::size_t instance_capacity_ = 0, shadow_capacity_ = 0, beam_capacity_ = 0,
              burst_capacity_ = 0, ui_capacity_ = 0;
};

}  // namespace lw
