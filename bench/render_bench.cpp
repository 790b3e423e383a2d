// Renderer throughput offscreen (EGL surfaceless, Mesa's software rasteriser when no GPU):
// frames per second for a busy level of 2,000 instances plus the UI at 1280x720, against an
// empty frame and the UI alone; and the real mission scene on its largest level, the game
// stepping as it does in the window. Draw calls per frame as the renderer counts them.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

#include "app/demo/demo_scene.hpp"
#include "app/egl_backend.hpp"
#include "app/render/renderer.hpp"
#ifdef LW_HAVE_GAME
#include <sstream>

#include "app/scene_view.hpp"
#include "platform/runtime.hpp"
#include "session/session.hpp"
#endif

namespace {

constexpr int width = 1280, height = 720;

struct Context {
  lw::EglBackend backend;
  lw::Renderer renderer;
  std::string error;
  int samples = -1;
  bool ok = false;

  bool open(int msaa) {
    if (ok && samples == msaa) return true;
    renderer.shutdown();
    backend.close();
    lw::WindowConfig config;
    config.width = width;
    config.height = height;
    config.msaa_samples = msaa;
    ok = backend.open(config, error) && renderer.init(error);
    samples = msaa;
    return ok;
  }
};

Context& context() {
  static Context c;
  return c;
}

void run_frames(benchmark::State& state, int instances, bool with_ui, bool with_world) {
  Context& c = context();
  if (!c.open(static_cast<int>(state.range(1)))) {
    state.SkipWithError(("offscreen GL unavailable: " + c.error).c_str());
    return;
  }
  // The scene is built once: filling the lists is the caller's cost, not the renderer's.
  lw::Frame3D frame;
  lw::UiList ui;
  lw::build_crowd_scene(instances, 0.0f, width, height, frame, ui);
  if (!with_world) {
    frame.clear_lists();
    frame.ground.visible = false;
  }
  if (!with_ui) ui.clear();
  float t = 0.0f;
  for (auto _ : state) {
    frame.time = t;
    c.renderer.render(frame, ui, {c.backend.framebuffer(), width, height});
    c.backend.swap();  // glFinish: the frame is really drawn before the clock stops
    t += 1.0f / 60.0f;
  }
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                             benchmark::Counter::kIsRate);
  state.counters["draw_calls"] = c.renderer.stats().draw_calls;
  state.counters["instances"] = c.renderer.stats().instances;
  state.counters["drawn"] = c.renderer.stats().instances_drawn;
  state.counters["coarse"] = c.renderer.stats().instances_coarse;
}

void BM_crowd_with_ui(benchmark::State& state) {
  run_frames(state, static_cast<int>(state.range(0)), true, true);
}
void BM_crowd_no_ui(benchmark::State& state) {
  run_frames(state, static_cast<int>(state.range(0)), false, true);
}
void BM_ui_only(benchmark::State& state) { run_frames(state, 0, true, false); }
void BM_empty_frame(benchmark::State& state) { run_frames(state, 0, false, false); }

// Arguments: instances, MSAA samples.
BENCHMARK(BM_crowd_with_ui)->Args({2000, 0})->Args({2000, 4})->Args({500, 0})
    ->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_crowd_no_ui)->Args({2000, 0})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ui_only)->Args({0, 0})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_empty_frame)->Args({0, 0})->Unit(benchmark::kMillisecond)->UseRealTime();

#ifdef LW_HAVE_GAME
// The mission scene with level L switched on, after the briefing's first second.
std::unique_ptr<lw::Session> mission(int level, std::string& error) {
  lw::SessionOptions o;
  o.memory_prefs = true;
  o.content_dir = LW_GAME_CONTENT_DIR;
  std::ostringstream err;
  auto driver = lw::Session::open(o, err);
  if (!driver) {
    error = err.str();
    return nullptr;
  }
  lw::Runtime& rt = driver->runtime();
  rt.prefs().set_int("Mode", 1);
  rt.prefs().set_int("CurrentLevel", level);
  if (!rt.load_scene_now("environment")) {
    error = "the environment scene does not load";
    return nullptr;
  }
  for (int i = 0; i < 60; ++i) rt.step(1.0f / 60.0f);
  return driver;
}

// Level with the most to draw: the one a frame rate target must hold on.
int largest_level(Context& c, int& drawn) {
  int best = 0;
  drawn = -1;
  lw::SceneView view;
  lw::Frame3D frame;
  lw::UiList ui;
  std::string error;
  for (int level = 0; level < 12; ++level) {
    auto d = mission(level, error);
    if (!d) return -1;
    view.build(d->runtime(), width, height, frame, ui);
    c.renderer.render(frame, ui, {c.backend.framebuffer(), width, height});
    if (c.renderer.stats().instances_drawn > drawn) {
      drawn = c.renderer.stats().instances_drawn;
      best = level;
    }
  }
  return best;
}

void BM_mission_largest_level(benchmark::State& state) {
  Context& c = context();
  if (!c.open(static_cast<int>(state.range(0)))) {
    state.SkipWithError(("offscreen GL unavailable: " + c.error).c_str());
    return;
  }
  int drawn = 0;
  const int level = largest_level(c, drawn);
  std::string error;
  auto driver = level >= 0 ? mission(level, error) : nullptr;
  if (!driver) {
    state.SkipWithError(("the game does not start: " + error).c_str());
    return;
  }
  lw::Runtime& rt = driver->runtime();
  lw::SceneView view;
  lw::Frame3D frame;
  lw::UiList ui;
  for (auto _ : state) {
    driver->step(1.0f / 60.0f);
    rt.log().drain();
    view.build(rt, width, height, frame, ui);
    c.renderer.render(frame, ui, {c.backend.framebuffer(), width, height});
    c.backend.swap();
  }
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                             benchmark::Counter::kIsRate);
  state.counters["level"] = level;
  state.counters["draw_calls"] = c.renderer.stats().draw_calls;
  state.counters["instances"] = c.renderer.stats().instances;
  state.counters["drawn"] = c.renderer.stats().instances_drawn;
}
BENCHMARK(BM_mission_largest_level)->Arg(0)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif

}  // namespace

BENCHMARK_MAIN();
