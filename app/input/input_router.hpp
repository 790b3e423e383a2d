#pragma once
// Turns window events (mouse, several touches at once, keyboard, gamepad, focus) into what a
// player does to the game: taps on reachable buttons (pressed on down, clicked on up inside),
// slider drags, the on-screen controls' presses in the input model, and the movement and look
// axes. Hit-tests the UI the SceneView drew last, from the top. Holds no game rules: a control
// acts only while its on-screen control is reachable, as a finger could reach it; which keys,
// pad buttons and clicks hold which control is data on the control (OnScreenControl).

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "app/backend.hpp"
#include "app/scene_view.hpp"

namespace lw {

class Runtime;

// The names an OnScreenControl's `key` and `pad_button` fields use. An unknown key name gives
// Key::unknown; an unknown pad button name (or "right_trigger", an axis) gives false.
Key key_named(std::string_view name);
bool pad_button_named(std::string_view name, GamepadButton& out);

class InputRouter {
 public:
  // One window event; view is the SceneView of the frame on screen.
  void handle(const Event& e, Runtime& runtime, const SceneView& view);
  // Once per frame before the runtime steps: keys and pads held, drags turned into axes.
  void update(Runtime& runtime, const SceneView& view, float frame_seconds);
  // Lets go of everything (focus lost, scene changed under the fingers).
  void release_all(Runtime& runtime);

  // The stick knob's offset from the stick's centre, in canvas reference pixels.
  glm::vec2 stick_knob() const { return stick_knob_; }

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

  void pointer_down(std::int64_t id, glm::vec2 p, Runtime& runtime, const SceneView& view);
  void pointer_move(std::int64_t id, glm::vec2 p, glm::vec2 delta, const SceneView& view);
  void pointer_up(std::int64_t id, glm::vec2 p, Runtime& runtime);
  void drag_slider(Pointer& ptr, glm::vec2 p);
  void set_source(Runtime& runtime, const std::string& control, std::int64_t source, bool down);
  // Lets `source` go of every control it holds.
  void release_source(Runtime& runtime, std::int64_t source);
  // Holds, for `source`, every reachable button control that `bound` accepts; the first one.
  template <class Bound>
  const OnScreenControl* press_bound(Runtime& runtime, const SceneView& view, std::int64_t source, Bound bound);
  bool press_view_click(Pointer& ptr, std::int64_t id, Runtime& runtime, const SceneView& view);
  bool control_reachable(const SceneView& view, const std::string& control) const;
  void press_command_button(const SceneView& view);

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
};

}  // namespace lw
