// Engine layer: per-frame dispatch against bare virtual-call floors (objects side by side, and
// scattered over the heap in a shuffled order), and scene building against parsing the same
// file alone. Allocations per steady frame are reported as a counter.
#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/alloc_counter.hpp"
#include "bench/ratio_reporter.hpp"
#include "platform/reflect.hpp"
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

// The floor as a long-running heap leaves it: each object allocated between junk blocks of
// random size, and walked in a shuffled order, so no call finds its object next to the last.
void BM_VirtualCallFloorScattered(benchmark::State& state) {
  std::mt19937 rng(11);
  std::uniform_int_distribution<size_t> junk_size(16, 1024);
  std::vector<std::unique_ptr<FloorBase>> objs;
  std::vector<std::unique_ptr<char[]>> junk;
  int64_t every = state.range(0) + 1;
  benchmark::DoNotOptimize(every);
  for (int64_t i = 0; i < state.range(0); ++i) {
    for (int k = 0; k < 3; ++k) junk.push_back(std::make_unique<char[]>(junk_size(rng)));
    objs.push_back(make_floor(i, every));
  }
  std::vector<FloorBase*> order;
  for (auto& o : objs) order.push_back(o.get());
  std::shuffle(order.begin(), order.end(), rng);
  for (auto _ : state) {
    for (FloorBase* o : order) o->tick();
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_VirtualCallFloorScattered)->Arg(100)->Arg(1000)->Arg(10000);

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
// With no objects the row is the step's own fixed cost: what the 100-object row pays beyond
// the floor's calls.
BENCHMARK(BM_RuntimeStep)->Arg(0)->Arg(100)->Arg(1000)->Arg(10000);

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
  const std::string text = generated_scene(static_cast<int>(state.range(0)) / 2);  // half are children
  for (auto _ : state) {
    // Registered anew, so the load parses it: a scene's parsed file is kept for its next load.
    state.PauseTiming();
    rt.add_scene_text("g", text);
    state.ResumeTiming();
    if (!rt.load_scene_now("g")) state.SkipWithError("scene did not load");
  }
}
BENCHMARK(BM_LoadAndBuildScene)->Arg(2000)->Unit(benchmark::kMillisecond);

// A component holding one path reference, so that every object of a file makes the loader
// resolve a path.
class Pointer : public lw::Component {
  LW_COMPONENT(Pointer)
 public:
  lw::Ref<lw::SceneObject> target;
};

// `objects` root objects, each pointing at another root object by path.
std::string reference_scene(int objects) {
  std::string json = R"({"objects":[)";
  for (int i = 0; i < objects; ++i) {
    json += (i ? "," : "");
    json += R"({"name":"o)" + std::to_string(i) + R"(","components":[{"type":"Pointer","target":"o)" +
            std::to_string((i * 7919 + 1) % objects) + R"("}]})";
  }
  return json + "]}";
}

void BM_ParseReferenceScene(benchmark::State& state) {
  const std::string text = reference_scene(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    auto j = nlohmann::json::parse(text, nullptr, true, true);
    benchmark::DoNotOptimize(j);
  }
  state.counters["MB/s"] = benchmark::Counter(static_cast<double>(text.size()) * static_cast<double>(state.iterations()) / 1e6,
                                              benchmark::Counter::kIsRate);
}

void BM_LoadReferenceScene(benchmark::State& state) {
  lw::Runtime rt(lw::make_memory_prefs());
  rt.log().set_echo(false);
  rt.types().add<Pointer>([](auto& t) { t.field("target", &Pointer::target); });
  const std::string text = reference_scene(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    rt.add_scene_text("r", text);  // parsed anew, as a first load
    state.ResumeTiming();
    if (!rt.load_scene_now("r")) state.SkipWithError("scene did not load");
  }
}

constexpr int kReferenceSizes[] = {1000, 4000, 16000, 64000};
void reference_sizes(benchmark::internal::Benchmark* b) {
  for (int n : kReferenceSizes) b->Arg(n);
  b->Unit(benchmark::kMillisecond);
}
BENCHMARK(BM_ParseReferenceScene)->Apply(reference_sizes);
BENCHMARK(BM_LoadReferenceScene)->Apply(reference_sizes);

}  // namespace

int main(int argc, char** argv) {
  std::vector<lw::bench::Ratio> ratios;
  for (int n : {100, 1000, 10000}) {
    const std::string a = "/" + std::to_string(n);
    ratios.push_back({"runtime step vs floor" + a, "BM_RuntimeStep" + a, "BM_VirtualCallFloor" + a, 1.1});
    ratios.push_back({"runtime step vs scattered floor" + a, "BM_RuntimeStep" + a, "BM_VirtualCallFloorScattered" + a, 1.1});
  }
  ratios.push_back({"generated scene: building vs parsing/2000", "BM_LoadAndBuildScene/2000", "BM_ParseSceneJsonOnly/2000",
                    1.0, 1.0, true});
  for (int n : kReferenceSizes) {
    const std::string a = "/" + std::to_string(n);
    ratios.push_back({"references: building vs parsing" + a, "BM_LoadReferenceScene" + a, "BM_ParseReferenceScene" + a,
                      1.0, 1.0, true});
  }
  return lw::bench::run_with_ratios(argc, argv, std::move(ratios));
}
