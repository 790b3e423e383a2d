#pragma once
// The headless front door: answers one JSON command line with one JSON answer line (the
// protocol of docs/driver.md, a public interface: keep it stable) over a game Session. The
// player's commands (press, slide, control, axes, focus, step) go through the session's one
// frame call, exactly as the window's input does; the tool commands (get, set, move, ...) read
// and write the scene directly. It holds no game rules.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/audio.hpp"
#include "platform/reflect.hpp"
#include "platform/runtime.hpp"
#include "session/session.hpp"

namespace lw {

class Driver {
 public:
  // Over a started session (the game's, from Session::open).
  Driver(std::unique_ptr<Session> session, float default_dt);
  // Over a bare session: built-in types only, no scene (tests add their own).
  explicit Driver(std::unique_ptr<PrefsStore> prefs, float default_dt = 1.f / 60.f);

  Session& session() { return *session_; }
  Runtime& runtime() { return session_->runtime(); }
  float default_dt() const { return default_dt_; }

  // One line in, one line out (no newline). Never throws.
  std::string handle_line(std::string_view line);
  // The same on parsed JSON, for in-process callers.
  Json handle(const Json& request);
  // True once the session must end: a "quit" command, or the game asked to close.
  bool finished() const { return finished_; }

 private:
  struct OneShot {
    detail::HandleId source;
    Json path;  // the source's path when it played (null if it was already gone)
    std::string clip;
  };

  Json dispatch(const std::string& cmd, const Json& req);
  Scene& need_scene();
  // Runs `frames` frames of `dt`; stops early when the game asks to close.
  void step(int64_t frames, float dt);
  ActionOutcome act(const PlayerAction& action);
  // With "wait" in the request: steps up to that many frames until `blocked` answers nothing
  // (the target can be used now), then answers the frames stepped; refuses the command when it
  // still answers a reason after the last one. Without "wait": 0 frames, nothing checked.
  int64_t wait_for(const std::string& cmd, const Json& req, const std::function<std::string()>& blocked);
  void drain_audio();

  Json cmd_step(const Json& req);
  Json cmd_scene(const Json& req);
  Json cmd_objects(const Json& req);
  Json cmd_object(const Json& req);
  Json cmd_get(const Json& req);
  Json cmd_set(const Json& req);
  Json cmd_press(const Json& req);
  // The button a press names (by path, or the one reachable button bound to the handler).
  SceneObject* find_button(const std::string& cmd, const Json& req, const std::optional<std::string>& path,
                           const std::optional<std::string>& handler, const std::string& component);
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
  Json cmd_call(const Json& req);
  Json cmd_show(const Json& req, bool show);
  Json cmd_load(const Json& req);
  Json cmd_reachable(const Json& req);
  Json cmd_digest(const Json& req);

  std::unique_ptr<Session> session_;
  Runtime& runtime_;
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
