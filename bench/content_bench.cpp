// The whole "environment" scene, one frame: every level's objects present, the final hunt
// switched on, the hero hovering with the flight control held and the laser on (the ray test
// runs every frame), vehicles driving, rotors and windmills turning, countdown running. Against
// the dispatch floor: a bare loop of virtual calls over as many individually heap-allocated
// objects as the scene has components, in the same run.

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

#include "audio/audio_types.hpp"
#include "content/content_types.hpp"
#include "content/hero_controller.hpp"
#include "mission/laser.hpp"
#include "mission/mission_types.hpp"
#include "platform/runtime.hpp"
#include "progress/keys.hpp"

namespace {

constexpr int kFinalHunt = 11;
constexpr float kFrame = 1.f / 60.f;

std::unique_ptr<lw::Runtime> mission_in_flight() {
  auto rt = std::make_unique<lw::Runtime>(lw::make_memory_prefs());
  rt->log().set_echo(false);
  lw::register_mission_types(rt->types());
  lw::register_audio_types(rt->types());
  lw::register_content_types(rt->types());
  rt->add_scene_file("environment", LW_CONTENT_SCENES "/environment.json");
  rt->prefs().set_int(lw::progress::kCurrentLevel, kFinalHunt);
  rt->prefs().set_int(lw::progress::kMode, 1);
  if (!rt->load_scene_now("environment")) return nullptr;
  rt->input().press("Fly");
  rt->input().press("Lazer");
  rt->input().set_look_axis({0.15f, 0.f});
  // Past the first frames' starts and into steady flight.
  for (int i = 0; i < 120; ++i) rt->step(kFrame);
  const lw::SceneObject* hero = rt->scene()->find("Hero");
  if (!hero || !hero->require<lw::HeroController>().flying || !hero->require<lw::LaserScript>().LazerFlage) return nullptr;
  return rt;
}

size_t component_count(const lw::Scene& scene) {
  size_t n = 0;
  scene.for_each_object([&](lw::SceneObject& o) { n += o.components().size(); });
  return n;
}

void BM_environment_frame(benchmark::State& state) {
  auto rt = mission_in_flight();
  if (!rt) return state.SkipWithError("environment did not load, or the hero is not flying with the laser on");
  double seconds = 0.0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    rt->step(kFrame);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    // The ray test logs a line per frame; keep the log from growing across the run.
    if ((rt->frame_count() & 1023) == 0) {
      state.PauseTiming();
      rt->log().clear();
      state.ResumeTiming();
    }
  }
  state.counters["components"] = static_cast<double>(component_count(*rt->scene()));
  state.counters["objects"] = static_cast<double>(rt->scene()->object_count());
  state.counters["budget_pct"] = state.iterations() ? 100.0 * seconds / state.iterations() / (1.0 / 60.0) : 0.0;
}
BENCHMARK(BM_environment_frame)->Unit(benchmark::kMicrosecond);

struct Floor {
  virtual ~Floor() = default;
  virtual void on_update() = 0;
};
struct FloorTick : Floor {
  int64_t n = 0;
  void on_update() override { benchmark::DoNotOptimize(++n); }
};

void BM_dispatch_floor(benchmark::State& state) {
  auto rt = mission_in_flight();
  if (!rt) return state.SkipWithError("environment did not load, or the hero is not flying with the laser on");
  const size_t n = component_count(*rt->scene());
  std::vector<std::unique_ptr<Floor>> objects;
  objects.reserve(n);
  for (size_t i = 0; i < n; ++i) objects.push_back(std::make_unique<FloorTick>());
  for (auto _ : state) {
    for (auto& o : objects) o->on_update();
    benchmark::ClobberMemory();
  }
  state.counters["components"] = static_cast<double>(n);
}
BENCHMARK(BM_dispatch_floor)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
