#pragma once
// The autopilot: plays the game from the launch scene through the menu and each level, using
// only what a player uses (menu buttons found by their bindings, the movement and look axes,
// the flight and fire controls). It reads the screen's state to decide, never writes it: no
// teleports, no field writes, no store writes. Also the level-design check: every level must
// be completed inside its countdown.

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

namespace lw {

class PrefsStore;

class Session;

struct AutopilotConfig {
  int32_t first_level = 0;
  int32_t last_level = -1;  // -1: through the last level the menu offers
  int32_t mode = 1;
  float dt = 1.f / 60.f;
  bool verbose = false;
  // The run stops as stuck after this many frames, whatever the game time says: a frame time
  // too small to move the game's clocks would otherwise never end it.
  int64_t max_frames = 20'000'000;
};

struct LevelResult {
  int32_t level = 0;
  std::string kind;        // "course" or "hunt"
  bool completed = false;
  std::string outcome;     // "completed", or why not
  double seconds = 0.0;    // game time from the mission's start to the complete panel (or the end)
  int32_t rings = 0, rings_total = 0;
  int32_t kills = 0, kills_target = 0;
};

struct AutopilotReport {
  std::vector<LevelResult> levels;
  bool all_completed = false;
  std::string error;  // set when the autopilot could not go on (menu stuck, level locked, ...)
  int script_faults = 0;  // "error: ..." lines the game logged on the way
};

// Runs from the session's current scene (normally the launch scene), acting only through the
// session's player actions. Writes one line per level and a summary to `out` (and, verbose,
// what it does on the way).
AutopilotReport run_autopilot(Session& session, const AutopilotConfig& config, std::ostream& out);

// Before the autopilot plays from a later level on a store that lives only for this run: opens
// the levels up to its first one in its mode, as a player who had played them would find them
// (the autopilot itself only plays). A saved store is left alone: a locked level stops the run
// with a line that says how to open it.
void open_levels_for_autoplay(PrefsStore& prefs, bool store_lives_only_for_this_run, const AutopilotConfig& config);

// "level 3 (hunt): completed in 54.2 s, kills 4/4"
std::string describe(const LevelResult& r);

}  // namespace lw
