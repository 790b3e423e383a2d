// The whole "environment" scene, one frame: every level's objects present, the final hunt
// switched on, the hero hovering with the flight control held and the laser on (the ray test
// runs every frame), vehicles driving, rotors and windmills turning, countdown running. Against
// the dispatch floor: a bare loop of virtual calls over as many individually heap-allocated
// objects as the scene has components, in the same run. The same frame again with the final
// hunt copied until the scene holds 10x and 100x the objects, to show how the frame grows; and
// the scene's load against parsing its file alone.

#include <benchmark/benchmark.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

#include <nlohmann/json.hpp>

#include "bench/alloc_counter.hpp"
#include "bench/ratio_reporter.hpp"

#include "audio/audio_types.hpp"
#include "content/content_types.hpp"
#include "content/hero_controller.hpp"
#include "mission/game_manager.hpp"
#include "mission/laser.hpp"
#include "mission/mission_types.hpp"
#include "platform/runtime.hpp"
#include "progress/keys.hpp"

namespace {

constexpr int kFinalHunt = 11;
constexpr float kFrame = 1.f / 60.f;

std::string environment_text() {
  std::ifstream in(LW_CONTENT_SCENES "/environment.json", std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

int count_objects(const nlohmann::json& o) {
  int n = 1;
  if (o.contains("children")) for (const auto& c : o["children"]) n += count_objects(c);
  return n;
}

// Path references into the copied level point into the copy instead.
void repoint(nlohmann::json& j, const std::string& from, const std::string& to) {
  if (j.is_string()) {
    const std::string& s = j.get_ref<const std::string&>();
    if (s.rfind(from, 0) == 0) j = to + s.substr(from.size());
  } else if (j.is_structured()) {
    for (auto& v : j) repoint(v, from, to);
  }
}

// The environment with `copies` copies of the final hunt, all active, each lifted clear of the
// others; with a `factor` instead, as many as make about that many times the objects.
std::string environment_with_hunts(int copies, int factor = 0) {
  std::string text = environment_text();
  if (copies <= 0 && factor <= 1) return text;
  nlohmann::json doc = nlohmann::json::parse(text, nullptr, true, true);
  int total = 0;
  for (const auto& o : doc["objects"]) total += count_objects(o);
  nlohmann::json* levels = nullptr;
  for (auto& o : doc["objects"]) if (o["name"] == "Levels") levels = &o;
  const nlohmann::json hunt = (*levels)["children"][kFinalHunt];
  const std::string name = hunt["name"];
  if (factor > 1) copies = (factor - 1) * total / count_objects(hunt);
  for (int k = 0; k < copies; ++k) {
    nlohmann::json copy = hunt;
    const std::string copy_name = name + "_copy" + std::to_string(k);
    copy["name"] = copy_name;
    copy["active"] = true;
    copy["position"] = {0.0, 200.0 * (k + 1), 0.0};
    repoint(copy, "Levels/" + name + "/", "Levels/" + copy_name + "/");
    (*levels)["children"].push_back(std::move(copy));
  }
  return doc.dump();
}

std::unique_ptr<lw::Runtime> mission_in_flight(int factor = 1, int hunt_copies = 0) {
  auto rt = std::make_unique<lw::Runtime>(lw::make_memory_prefs());
  rt->log().set_echo(false);
  lw::register_mission_types(rt->types());
  lw::register_audio_types(rt->types());
  lw::register_content_types(rt->types());
  if (factor <= 1 && hunt_copies <= 0) {
    rt->add_scene_file("environment", LW_CONTENT_SCENES "/environment.json");
  } else {
    rt->add_scene_text("environment", environment_with_hunts(hunt_copies, factor));
  }
  rt->prefs().set_int(lw::progress::kCurrentLevel, kFinalHunt);
  rt->prefs().set_int(lw::progress::kMode, 1);
  if (!rt->load_scene_now("environment")) return nullptr;
  // The briefing holds the hero's controls until it is closed, as its OK button would.
  rt->step(kFrame);
  if (!lw::GameManagerScript::GameScriptInstance) return nullptr;
  lw::GameManagerScript::GameScriptInstance->ObjectivePanelFunction();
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

void run_frames(benchmark::State& state, lw::Runtime* rt) {
  if (!rt) return state.SkipWithError("environment did not load, or the hero is not flying with the laser on");
  double seconds = 0.0;
  const long before = lw::bench::allocations.load();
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
  state.counters["updating"] = static_cast<double>(rt->scene()->updating_count());
  state.counters["budget_pct"] = state.iterations() ? 100.0 * seconds / state.iterations() / (1.0 / 60.0) : 0.0;
  // The log keeps its lines (the ray's "Not Hit" every frame) until it is cleared: those are
  // the only allocations a steady frame may make.
  lw::bench::report_allocations(state, before);
}

void BM_environment_frame(benchmark::State& state) {
  auto rt = mission_in_flight(static_cast<int>(state.range(0)));
  run_frames(state, rt.get());
}
BENCHMARK(BM_environment_frame)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMicrosecond);

// Like for like: the same frame with 1, 10 or 100 copies of the hunt in progress added, each copy
// the same work. Taking the plain frame off every row leaves what the copies cost, so per copy
// the rows compare the same work at growing scale.
void BM_hunt_copies_frame(benchmark::State& state) {
  auto rt = mission_in_flight(1, static_cast<int>(state.range(0)));
  run_frames(state, rt.get());
  state.counters["hunt_copies"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_hunt_copies_frame)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMicrosecond);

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

std::unique_ptr<lw::Runtime> environment_runtime() {
  auto rt = std::make_unique<lw::Runtime>(lw::make_memory_prefs());
  rt->log().set_echo(false);
  lw::register_mission_types(rt->types());
  lw::register_audio_types(rt->types());
  lw::register_content_types(rt->types());
  rt->add_scene_file("environment", LW_CONTENT_SCENES "/environment.json");
  return rt;
}

// Reading the file, building every object and component, resolving every path: a load of a
// scene loaded before (every level after the first), whose file reads the same, so its parsed
// document is kept.
void BM_environment_load(benchmark::State& state) {
  auto rt = environment_runtime();
  for (auto _ : state) {
    if (!rt->load_scene_now("environment")) return state.SkipWithError("environment did not load");
  }
  state.counters["objects"] = static_cast<double>(rt->scene()->object_count());
}
BENCHMARK(BM_environment_load)->Unit(benchmark::kMillisecond);

// The same with the file registered anew each time, so it is parsed too: the first load.
void BM_environment_load_first(benchmark::State& state) {
  auto rt = environment_runtime();
  for (auto _ : state) {
    rt->add_scene_file("environment", LW_CONTENT_SCENES "/environment.json");
    if (!rt->load_scene_now("environment")) return state.SkipWithError("environment did not load");
  }
  state.counters["objects"] = static_cast<double>(rt->scene()->object_count());
}
BENCHMARK(BM_environment_load_first)->Unit(benchmark::kMillisecond);

void BM_environment_parse(benchmark::State& state) {
  const std::string text = environment_text();
  for (auto _ : state) {
    auto j = nlohmann::json::parse(text, nullptr, true, true);
    benchmark::DoNotOptimize(j);
  }
  state.counters["MB/s"] = benchmark::Counter(static_cast<double>(text.size()) * static_cast<double>(state.iterations()) / 1e6,
                                              benchmark::Counter::kIsRate);
}
BENCHMARK(BM_environment_parse)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return lw::bench::run_with_ratios(
      argc, argv,
      {{"frame vs dispatch floor", "BM_environment_frame/1", "BM_dispatch_floor", 4.0},
       {"frame at 10x objects, per object vs 1x", "BM_environment_frame/10", "BM_environment_frame/1", 1.1, 1.0, false,
        "objects"},
       {"frame at 100x objects, per object vs 1x", "BM_environment_frame/100", "BM_environment_frame/1", 1.1, 1.0, false,
        "objects"},
       // Every copy is a hunt in progress, so the per-frame work grows faster than the objects.
       {"frame at 10x objects, per updating component", "BM_environment_frame/10", "BM_environment_frame/1", 1.1, 1.0,
        false, "updating"},
       {"frame at 100x objects, per updating component", "BM_environment_frame/100", "BM_environment_frame/1", 1.1, 1.0,
        false, "updating"},
       lw::bench::Ratio::with_base({"added hunts: 10 copies vs 1, per copy", "BM_hunt_copies_frame/10",
                                    "BM_hunt_copies_frame/1", 1.1, 1.0, false, "hunt_copies"},
                                   "BM_environment_frame/1"),
       lw::bench::Ratio::with_base({"added hunts: 100 copies vs 1, per copy", "BM_hunt_copies_frame/100",
                                    "BM_hunt_copies_frame/1", 1.1, 1.0, false, "hunt_copies"},
                                   "BM_environment_frame/1"),
       {"first load: building vs parsing", "BM_environment_load_first", "BM_environment_parse", 1.0, 1.0, true},
       {"load again vs first load", "BM_environment_load", "BM_environment_load_first", 0.5}});
}
