#pragma once
// Turns window events (mouse, several touches at once, keyboard, gamepad, focus) into what a
// player does to the game: taps on reachable buttons (pressed on down, clicked on up inside),
// slider drags, the on-screen controls' presses in the input model, and the movement and look
// axes. Hit-tests the UI the SceneView drew last, from the top. Holds no game rules: a control
// acts only while its on-screen control is reachable, as a finger could reach it.

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/backend.hpp"
#include "app/scene_view.hpp"

namespace lw {

class Runtime;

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
  enum class Grab : std::uint8_t { none, button, slider, control, stick, look, fire_3d };
  struct Pointer {
    Grab grab = Grab::none;
    Ref<SceneObject> object;
    std::string control;  // for Grab::control and fire_3d
    Rect rect;            // screen pixels of what was grabbed
    glm::vec2 last{0.0f};
    glm::vec2 moved{0.0f};  // look drags since the last update
  };

  void pointer_down(std::int64_t id, glm::vec2 p, Runtime& runtime, const SceneView& view);
  void pointer_move(std::int64_t id, glm::vec2 p, glm::vec2 delta, const SceneView& view);
  void pointer_up(std::int64_t id, glm::vec2 p, Runtime& runtime);
  void drag_slider(Pointer& ptr, glm::vec2 p);
  void set_source(Runtime& runtime, const std::string& control, std::int64_t source, bool down);
  bool control_reachable(const SceneView& view, const std::string& control) const;
  void press_command_button(const SceneView& view);

  std::unordered_map<std::int64_t, Pointer> pointers_;
  // Which sources (keyboard, pad, pointer ids) hold a named control: pressed in the model by
  // the first, released with the last, so a key and a finger on the same control agree.
  std::unordered_map<std::string, std::vector<std::int64_t>> holders_;
  std::vector<Key> keys_down_;
  glm::vec2 pad_move_{0.0f}, pad_look_{0.0f};
  bool pad_fire_ = false;
  bool right_mouse_ = false;
  glm::vec2 mouse_look_{0.0f};
  glm::vec2 stick_knob_{0.0f};
  glm::vec2 stick_axis_{0.0f};
  bool stick_active_ = false;
};

}  // namespace lw
