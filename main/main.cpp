// The `laserwing` executable: parse the one command line, then hand over to one front door. The
// only file that knows them all.
#include <iostream>
#include <string>
#include <vector>

#include "driver/launch.hpp"
#include "main/command_line.hpp"
#include "session/session.hpp"

int main(int argc, char** argv) {
  const lw::ParsedCommandLine parsed = lw::parse_command_line(std::vector<std::string>(argv + 1, argv + argc));
  if (!parsed.error.empty()) {
    std::cerr << "laserwing: " << parsed.error << "\n\n" << lw::usage_text();
    return 2;
  }
  lw::CommandLine line = parsed.line;
  line.session.argv0 = argv[0];
  if (line.help) {
    std::cout << lw::usage_text();
    return 0;
  }
  if (line.check_scenes) return lw::check_game_scenes(line.session, std::cout, std::cerr);
  if (!line.replay_path.empty()) return lw::run_replay(line.session, line.replay_path, std::cout, std::cerr);
  if (line.headless && !line.autoplay) return lw::run_session(line.session, line.dt, std::cin, std::cout, std::cerr);
  if (!line.headless) {
#ifdef LW_HAVE_WINDOW
    lw::WindowOptions window = line.window;
    window.session = line.session;
    window.autoplay = line.autoplay;
    window.autopilot = line.autopilot;
    window.dt = line.dt;
    const int rc = lw::run_windowed(window);
    if (rc != lw::kNoDisplay) return rc;  // kNoDisplay: it said why; the autopilot plays instead
#else
    std::cout << "laserwing: this build has no window (configured with LW_BUILD_APP=OFF); the autopilot plays headless instead\n";
#endif
  }
  return lw::run_autoplay(line.session, line.autopilot, std::cout, std::cerr);
}
