#pragma once
// The headless driver: owns a Runtime and answers one JSON command line with one JSON answer
// line (the protocol of docs/driver.md, a public interface: keep it stable). It acts only as a
// player or a test tool would, through the Runtime's public calls; it holds no game rules.
// The player's actions (press, slide, control, axes, step) are also C++ calls, so the autopilot
// uses exactly what a protocol client uses.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/audio.hpp"
#include "platform/reflect.hpp"
#include "platform/runtime.hpp"

namespace lw {

class Button;

// One button found by what it is bound to.
struct ButtonMatch {
  Ref<SceneObject> object;
  Ref<Button> button;
};

struct PressOutcome {
  bool pressed = false;  // the click bindings ran
  std::string reason;    // why not, when not pressed
};

class Driver {
 public:
  explicit Driver(std::unique_ptr<PrefsStore> prefs, float default_dt = 1.f / 60.f);

  Runtime& runtime() { return runtime_; }
  float default_dt() const { return default_dt_; }

  // One line in, one line out (no newline). Never throws.
  std::string handle_line(std::string_view line);
  // The same on parsed JSON, for in-process callers.
  Json handle(const Json& request);
  // True once the session must end: a "quit" command, or the game asked to close.
  bool finished() const { return finished_; }

  // --- the player's actions ---
  // Runs `frames` frames of `dt`; stops early when the game asks to close.
  void step(int64_t frames, float dt);
  // Taps the button on `object`: acts only when it is reachable (active in the scene, on no
  // panel out of view), enabled and interactable.
  PressOutcome press(SceneObject& object);
  // Buttons a player can reach whose click bindings call `handler` with `arg`; `component`
  // (optional, may be empty) restricts the handler's component type.
  std::vector<ButtonMatch> reachable_buttons(std::string_view handler, const Json& arg, std::string_view component = {});
  void set_control(std::string_view name, bool down);
  void set_axes(std::optional<Vec2> move, std::optional<Vec2> look);

 private:
  struct OneShot {
    detail::HandleId source;
    Json path;  // the source's path when it played (null if it was already gone)
    std::string clip;
  };

  Json dispatch(const std::string& cmd, const Json& req);
  Scene& need_scene();
  void drain_audio();

  Json cmd_step(const Json& req);
  Json cmd_scene(const Json& req);
  Json cmd_objects(const Json& req);
  Json cmd_object(const Json& req);
  Json cmd_get(const Json& req);
  Json cmd_set(const Json& req);
  Json cmd_press(const Json& req);
  Json cmd_slide(const Json& req);
  Json cmd_control(const Json& req);
  Json cmd_axes(const Json& req);
  Json cmd_move(const Json& req);
  Json cmd_aim(const Json& req);
  Json cmd_prefs(const Json& req);
  Json cmd_log(const Json& req);
  Json cmd_audio(const Json& req);
  Json cmd_time(const Json& req);
  Json cmd_focus(const Json& req);
  Json cmd_quit(const Json& req);

  Runtime runtime_;
  float default_dt_;
  bool finished_ = false;
  bool quit_reported_ = false;
  AudioCursor audio_cursor_;
  std::vector<OneShot> one_shots_;  // since the last "audio" command, oldest first
  size_t one_shots_dropped_ = 0;    // the oldest are dropped when nobody asks for a long time
};

// Writes an answer on one line. Floats holding a 32-bit value print as the shortest decimal
// that reads back to the same float (0.4, not 0.4000000059604645); text that is not valid
// UTF-8 is replaced, never thrown on.
std::string to_line(Json answer);

}  // namespace lw
