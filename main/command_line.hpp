#pragma once
// The `laserwing` command line: one table of options for every front door, parsed into a plain
// struct before anything runs, so main only dispatches. Parsing never exits or prints: a bad
// command line comes back as `error`.

#include <string>
#include <vector>

#include "app/window_main.hpp"
#include "session/autopilot.hpp"
#include "session/session.hpp"

namespace lw {

struct CommandLine {
  bool headless = false;      // the JSON-lines driver (or, with autoplay, the headless autopilot)
  bool help = false;
  bool check_scenes = false;
  bool autoplay = false;
  std::string replay_path;    // play a recording back headless and check it (docs/replay.md)
  float dt = 1.f / 60.f;      // the driver's default step, the autopilot's and the screenshots' frame time
  SessionOptions session;     // store, content folder, start scene, log echo
  AutopilotConfig autopilot;  // levels, mode, narration (its dt is `dt`)
  WindowOptions window;       // screenshot, frames, level, size, offscreen, scripted taps
};

struct ParsedCommandLine {
  CommandLine line;
  std::string error;  // non-empty: what was wrong; the caller prints it and exits with code 2
};

ParsedCommandLine parse_command_line(const std::vector<std::string>& args);
std::string usage_text();

}  // namespace lw
