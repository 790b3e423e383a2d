// The `laserwing` executable: parse the command line, then hand over to one way of running.
#include <iostream>
#include <string>
#include <vector>

#include "driver/launch.hpp"
#include "driver/options.hpp"
#ifdef LW_HAVE_APP
#include "app/window_main.hpp"
#endif

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
#ifdef LW_HAVE_APP
  lw::WindowOptions window;
  std::string window_error;
  // Runs first because parse_options refuses words it does not know, so the window's own options
  // have to be dealt with before it sees args.
  if (!lw::take_window_options(args, window, window_error)) {
    std::cerr << "laserwing: " << window_error << "\n\n" << lw::window_usage_text();
    return 2;
  }
#endif
  const lw::ParsedOptions parsed = lw::parse_options(args);
  if (!parsed.error.empty()) {
    std::cerr << "laserwing: " << parsed.error << "\n\n" << lw::usage_text();
    return 2;
  }
  const lw::Options& o = parsed.options;
  if (o.help) {
    std::cout << lw::usage_text();
#ifdef LW_HAVE_APP
    std::cout << "\n" << lw::window_usage_text();
#endif
    return 0;
  }
  // The order of these tests decides between flags given together: --check-scenes wins over
  // --headless and --autoplay.
  if (o.check_scenes) return lw::run_check_scenes(o, argv[0], std::cout, std::cerr);
  // With both --headless and --autoplay this is skipped, and control reaches the autopilot call on
  // the last line.
  if (o.headless && !o.autoplay) return lw::run_session(o, argv[0], std::cin, std::cout, std::cerr);
  if (!o.headless) {
#ifdef LW_HAVE_APP
    window.game = o;
    window.argv0 = argv[0];
    const int rc = lw::run_windowed(window);
    // Any other code, success included, ends the program here.
    if (rc != lw::kNoDisplay) return rc;  // kNoDisplay: it said why; the autopilot plays instead
#else
    std::cout << "laserwing: this build has no window (configured with LW_BUILD_APP=OFF); the autopilot plays headless instead\n";
#endif
    // o is a const reference into parsed, so autoplay is set on a copy.
    lw::Options auto_o = o;
    auto_o.autoplay = true;
    return lw::run_autoplay(auto_o, argv[0], std::cout, std::cerr);
  }
  return lw::run_autoplay(o, argv[0], std::cout, std::cerr);
}
