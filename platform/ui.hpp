#pragma once
// UI model, no drawing: rect layout, text labels (16-bit text units), images with a clamped
// fill, buttons with click bindings, sliders with change bindings, panel entry/exit
// animations and on-screen controls. The app draws and hit-tests it; the driver taps it.

#include <string>
#include <string_view>
#include <vector>

#include "platform/component.hpp"
#include "platform/math.hpp"
#include "platform/reflect.hpp"

namespace lw {

// The canvas size layouts are authored for, in reference pixels, where a Canvas gives none.
inline constexpr float kReferenceWidth = 1280.f;
inline constexpr float kReferenceHeight = 720.f;
inline constexpr float kMinLayoutWidth = 900.f;
inline constexpr float kMinLayoutHeight = 600.f;

// Layout of a UI element inside its parent's rect (the canvas at the top), in reference
// pixels, y down. Anchors and pivot are fractions of the parent's and own size.
class UIRect : public Component {
  LW_COMPONENT(UIRect)
 public:
  Vec2 anchor_min{0.5f, 0.5f};
  Vec2 anchor_max{0.5f, 0.5f};
  Vec2 pivot{0.5f, 0.5f};
  Vec2 size{100.f, 100.f};
  Vec2 position{0.f, 0.f};  // offset of the pivot from the anchor point
};

// The root of a UI tree: its reference size is what layouts are authored for.
class Canvas : public Component {
  LW_COMPONENT(Canvas)
 public:
  Vec2 reference_size{kReferenceWidth, kReferenceHeight};
  int32_t order = 0;  // larger draws on top
  // The smallest area, in reference pixels, the layout needs to show its widest and tallest
  // panels; a narrow (portrait) screen shrinks the canvas no further than to fit it.
  Vec2 min_size{kMinLayoutWidth, kMinLayoutHeight};
};

struct Rect {
  float x = 0, y = 0, w = 0, h = 0;
  bool contains(Vec2 p) const { return p.x >= x && p.y >= y && p.x <= x + w && p.y <= y + h; }
};
// Where `r` places an element inside `parent` (any unit, y down). Along an axis whose anchors
// differ the element stretches: its size then adds to the anchored span.
Rect layout_in(const Rect& parent, const UIRect& r);
// The element's rect in canvas reference pixels, from the UIRect chain up to its Canvas.
Rect layout_rect(const SceneObject& o);

// A canvas on a width x height screen is scaled by the screen's shorter side against the
// reference's shorter side, so text and buttons keep their size in portrait as in landscape,
// but never so far that `min_size` no longer fits; the longer side grows, so anchored
// elements reach the screen's edges on any shape. `scale` is screen pixels per reference
// pixel; `root` is the canvas's own rect in reference pixels.
struct CanvasFit {
  float scale = 1.f;
  Rect root;
};
CanvasFit fit_canvas(Vec2 reference_size, float width, float height, Vec2 min_size = {kMinLayoutWidth, kMinLayoutHeight});

// A slider as drawn in its rect `r`, where `unit` is the size of one reference pixel in r's
// units: the track runs between the knob's two end positions, so a press anywhere on the track
// puts the knob under the pointer.
struct SliderShape {
  Rect track;
  float knob_radius = 0.f;
  Vec2 knob_centre{0.f};  // for the slider's current value
};
SliderShape slider_shape(const Rect& r, float unit, float fraction);
// The value fraction (0..1) of a slider's range at `x`, where a pointer puts the knob.
float slider_fraction_at(const Rect& r, float unit, float x);

class Text : public Component {
  LW_COMPONENT(Text)
 public:
  std::u16string text;  // 16-bit units, any sequence (a cut surrogate pair included)
  float font_size = 24.f;
  Vec4 color{1.f, 1.f, 1.f, 1.f};
  std::string align = "center";  // "left", "center", "right"
};

class Image : public Component {
  LW_COMPONENT(Image)
 public:
  Vec4 color{1.f, 1.f, 1.f, 1.f};
  std::string shape = "rounded";  // "rect", "rounded", "circle"
  bool filled = false;            // drawn by fill amount, left to right
  float fill_amount() const { return fill_; }
  // Clamped to 0..1 (NaN reads as 0).
  void set_fill_amount(float v) { fill_ = v >= 0.f ? (v <= 1.f ? v : 1.f) : 0.f; }

 private:
  float fill_ = 1.f;
};

class Button : public Component {
  LW_COMPONENT(Button)
 public:
  bool interactable = true;
  std::vector<Binding> on_click;
  Vec4 color{0.2f, 0.5f, 0.9f, 1.f};
  bool pressed_visual = false;  // set by the app while a finger or mouse holds it
  // Runs the click bindings when interactable (the caller checks visibility).
  bool click();
};

class Slider : public Component {
  LW_COMPONENT(Slider)
 public:
  float min = 0.f;
  float max = 1.f;
  std::vector<Binding> on_change;
  float value() const { return value_; }
  // Clamped into [min, max]; the change bindings run only when the value changes.
  void set_value(float v);
  // Sets without notification (scene files).
  void set_value_silently(float v) { value_ = v; }
  // Where the value sits in the range, 0..1 (0 for an empty range).
  float fraction() const;
  // Sets the value at `t` (0..1) of the range, notifying as set_value does.
  void set_fraction(float t) { set_value(min + (max - min) * t); }

 private:
  float value_ = 0.f;
};

// Plays a panel's entry animation (brings it into view) and its exit animation (takes it out
// of view). It runs on unscaled time, so menus still animate while the game is paused.
class PanelAnimation : public Component {
  LW_COMPONENT(PanelAnimation)
 public:
  std::string style = "slide";  // "slide" (from below), "fade", "scale"
  float duration = 0.35f;
  bool starts_in_view = false;

  void play_entry();
  void play_exit();
  // 0 = fully out of view, 1 = fully in view.
  float shown() const { return shown_; }
  bool in_view() const { return shown_ > 0.f; }
  bool animating() const { return target_ != shown_; }

  void on_create() override {
    if (!played_) shown_ = target_ = starts_in_view ? 1.f : 0.f;
  }
  void on_update() override;

 private:
  float shown_ = 0.f;
  float target_ = 0.f;
  bool played_ = false;
};

// A touch control: drawn by the app, pressed by touches (or keys and gamepad), reported to the
// input model under `control`. "stick" and "look" feed the movement and look axes. The other
// ways to hold a button control are data on it, so a new control needs no code in the app; each
// acts only while the control is reachable, as a finger could reach it.
class OnScreenControl : public Component {
  LW_COMPONENT(OnScreenControl)
 public:
  std::string control;            // name in the input model, for kind "button"
  std::string kind = "button";    // "button", "stick", "look"
  std::u16string label;
  std::string key;                // a key that holds it: one letter or digit, or "space"; empty: none
  std::string pad_button;         // "a", "b", "x", "y", "left_shoulder", ..., "right_trigger"; empty: none
  bool view_click = false;        // the mouse's left button in the open 3D view holds it too
};

// Whether a player can see and reach `o`: active in the scene, and no panel above it (or on
// it) is animated out of view.
bool ui_reachable(const SceneObject& o);
// Why the player cannot use the widget `c` (a Button, Slider or OnScreenControl) right now, or
// empty when they can: its object inactive, on a panel out of view, the component disabled, or
// a button not interactable. The view, the input and the player's actions all ask this.
std::string_view ui_unusable_reason(const Component& c);
inline bool ui_usable(const Component& c) { return ui_unusable_reason(c).empty(); }

}  // namespace lw
