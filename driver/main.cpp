// The `laserwing` executable: parse the command line, then hand over to one way of running.
#include <iostream>
#include <string>
#include <vector>

#include "driver/launch.hpp"
#include "driver/options.hpp"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  const lw::ParsedOptions parsed = lw::parse_options(args);
  if (!parsed.error.empty()) {
    std::cerr << "laserwing: " << parsed.error << "\n\n" << lw::usage_text();
    return 2;
  }
  const lw::Options& o = parsed.options;
  if (o.help) {
    std::cout << lw::usage_text();
    return 0;
  }
  if (o.check_scenes) return lw::run_check_scenes(o, argv[0], std::cout, std::cerr);
  if (o.headless && !o.autoplay) return lw::run_session(o, argv[0], std::cin, std::cout, std::cerr);
  if (!o.headless) {
    // The window takes over here once the app exists.
    std::cout << "laserwing: the windowed game is not built yet; the autopilot plays headless instead\n";
    lw::Options auto_o = o;
    auto_o.autoplay = true;
    return lw::run_autoplay(auto_o, argv[0], std::cout, std::cerr);
  }
  return lw::run_autoplay(o, argv[0], std::cout, std::cerr);
}
