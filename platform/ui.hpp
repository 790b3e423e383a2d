#pragma once
// UI model, no drawing: rect layout, text labels (16-bit text units), images with a clamped
// fill, buttons with click bindings, sliders with change bindings, panel entry/exit
// animations and on-screen controls. The app draws and hit-tests it; the driver taps it.

#include <string>
#include <vector>

#include "platform/component.hpp"
#include "platform/math.hpp"
#include "platform/reflect.hpp"

namespace lw {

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
  Vec2 reference_size{1280.f, 720.f};
  int32_t order = 0;  // larger draws on top
};

struct Rect {
  float x = 0, y = 0, w = 0, h = 0;
  bool contains(Vec2 p) const { return p.x >= x && p.y >= y && p.x <= x + w && p.y <= y + h; }
};
// The element's rect in canvas reference pixels, from the UIRect chain up to its Canvas.
Rect layout_rect(const SceneObject& o);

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
// input model under `control`. "stick" and "look" feed the movement and look axes.
class OnScreenControl : public Component {
  LW_COMPONENT(OnScreenControl)
 public:
  std::string control;            // name in the input model, for kind "button"
  std::string kind = "button";    // "button", "stick", "look"
  std::u16string label;
};

// Whether a player can see and reach `o`: active in the scene, and no panel above it (or on
// it) is animated out of view.
bool ui_reachable(const SceneObject& o);

}  // namespace lw
