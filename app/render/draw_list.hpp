#pragma once
// What one frame shows, as plain data: the 3D world (Frame3D) and the 2D overlay (UiList).
// Filled by whoever owns the scene, read by the renderer; neither side keeps pointers into it.
// Both keep their storage between frames, so refilling them each frame does not allocate.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

namespace lw {

// Unit shapes, all centred on the origin and fitting the cube [-0.5, 0.5]^3, so a world matrix
// whose columns have length s draws a shape s wide:
//   box      the cube itself
//   sphere   radius 0.5
//   cylinder radius 0.5, axis y, height 1
//   capsule  radius 0.25, axis y, height 1 including both caps
//   torus    ring in the xy plane (axis z, fly along z through it), outer radius 0.5, tube 0.06
//   cone     base radius 0.5 at y = -0.5, apex at y = 0.5
//   plane    1 x 1 in xz at y = 0, facing +y; the only open shape, lit from both sides
// Hazard: a world matrix with negative determinant (a mirror) turns the closed shapes inside out,
// because back faces are culled.
enum class Shape : std::uint8_t { box, sphere, cylinder, capsule, torus, cone, plane };
inline constexpr int shape_count = 7;

enum InstanceFlag : std::uint32_t {
  instance_highlight = 1u << 0,    // pulsing glow: the next ring of a course
  instance_wrecked = 1u << 1,      // darkened and charred
  instance_blob_shadow = 1u << 2,  // a soft dark disc on the surface below
  instance_unlit = 1u << 3,        // flat colour, no light (fog still applies): health bars
  instance_ghost = 1u << 4,        // see-through, brighter at the silhouette: the best run's ghost
};

struct Instance {
  Shape shape = Shape::box;
  glm::mat4 world{1.0f};
  glm::vec4 colour{1.0f};  // alpha counts only in Frame3D::translucent
  float emissive = 0.0f;   // 0 lit only, 1 adds the full colour again regardless of light
  std::uint32_t flags = 0;
  // Height of the surface the blob shadow falls on; the ground is at 0. The caller, which can
  // ask the physics world what lies below, fills it for objects standing on something else.
  float shadow_height = 0.0f;
};

// Camera looks along rotation * (0, 0, -1) with rotation * (0, 1, 0) up, right-handed, y up.
struct ViewCamera {
  glm::vec3 position{0.0f, 2.0f, 10.0f};
  glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
  float fov_y = glm::radians(60.0f);
  float near_plane = 0.1f;
  float far_plane = 500.0f;
};

// A glowing segment, e.g. the laser beam. Drawn additively, always facing the camera.
struct Beam {
  glm::vec3 from{0.0f};
  glm::vec3 to{0.0f};
  float width = 0.2f;
  glm::vec4 colour{1.0f, 0.2f, 0.2f, 1.0f};
};

// An explosion: fire, smoke and sparks flying from the centre. The renderer animates it from
// age alone (seconds since it started); after about two seconds nothing of it is left, and the
// caller may drop it. The seed makes neighbouring bursts look different.
struct ParticleBurst {
  glm::vec3 centre{0.0f};
  float age = 0.0f;
  glm::vec4 colour{1.0f, 0.55f, 0.1f, 1.0f};
  float size = 1.0f;
  std::uint32_t seed = 0;
  bool smoke = true;  // an explosion's dark smoke; without it a burst is a celebration's sparkle
};

struct Ground {
  bool visible = true;
  float height = 0.0f;
  glm::vec3 colour_a{0.58f, 0.82f, 0.42f};
  glm::vec3 colour_b{0.49f, 0.74f, 0.36f};
  glm::vec3 line_colour{0.34f, 0.56f, 0.27f};
  float cell_size = 4.0f;
};

struct Frame3D {
  ViewCamera camera;
  glm::vec3 sun_direction{-0.4f, -1.0f, -0.3f};  // the way the light travels
  glm::vec3 sun_colour{1.0f, 0.96f, 0.88f};
  glm::vec3 ambient_sky{0.52f, 0.60f, 0.72f};     // light from above
  glm::vec3 ambient_ground{0.30f, 0.27f, 0.22f};  // light bounced from below
  glm::vec3 fog_colour{0.78f, 0.88f, 0.97f};
  float fog_start = 60.0f;
  float fog_end = 320.0f;
  glm::vec3 sky_top{0.30f, 0.56f, 0.92f};
  glm::vec3 sky_horizon{0.78f, 0.88f, 0.97f};
  Ground ground;
  float time = 0.0f;  // seconds; drives the highlight pulse

  std::vector<Instance> instances;
  // Drawn after the opaque instances, blended by their colour's alpha, tested against the depth
  // of what is drawn but writing none: they hide nothing and cast no blob shadow.
  std::vector<Instance> translucent;
  std::vector<Beam> beams;
  std::vector<ParticleBurst> bursts;

  // Keeps capacity, so a steady frame does not allocate.
  void clear_lists() {
    instances.clear();
    translucent.clear();
    beams.clear();
    bursts.clear();
  }
};

// ---- 2D overlay: pixels, origin top left, y down, drawn in the order added -------------------

enum class TextAlign : std::uint8_t { left, centre, right };
enum class UiKind : std::uint8_t { rect, text, image, circle };

struct UiItem {
  UiKind kind = UiKind::rect;
  glm::vec2 pos{0.0f};   // top-left corner; for a circle its centre
  glm::vec2 size{0.0f};  // for a circle: x is the radius
  glm::vec4 colour{1.0f};
  float corner_radius = 0.0f;
  float border_width = 0.0f;  // 0: no border; drawn inside the rect
  glm::vec4 border_colour{0.0f, 0.0f, 0.0f, 1.0f};
  float fill = 1.0f;  // images: share of the width shown from the left, clamped 0..1
  // Text: laid out in the rect; horizontally by align, vertically centred when size.y > 0,
  // otherwise pos.y is the top of the first line. '\n' breaks lines; wrap breaks at spaces when
  // a line would be wider than size.x.
  std::u16string text;
  float pixel_size = 16.0f;
  TextAlign align = TextAlign::left;
  bool wrap = false;
};

class UiList {
 public:
  // Drops the items but keeps their storage (text buffers included) for the next frame.
  void clear() { count_ = 0; }

  void add_rect(glm::vec2 pos, glm::vec2 size, glm::vec4 colour, float corner_radius = 0.0f,
                float border_width = 0.0f, glm::vec4 border_colour = {0, 0, 0, 1}) {
    UiItem& it = next(UiKind::rect, pos, size, colour);
    it.corner_radius = corner_radius;
    it.border_width = border_width;
    it.border_colour = border_colour;
  }

  void add_text(std::u16string_view text, glm::vec2 pos, glm::vec2 size, float pixel_size,
                glm::vec4 colour, TextAlign align = TextAlign::left, bool wrap = false) {
    UiItem& it = next(UiKind::text, pos, size, colour);
    it.text.assign(text.begin(), text.end());
    it.pixel_size = pixel_size;
    it.align = align;
    it.wrap = wrap;
  }

  void add_image(glm::vec2 pos, glm::vec2 size, glm::vec4 colour, float fill,
                 float corner_radius = 0.0f) {
    UiItem& it = next(UiKind::image, pos, size, colour);
    it.fill = fill;
    it.corner_radius = corner_radius;
  }

  void add_circle(glm::vec2 centre, float radius, glm::vec4 colour, float border_width = 0.0f,
                  glm::vec4 border_colour = {0, 0, 0, 1}) {
    UiItem& it = next(UiKind::circle, centre, {radius, radius}, colour);
    it.border_width = border_width;
    it.border_colour = border_colour;
  }

  std::span<const UiItem> items() const { return {items_.data(), count_}; }
  std::size_t size() const { return count_; }

 private:
  UiItem& next(UiKind kind, glm::vec2 pos, glm::vec2 size, glm::vec4 colour) {
    if (count_ == items_.size()) items_.emplace_back();
    UiItem& it = items_[count_++];
    it.kind = kind;
    it.pos = pos;
    it.size = size;
    it.colour = colour;
    it.corner_radius = 0.0f;
    it.border_width = 0.0f;
    it.fill = 1.0f;
    it.text.clear();
    it.wrap = false;
    it.align = TextAlign::left;
    return it;
  }

  std::vector<UiItem> items_;
  std::size_t count_ = 0;
};

// The game's daylight: warm sun from high up, blue sky fading to a pale horizon, and fog of
// the horizon's colour from `fog_start` to `fog_end` metres.
inline void set_daylight(Frame3D& f, float fog_start, float fog_end) {
  f.sun_direction = glm::normalize(glm::vec3(-0.45f, -1.0f, -0.35f));
  f.sun_colour = {1.0f, 0.95f, 0.86f};
  f.ambient_sky = {0.55f, 0.63f, 0.76f};
  f.ambient_ground = {0.33f, 0.29f, 0.24f};
  f.sky_top = {0.28f, 0.55f, 0.93f};
  f.sky_horizon = {0.80f, 0.90f, 0.98f};
  f.fog_colour = f.sky_horizon;
  f.fog_start = fog_start;
  f.fog_end = fog_end;
}

}  // namespace lw
