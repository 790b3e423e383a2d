#include "driver/launch.hpp"

#include <iostream>
#include <string>

#include "driver/driver.hpp"

namespace lw {

int run_session(const SessionOptions& options, float dt, std::istream& in, std::ostream& out, std::ostream& err) {
  SessionOptions o = options;
  o.max_frame_seconds = kDriverMaxFrameSeconds;
  std::unique_ptr<Session> session = Session::open(o, err);
  if (!session) return 1;
  Driver driver(std::move(session), dt);
  std::string line;
  while (!driver.finished() && std::getline(in, line)) {
    out << driver.handle_line(line) << '\n';
    out.flush();  // the client waits for each answer before it writes the next line
  }
  return 0;
}

int run_autoplay(const SessionOptions& options, const AutopilotConfig& config, std::ostream& out, std::ostream& err) {
  SessionOptions o = options;
  o.scene.clear();  // the autopilot starts where a player starts
  o.max_frame_seconds = kDriverMaxFrameSeconds;
  std::unique_ptr<Session> session = Session::open(o, err);
  if (!session) return 1;
  open_levels_for_autoplay(session->runtime().prefs(), o.memory_prefs, config);
  return run_autopilot(*session, config, out).all_completed ? 0 : 1;
}

}  // namespace lw
