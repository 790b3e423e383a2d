#pragma once
// The headless front door's ways of running: the JSON-lines session and the autopilot. Each
// returns the process exit code.

#include <iosfwd>
#include <string>

#include "session/autopilot.hpp"
#include "session/session.hpp"

namespace lw {

// The protocol's longest frame (`step`'s "dt"); the driver's session clamps to it, not to a
// real-time door's limit, because big steps are what tests use it for.
inline constexpr float kDriverMaxFrameSeconds = 3600.f;

// Answers JSON lines from `in` on `out` until the input ends, a "quit", or the game closes.
int run_session(const SessionOptions& options, float dt, std::istream& in, std::ostream& out, std::ostream& err);
// The autopilot from the launch scene, headless, at full speed; 0 when every level completed.
int run_autoplay(const SessionOptions& options, const AutopilotConfig& config, std::ostream& out, std::ostream& err);

// Plays a recording back headless (tool commands through the driver, as they were given) and
// checks every recorded log line and digest; 0 when the whole run matched, 1 at the first frame
// that differs (said on `err`), 2 when the file is not a recording.
int run_replay(const SessionOptions& options, const std::string& path, std::ostream& out, std::ostream& err);

}  // namespace lw
