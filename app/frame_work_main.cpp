// lw_frame_work: the game's own work per frame (a step and building the draw lists) on the
// mission's largest level, natively; the browser page measures the same with the same code
// (laserwing.frameWork), and bench/web_bench.js sets the two side by side.
// usage: lw_frame_work [FRAMES] [WIDTHxHEIGHT]   prints one JSON line
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>

#include "app/frame_work.hpp"
#include "session/session.hpp"

int main(int argc, char** argv) {
  const int frames = argc > 1 ? std::atoi(argv[1]) : 600;
  int width = 844, height = 390;
  if (argc > 2 && std::sscanf(argv[2], "%dx%d", &width, &height) != 2) {
    std::cerr << "usage: lw_frame_work [FRAMES] [WIDTHxHEIGHT]\n";
    return 2;
  }
  lw::SessionOptions options;
  options.memory_prefs = true;
  options.argv0 = argv[0];
  std::ostringstream problems;
  auto session = lw::Session::open(options, problems);
  if (!session || frames <= 0) {
    std::cerr << problems.str() << "lw_frame_work: the game does not start\n";
    return 1;
  }
  session->runtime().log().set_echo(false);
  const int level = lw::largest_mission_level(*session, width, height);
  const lw::FrameWork w = lw::measure_frame_work(*session, level, frames, width, height);
  std::printf("{\"level\":%d,\"frames\":%d,\"instances\":%d,\"step_ms\":%.4f,\"build_ms\":%.4f,"
              "\"step_median_ms\":%.4f,\"build_median_ms\":%.4f,\"frame_best_ms\":%.4f}\n",
              w.level, w.frames, w.instances, w.step_ms, w.build_ms, w.step_median_ms, w.build_median_ms,
              w.frame_best_ms);
  return w.level >= 0 ? 0 : 1;
}
