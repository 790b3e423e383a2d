#pragma once
// Turns window events (mouse, several touches at once, keyboard, gamepad, focus) into what a
// player does to the game, as the session's player actions: taps on reachable buttons (pressed
// on down, clicked on up inside), slider drags, the on-screen controls going down and up, the
// movement and look axes, view turns, focus. It changes nothing in the game itself: the front
// door hands take_actions() to Session::frame.
// Hit-tests the UI the SceneView drew last, from the top. Holds no game rules: a control
// acts only while its on-screen control is reachable, as a finger could reach it; which keys,
// pad buttons and clicks hold which control is data on the control (OnScreenControl).

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "app/backend.hpp"
#include "app/input/menu_focus.hpp"
#include "app/scene_view.hpp"
#include "session/session.hpp"

namespace lw {

// The names an OnScreenControl's `key` and `pad_button` fields use. An unknown key name gives
// Key::unknown; an unknown pad button name (or "right_trigger", an axis) gives false.
Key key_named(std::string_view name);
bool pad_button_named(std::string_view name, GamepadButton& out);

class InputRouter {
 public:
  // One window event; view is the SceneView of the frame on screen.
  void handle(const Event& e, const SceneView& view);
  // Once per frame before the runtime steps: keys and pads held, drags turned into axes.
  void update(const SceneView& view, float frame_seconds);
  // Lets go of everything (focus lost, scene changed under the fingers).
  void release_all();

  // The stick knob's offset from the stick's centre, in canvas reference pixels.
  glm::vec2 stick_knob() const { return stick_knob_; }
  // The actions gathered since the last call, in the order they happened.
  std::vector<PlayerAction> take_actions() { return std::exchange(actions_, {}); }

  // How the front door captures the mouse (hidden, relative motion) or lets it go; returns
  // whether it could. Without it a click in the view never captures, and the right button
  // drags to look as before.
  void set_mouse_capture(std::function<bool(bool)> capture) { capture_ = std::move(capture); }
  bool mouse_captured() const { return mouse_captured_; }

  // The button or slider keys and gamepad move the highlight over, while it should be drawn:
  // after a key or pad moved it, until a pointer is used.
  Ref<SceneObject> focus() const { return focus_shown_ ? focus_ : Ref<SceneObject>(); }

 private:
  enum class Grab : std::uint8_t { none, button, slider, control, stick, look, view_click };
  struct Pointer {
    Grab grab = Grab::none;
    Ref<SceneObject> object;
    std::string control;  // for Grab::control and view_click
    Rect rect;            // screen pixels of what was grabbed
    float unit = 1.0f;    // screen pixels per reference pixel there
    glm::vec2 last{0.0f};
    glm::vec2 moved{0.0f};  // look drags since the last update
  };

  void pointer_down(std::int64_t id, glm::vec2 p, const SceneView& view);
  void pointer_move(std::int64_t id, glm::vec2 p, glm::vec2 delta, const SceneView& view);
  void pointer_up(std::int64_t id, glm::vec2 p);
  void drag_slider(Pointer& ptr, glm::vec2 p);
  void set_source(const std::string& control, std::int64_t source, bool down);
  // Lets `source` go of every control it holds.
  void release_source(std::int64_t source);
  // Holds, for `source`, every reachable button control that `bound` accepts; the first one.
  template <class Bound>
  const OnScreenControl* press_bound(const SceneView& view, std::int64_t source, Bound bound);
  bool press_view_click(Pointer& ptr, std::int64_t id, const SceneView& view);
  bool control_reachable(const SceneView& view, const std::string& control) const;
  void press_command_button(const SceneView& view);

  // Mouse capture: a click into the open view captures, Escape or a panel over the view lets go.
  bool look_reachable(const SceneView& view) const;
  void capture_mouse(bool on);
  // Menus by keyboard and gamepad. Navigation is on while no movement stick can be reached
  // (a menu, a panel over the game); the arrow keys then move the highlight instead.
  bool navigating(const SceneView& view) const;
  void move_focus(const SceneView& view, FocusMove move);
  void activate_focus(const SceneView& view);
  void press_back(const SceneView& view);
  void pad_stick_navigation(const SceneView& view, glm::vec2 stick);

  std::vector<PlayerAction> actions_;
  std::unordered_map<std::int64_t, Pointer> pointers_;
  // Which sources (keyboard, pad, pointer ids) hold a named control: pressed in the model by
  // the first, released with the last, so a key and a finger on the same control agree.
  std::unordered_map<std::string, std::vector<std::int64_t>> holders_;
  std::vector<Key> keys_down_;
  glm::vec2 pad_move_{0.0f}, pad_look_{0.0f};
  bool pad_trigger_ = false;
  bool right_mouse_ = false;
  glm::vec2 mouse_look_{0.0f};
  glm::vec2 stick_knob_{0.0f};
  glm::vec2 stick_axis_{0.0f};
  bool stick_active_ = false;
  std::function<bool(bool)> capture_;
  bool mouse_captured_ = false;
  Ref<SceneObject> focus_;
  bool focus_shown_ = false;
  bool pad_stick_moved_ = false;  // the left stick steps the highlight once per push
  std::vector<Rect> focus_rects_;  // reused by move_focus
  std::vector<Ref<SceneObject>> focus_objects_;
};

}  // namespace lw
