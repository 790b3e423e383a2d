/*
 * Loads mission levels, steps them at a fixed 1/60 s and times how long a step and a draw-list
 * build take. The search for the largest level and the measurement both enter through start_level,
 * so both look at a level after the same settling second. Each call restarts the scene in the
 * caller's session, which stays on the last level started.
 */
#include "app/frame_work.hpp"

#include <algorithm>
#include <chrono>
#include <sstream>
#include <vector>

#include "app/render/draw_list.hpp"
#include "app/scene_view.hpp"
#include "platform/runtime.hpp"
#include "session/session.hpp"
#include "progress/vocabulary.hpp"

namespace lw {
namespace {

constexpr float frame_seconds = 1.0f / 60.0f;

// Both prefs are written before start_scene, so the scene starts with them in place.
bool start_level(Session& session, int level) {
  session.runtime().prefs().set_int(progress::kMode, 1);
  session.runtime().prefs().set_int(progress::kCurrentLevel, level);
  std::ostringstream problems;
  if (!session.start_scene(vocab::scenes::kMission, problems)) return false;
  for (int i = 0; i < 60; ++i) session.step(frame_seconds);
  return true;
}

// Takes a copy because nth_element reorders it. An even count gives the upper middle value: {4, 1,
// 3, 2} picks index 2, which is 3.
double median(std::vector<double> v) {
  if (v.empty()) return 0.0;
  std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
  return v[v.size() / 2];
}

}  // namespace

int largest_mission_level(Session& session, int width, int height, int levels) {
  SceneView view;
  Frame3D frame;
  UiList ui;
  int best = -1;
  std::size_t most = 0;
  for (int level = 0; level < levels && start_level(session, level); ++level) {
    view.build(session.runtime(), width, height, frame, ui);
    // best < 0 lets the first level count even with no instances; on a tie the lower level stays.
    if (best < 0 || frame.instances.size() > most) {
      most = frame.instances.size();
      best = level;
    }
  }
  return best;
}

FrameWork measure_frame_work(Session& session, int level, int frames, int width, int height) {
  FrameWork out;
  if (level < 0 || frames <= 0 || !start_level(session, level)) return out;
  SceneView view;
  Frame3D frame;
  UiList ui;
  std::vector<double> steps, builds;
  steps.reserve(static_cast<std::size_t>(frames));
  builds.reserve(static_cast<std::size_t>(frames));
  using clock = std::chrono::steady_clock;
  for (int i = 0; i < frames; ++i) {
    const auto t0 = clock::now();
    session.step(frame_seconds);
    const auto t1 = clock::now();
    view.build(session.runtime(), width, height, frame, ui);
    const auto t2 = clock::now();
    // Drained after t2, so the log's cost stays out of both samples.
    session.runtime().log().drain();
    steps.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
    builds.push_back(std::chrono::duration<double, std::milli>(t2 - t1).count());
  }
  // The same work again in five runs timed whole, with no clock read inside them.
  constexpr int runs = 5;
  // 600 frames give 120 per run; 3 frames give 1, so five are still timed.
  const int per_run = std::max(1, frames / runs);
  for (int r = 0; r < runs; ++r) {
    const auto t0 = clock::now();
    for (int i = 0; i < per_run; ++i) {
      session.step(frame_seconds);
      view.build(session.runtime(), width, height, frame, ui);
      session.runtime().log().drain();
    }
    const double ms = std::chrono::duration<double, std::milli>(clock::now() - t0).count() / per_run;
    if (r == 0 || ms < out.frame_best_ms) out.frame_best_ms = ms;
  }
  // Set only here, so an early return leaves level at -1.
  out.level = level;
  out.frames = frames;
  out.instances = static_cast<int>(frame.instances.size());
  for (double s : steps) out.step_ms += s / frames;
  for (double b : builds) out.build_ms += b / frames;
  out.step_median_ms = median(steps);
  out.build_median_ms = median(builds);
  return out;
}

}  // namespace lw
