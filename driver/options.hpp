#pragma once
// The `laserwing` command line, parsed into a plain struct before anything runs, so main only
// dispatches. Parsing never exits or prints: a bad command line comes back as `error`.

#include <cstdint>
#include <string>
#include <vector>

namespace lw {

struct Options {
  bool headless = false;
  bool help = false;
  bool check_scenes = false;
  bool autoplay = false;
  bool verbose = false;     // the autopilot narrates what it does, for people watching
  bool log_stderr = false;  // echo the game's log to standard error as it is written
  bool memory_prefs = false;
  std::string prefs_path;   // empty: the user's data directory
  std::string content_dir;  // empty: found by find_content_dir
  std::string scene;        // empty: the launch scene
  float dt = 1.f / 60.f;    // default raw frame time of `step` and of the autopilot
  int32_t first_level = 0;  // --levels A-B; last_level -1 means "up to the last level"
  int32_t last_level = -1;
  int32_t mode = 1;
};

struct ParsedOptions {
  Options options;
  std::string error;  // non-empty: what was wrong; the caller prints it and exits with code 2
};

ParsedOptions parse_options(const std::vector<std::string>& args);
std::string usage_text();

}  // namespace lw
