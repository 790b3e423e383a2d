// Engine layer: per-frame dispatch against a bare virtual-call floor, and scene building
// against parsing the same file alone. Allocations per steady frame are reported as a counter.
#include <memory>
#include <string>
#include <vector>

#include "bench/alloc_counter.hpp"
#include "platform/runtime.hpp"

namespace {

class Tick : public lw::Component {
  LW_COMPONENT(Tick)
 public:
  int64_t n = 0;
  void on_update() override { benchmark::DoNotOptimize(++n); }
};

struct FloorBase {
  virtual ~FloorBase() = default;
  virtual void tick() = 0;
};
struct FloorTick : FloorBase {
  int64_t n = 0;
  void tick() override { benchmark::DoNotOptimize(++n); }
};
// A second override keeps the compiler from turning the floor's calls into direct ones (with a
// single derived type in this file it would, and the floor would no longer be a virtual call).
struct FloorTock : FloorBase {
  int64_t n = 0;
  void tick() override { benchmark::DoNotOptimize(n += 2); }
};
__attribute__((noinline)) std::unique_ptr<FloorBase> make_floor(int64_t i, int64_t every) {
  if (i % every == every - 1) return std::make_unique<FloorTock>();
  return std::make_unique<FloorTick>();
}

void BM_VirtualCallFloor(benchmark::State& state) {
  std::vector<std::unique_ptr<FloorBase>> objs;
  int64_t every = state.range(0) + 1;  // never reached: every object is a FloorTick
  benchmark::DoNotOptimize(every);
  for (int64_t i = 0; i < state.range(0); ++i) objs.push_back(make_floor(i, every));
  for (auto _ : state) {
    for (auto& o : objs) o->tick();
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_VirtualCallFloor)->Arg(100)->Arg(1000)->Arg(10000);

void BM_RuntimeStep(benchmark::State& state) {
  lw::Runtime rt(lw::make_memory_prefs());
  rt.log().set_echo(false);
  rt.types().add<Tick>([](auto&) {});
  std::string json = R"({"objects":[)";
  for (int64_t i = 0; i < state.range(0); ++i) {
    json += (i ? "," : "") + std::string(R"({"name":"o)") + std::to_string(i) + R"(","components":[{"type":"Tick"}]})";
  }
  json += "]}";
  rt.add_scene_text("b", json);
  if (!rt.load_scene_now("b")) state.SkipWithError("scene did not load");
  for (int i = 0; i < 3; ++i) rt.step(1.f / 60);  // past the first frame's starts
  const long before = lw::bench::allocations.load();
  for (auto _ : state) rt.step(1.f / 60);
  lw::bench::report_allocations(state, before);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_RuntimeStep)->Arg(100)->Arg(1000)->Arg(10000);

std::string generated_scene(int objects) {
  std::string json = R"({"objects":[)";
  for (int i = 0; i < objects; ++i) {
    json += (i ? "," : "");
    json += R"({"name":"obj)" + std::to_string(i) + R"(","tag":"ring","layer":1,"position":[)" + std::to_string(i) +
            R"(,2,3],"rotation":[0,45,0],"components":[{"type":"Look","shape":"torus","size":[4,4,0.5],"color":[1,0.5,0.2,1]},)" +
            R"({"type":"Text","text":"label )" + std::to_string(i) + R"("}],"children":[{"name":"child","components":[{"type":"AudioSource","clip":"ring","volume":0.5}]}]})";
  }
  return json + "]}";
}

void BM_ParseSceneJsonOnly(benchmark::State& state) {
  const std::string text = generated_scene(static_cast<int>(state.range(0)) / 2);
  for (auto _ : state) {
    auto j = nlohmann::json::parse(text, nullptr, true, true);
    benchmark::DoNotOptimize(j);
  }
}
BENCHMARK(BM_ParseSceneJsonOnly)->Arg(2000)->Unit(benchmark::kMillisecond);

void BM_LoadAndBuildScene(benchmark::State& state) {
  lw::Runtime rt(lw::make_memory_prefs());
  rt.log().set_echo(false);
  rt.add_scene_text("g", generated_scene(static_cast<int>(state.range(0)) / 2));  // half are children
  for (auto _ : state) {
    if (!rt.load_scene_now("g")) state.SkipWithError("scene did not load");
  }
}
BENCHMARK(BM_LoadAndBuildScene)->Arg(2000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
