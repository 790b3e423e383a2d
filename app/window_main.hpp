#pragma once
// The windowed front door: a game Session in an SDL window (or, for screenshots without X, an
// offscreen EGL framebuffer), with the renderer, input and sound, stepped with the frame time
// the window reports, following docs/frame.md. No game rule lives here.

#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "app/image_file.hpp"
#include "session/autopilot.hpp"
#include "session/session.hpp"

namespace lw {

class SoundDevice;

// Frames [from, to) after the last scripted tap; `to` < 0 runs to the end.
struct FrameSpan {
  int from = 0;
  int to = -1;
  bool covers(int frame) const { return frame >= from && (to < 0 || frame < to); }
  bool operator==(const FrameSpan&) const = default;
};
struct ScriptedHold {
  std::string control;
  FrameSpan span;
  bool operator==(const ScriptedHold&) const = default;
};
struct ScriptedAxis {
  glm::vec2 value{0.0f};
  FrameSpan span;
  bool operator==(const ScriptedAxis&) const = default;
};

struct WindowOptions {
  SessionOptions session;     // store, content folder, start scene, log echo
  bool autoplay = false;      // the autopilot plays headless first; the window shows where it ended
  AutopilotConfig autopilot;
  float dt = 1.f / 60.f;      // the fixed frame time of captured frames
  std::string screenshot;     // write a PNG after `frames` frames, then exit
  int frames = 0;             // 0 with a screenshot: 120 frames; 0 without: run until closed
  int level = -1;             // >= 0: write "CurrentLevel" (and "Mode" 1), start in "environment"
  int width = 1280, height = 720;
  bool offscreen = false;     // EGL surfaceless instead of a window
  // Scripted play, for screenshots and for playing a level by the player's controls: tap the
  // reachable buttons bound to these handlers ("Handler" or "Handler:arg"), one after another as
  // each becomes reachable; then hold controls, push the stick and the look axis, each over a
  // span of frames counted from the last tap.
  std::vector<std::string> taps;
  std::vector<ScriptedHold> holds;
  std::vector<ScriptedAxis> moves;  // where spans overlap, the one given last wins
  std::vector<ScriptedAxis> looks;
  // Record the session beside the preferences file (last-session.replay.jsonl, the one before
  // moved to previous-session.replay.jsonl) for a bug report to attach; not with a memory store
  // or a recording of the caller's own. The command line turns it on; tests leave it off.
  bool keep_last_replay = false;
  bool draw_ui = true;           // tests compare frames with and without the UI
  Bitmap* capture = nullptr;     // also receives the screenshot's pixels (tests)
  SoundDevice* sound = nullptr;  // an open device to play through instead of the default one (tests)
};

// run_windowed's exit code when no display is available for an interactive window; it has then
// written one line saying why and that the headless autopilot plays instead, which the caller
// runs. (Screenshots fall back to offscreen GL, and fail with exit code 1 without it.)
inline constexpr int kNoDisplay = 3;

int run_windowed(const WindowOptions& options);

}  // namespace lw
