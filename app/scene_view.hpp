#pragma once
// Reads the current Scene into the renderer's plain lists each frame: every active object with a
// Look becomes an instance (beams, bursts, wrecks, the highlighted ring, blob shadows and the
// posed hero by material and tag), every Canvas tree becomes UI items in tree order, and each
// reachable button, slider and on-screen control leaves a hit record in screen pixels for input.
// It only reads the scene; it never changes game state. Its lists are reused between frames.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

#include "app/render/draw_list.hpp"
#include "app/ui/text.hpp"
#include "content/ghost_run.hpp"
#include "platform/handle.hpp"
#include "platform/ui.hpp"

namespace lw {

class Runtime;
class SceneObject;
class Look;
class Animator;
class Camera;

struct UiHit {
  enum class Kind : std::uint8_t { button, slider, control };
  Kind kind = Kind::button;
  Ref<SceneObject> object;
  Rect rect;          // screen pixels, y down
  float unit = 1.0f;  // screen pixels per reference pixel there (panel animations included)
};

class SceneView {
 public:
  // Fills frame and ui for a width x height pixel screen from the runtime's current scene.
  void build(Runtime& runtime, int width, int height, Frame3D& frame, UiList& ui);

  // Hit records of the last build, bottom first: search from the back for the topmost.
  const std::vector<UiHit>& hits() const { return hits_; }
  // Screen pixels per canvas reference pixel in the last build.
  float ui_scale() const { return ui_scale_; }
  // The UI font's metrics, for fitting labels into their boxes (none: labels are not fitted).
  void set_font(const FontMetrics* font) { font_ = font; }
  // Where the stick's knob is drawn, relative to the stick's centre in reference pixels.
  void set_stick_knob(glm::vec2 offset) { stick_knob_ = offset; }
  // The button or slider the keyboard or gamepad has highlighted (none: no highlight).
  void set_focus(Ref<SceneObject> focus) { focus_ = focus; }
  // The best run's ghost to draw in the next builds (none: no ghost); the session's GhostKeeper
  // says where it is each frame.
  void set_ghost(const std::optional<GhostFigure>& ghost) { ghost_ = ghost; }
  // The smallest a pressable widget may be drawn and hit, in screen pixels (0: as laid out):
  // a fingertip on a touch screen.
  void set_min_touch_pixels(float px) { min_touch_pixels_ = std::isfinite(px) ? std::max(px, 0.0f) : 0.0f; }

 private:
  // p_screen = (p_reference * k + t) * ui_scale: panel animations scale and move subtrees.
  struct UiXf {
    float k = 1.0f;
    glm::vec2 t{0.0f};
    float alpha = 1.0f;
  };

  void visit_world(const SceneObject& o, const glm::mat4& pose, Frame3D& frame);
  void add_health_bar(const SceneObject& o, const Image& img, const Look* look,
                      Frame3D& frame);
  // One widget as drawn this frame: its components, screen rect, scale and fade.
  struct UiWidget {
    const SceneObject* object = nullptr;
    const Image* image = nullptr;
    const Button* button = nullptr;
    const Slider* slider = nullptr;
    const Text* text = nullptr;
    const OnScreenControl* control = nullptr;
    glm::vec2 pos{0.0f}, size{0.0f};
    Rect px;
    float k = 1.0f;      // screen pixels per reference pixel here
    float alpha = 1.0f;
    bool reachable = false;
  };

  void visit_ui(const SceneObject& o, const Rect& parent, UiXf xf, UiList& ui);
  void add_hit(const UiWidget& w, UiHit::Kind kind);
  void draw_image(const UiWidget& w, UiList& ui) const;
  void draw_button(const UiWidget& w, UiList& ui);
  void draw_slider(const UiWidget& w, UiList& ui);
  void draw_text(const UiWidget& w, UiList& ui) const;
  void draw_focus(const UiWidget& w, UiList& ui) const;
  void draw_control(const UiWidget& w, UiList& ui);
  glm::mat4 hero_pose(const SceneObject& o, const Animator& a) const;
  void add_ghost(Frame3D& frame) const;

  Runtime* runtime_ = nullptr;
  const FontMetrics* font_ = nullptr;
  double now_ = 0.0;
  std::uint64_t frame_serial_ = 0;
  float ui_scale_ = 1.0f;
  glm::vec2 reference_{kReferenceWidth, kReferenceHeight};
  glm::vec2 stick_knob_{0.0f};
  Ref<SceneObject> focus_;
  float min_touch_pixels_ = 0.0f;
  std::optional<GhostFigure> ghost_;
  glm::vec3 hero_feet_{0.0f};  // where the hero figure was drawn in this build
  bool have_hero_ = false;
  glm::quat view_rotation_{1, 0, 0, 0};
  struct Birth {
    double time;
    std::uint64_t seen;
  };
  std::unordered_map<std::uint64_t, Birth> particle_birth_;
  Ref<Camera> camera_;  // found once per scene; searched again only when it stops being usable
  std::vector<UiHit> hits_;
  std::vector<const SceneObject*> canvases_;
};

}  // namespace lw
