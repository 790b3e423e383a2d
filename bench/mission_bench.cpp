// Mission scene: one frame of a hunt in progress (countdown running, laser held, ray test on,
// enemies polling their bars, the kill objective polling, props turning, briefing typing)
// against the engine's dispatch floor: the same number of live components doing nothing.
// Allocations per steady frame are reported as a counter.
#include <string>

#include "bench/alloc_counter.hpp"
#include "bench/ratio_reporter.hpp"
#include "mission/mission_types.hpp"
#include "platform/runtime.hpp"

namespace {

// DestroyCounter in mission_scene is typed out by hand with twelve entries, one per level, so a
// change here has to be made there as well.
constexpr int kLevels = 12;
// This level alone gets a LevelScript and enemies. Its number is also written to the CurrentLevel
// pref before the scene loads, so the two cannot drift apart.
constexpr int kHuntLevel = 3;

// The cheapest possible component: one virtual update that bumps a counter. DoNotOptimize makes
// the increment observable, so the compiler cannot drop the body and leave less than a call to
// measure.
class Tick : public lw::Component {
  LW_COMPONENT(Tick)
 public:
  int64_t n = 0;
  void on_update() override { benchmark::DoNotOptimize(++n); }
};

// Builds a JSON array of numbered paths: list("Levels/L", 3) gives
// ["Levels/L0","Levels/L1","Levels/L2"], and n = 0 gives []. The prefix goes in unescaped, so it
// must hold no quotes or backslashes.
std::string list(const std::string& prefix, int n) {
  std::string s = "[";
  for (int i = 0; i < n; ++i) s += (i ? ",\"" : "\"") + prefix + std::to_string(i) + "\"";
  return s + "]";
}

// One enemy object as JSON. The paths repeat the nesting that mission_scene builds: enemy(3, 2)
// sits at x = 12 and refers to Levels/L3/Car2/Bar, /Boom, /Wreck and /Body. Renaming a child, or
// moving the enemy under another parent, means changing the path too.
std::string enemy(int level, int i) {
  const std::string path = "Levels/L" + std::to_string(level) + "/Car" + std::to_string(i);
  return R"({"name": "Car)" + std::to_string(i) + R"(", "tag": "enemy", "position": [)" + std::to_string(i * 6) +
         R"(, 0, 40], "components": [
      {"type": "EnemyPowerScript", "EnemyPower": ")" + path + R"(/Bar"},
      {"type": "DestroyEnemyScript", "DestroyParticle": ")" + path + R"(/Boom", "CarDestroy": ")" + path +
         R"(/Wreck", "OriginalCar": ")" + path + R"(/Body"}],
     "children": [{"name": "Bar", "components": [{"type": "Image"}]}, {"name": "Boom", "active": false},
                  {"name": "Wreck", "active": false}, {"name": "Body"}]})";
}

// A mission with `enemies` enemies on the hunt level and `fans` spinning props.
std::string mission_scene(int enemies, int fans) {
  // Three lists grown side by side, with one entry per level in each, so that index l means the
  // same level in Levels, LevelsText and positions of the manager.
  std::string levels, texts, starts;
  for (int l = 0; l < kLevels; ++l) {
    const std::string n = std::to_string(l);
    std::string children;
    if (l == kHuntLevel) {
      for (int i = 0; i < enemies; ++i) children += (i ? "," : "") + enemy(l, i);
    }
    // Levels are written inactive, the hunt level included; the other levels are empty shells that
    // just fill their slots in the manager's list.
    levels += std::string(l ? "," : "") + R"({"name": "L)" + n + R"(", "active": false)" +
              (l == kHuntLevel ? R"(, "components": [{"type": "LevelScript"}])" : "") + R"(, "children": [)" +
              children + "]}";
    texts += std::string(l ? "," : "") + R"({"name": "T)" + n + R"(", "active": false, "components": [{"type": "Text"},
        {"type": "TypeWriterEffect", "delay": 0.05, "fullText": "Destroy the patrol cars before the clock runs out. They drive in loops around the square."}]})";
    starts += std::string(l ? "," : "") + R"({"name": "S)" + n + R"(", "position": [)" + std::to_string(l * 10) +
              R"(, 2, 0]})";
  }
  std::string props;
  for (int i = 0; i < fans; ++i) {
    props += std::string(i ? "," : "") + R"({"name": "Fan)" + std::to_string(i) + R"(", "position": [)" +
             std::to_string(i * 3) + R"(, 8, -20], "components": [{"type": "fanRouting"}]})";
  }
  // The manager, the timer and the laser refer to objects by path from the root, such as
  // Canvas/Objective/Ok, so each name here is half of a reference further down. The level, text
  // and start names must keep the L, T and S prefixes that the list calls use.
  return R"({"objects": [
    {"name": "Levels", "children": [)" + levels + R"(]},
    {"name": "Starts", "children": [)" + starts + R"(]},
    {"name": "Props", "children": [)" + props + R"(]},
    {"name": "Canvas", "children": [
      {"name": "Objective", "children": [{"name": "Ok", "active": false},)" + texts + R"(]},
      {"name": "Pause", "active": false}, {"name": "Fail", "active": false}, {"name": "Complete", "active": false},
      {"name": "Exit", "active": false}, {"name": "Setting", "active": false}, {"name": "Loading", "active": false},
      {"name": "Fly", "active": false}, {"name": "Fire", "active": false},
      {"name": "Countdown", "components": [{"type": "Text"}]}]},
    {"name": "Music", "components": [{"type": "AudioSource"}]},
    {"name": "Hero", "components": [{"type": "Animator"}, {"type": "playerscript"},
        {"type": "LaserScript", "LaserObject": "Hero/Beam", "PlayerCamera": "Hero/Cam"}],
     "children": [{"name": "Beam", "active": false},
                  {"name": "Cam", "position": [0, 1.5, 0], "components": [{"type": "RaycastDetectScript", "enabled": false}]}]},
    {"name": "Manager", "components": [
      {"type": "Timer", "FailPanel": "Canvas/Fail", "countdowntext": "Canvas/Countdown"},
      {"type": "GameManagerScript", "ObjectivePanel": "Canvas/Objective", "OkButton": "Canvas/Objective/Ok",
       "PausePanel": "Canvas/Pause", "FailPanel": "Canvas/Fail", "CompletePanel": "Canvas/Complete",
       "ExitPanel": "Canvas/Exit", "SettingPanel": "Canvas/Setting", "LoadingPanel": "Canvas/Loading",
       "Level1": "Music", "Flybutton": "Canvas/Fly", "Firebutton": "Canvas/Fire",
       "Levels": )" + list("Levels/L", kLevels) + R"(, "LevelsText": )" + list("Canvas/Objective/T", kLevels) +
         R"(, "positions": )" + list("Starts/S", kLevels) + R"(, "Player": "Hero",
       "DestroyCounter": [8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8]}]}]})";
}

// One root object per component, each with a single Tick, so the object count grows with the
// component count.
std::string floor_scene(int components) {
  std::string json = R"({"objects":[)";
  for (int i = 0; i < components; ++i) {
    json += (i ? "," : "") + std::string(R"({"name":"o)") + std::to_string(i) + R"(","components":[{"type":"Tick"}]})";
  }
  return json + "]}";
}

// Live per-frame components of the mission scene: countdown, laser, ray, two per enemy, the
// objective, the fans and the animator.
int mission_per_frame_components(int enemies, int fans) { return 3 + 2 * enemies + 1 + fans + 1; }

// The benchmark library may call this several times with growing iteration counts. Each call
// builds a fresh runtime and scene, outside the timed loop.
void BM_MissionFrame(benchmark::State& state) {
  const int enemies = static_cast<int>(state.range(0));
  const int fans = static_cast<int>(state.range(1));
  lw::Runtime rt(lw::make_memory_prefs());
  rt.log().set_echo(false);
  lw::register_mission_types(rt.types());
  rt.prefs().set_int("CurrentLevel", kHuntLevel);
  rt.add_scene_text("environment", mission_scene(enemies, fans));
  // SkipWithError marks the run as failed but does not leave the function, hence the explicit
  // return.
  if (!rt.load_scene_now("environment")) {
    state.SkipWithError("mission scene did not load");
    return;
  }
  rt.step(1.f / 60);
  // Pressed once and not released in this function, which is what keeps the laser held through the
  // timed frames.
  rt.input().press("Lazer");
  for (int i = 0; i < 3; ++i) rt.step(1.f / 60);  // beam on, ray started
  // Read after the warm-up frames, so allocations made by loading and starting the scene stay out
  // of the per-frame figure.
  const long before = lw::bench::allocations.load();
  for (auto _ : state) {
    rt.step(1.f / 60);
    // The ray logs "Not Hit" every frame and the log keeps lines for readers: drop them now and then.
    if (rt.frame_count() % 20000 == 0) rt.log().clear();
  }
  state.counters["allocs_per_frame"] =
      benchmark::Counter(static_cast<double>(lw::bench::allocations.load() - before) / static_cast<double>(state.iterations()));
  state.counters["per_frame_components"] = mission_per_frame_components(enemies, fans);
}
BENCHMARK(BM_MissionFrame)->Args({8, 24})->Args({32, 96});

void BM_DispatchFloor(benchmark::State& state) {
  lw::Runtime rt(lw::make_memory_prefs());
  rt.log().set_echo(false);
  rt.types().add<Tick>([](auto&) {});
  // The count comes from the same formula that the mission row reports: 8 enemies and 24 fans give
  // 3 + 16 + 1 + 24 + 1 = 45 components, 32 and 96 give 165.
  rt.add_scene_text("floor", floor_scene(mission_per_frame_components(static_cast<int>(state.range(0)),
                                                                      static_cast<int>(state.range(1)))));
  if (!rt.load_scene_now("floor")) {
    state.SkipWithError("floor scene did not load");
    return;
  }
  for (int i = 0; i < 3; ++i) rt.step(1.f / 60);
  for (auto _ : state) rt.step(1.f / 60);
}
// Same argument pairs as the mission rows, since main matches the two benchmarks by name and
// arguments.
BENCHMARK(BM_DispatchFloor)->Args({8, 24})->Args({32, 96});

}  // namespace

int main(int argc, char** argv) {
  // The row names must equal what the library generates, function name plus arguments, as in
  // BM_MissionFrame/8/24. A new argument pair needs its own entry here to get a ratio.
  return lw::bench::run_with_ratios(argc, argv,
                                    {{"mission frame vs dispatch floor/8/24", "BM_MissionFrame/8/24", "BM_DispatchFloor/8/24", 4.0},
                                     {"mission frame vs dispatch floor/32/96", "BM_MissionFrame/32/96", "BM_DispatchFloor/32/96", 4.0}});
}
