// What the JSON-lines protocol costs over calling the Runtime directly, in the same run: one
// frame stepped, one field read, one button pressed, each directly and as a protocol line.
// The scene is the driver's own fixture (built-in components), so the frame itself is cheap and
// the protocol's share shows plainly.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "driver/driver.hpp"
#include "platform/ui.hpp"

namespace {

std::unique_ptr<lw::Driver> make_driver() {
  auto d = std::make_unique<lw::Driver>(lw::make_memory_prefs(), 1.f / 60.f);
  d->runtime().log().set_echo(false);
  d->runtime().add_scene_folder(std::string(LW_DRIVER_FIXTURES) + "/menu/scenes");
  if (!d->runtime().load_scene_now("Splash")) std::abort();
  d->session().step(1.f / 60.f);
  return d;
}

void BM_StepDirect(benchmark::State& state) {
  auto d = make_driver();
  for (auto _ : state) d->runtime().step(1.f / 60.f);
}
BENCHMARK(BM_StepDirect);

void BM_StepLine(benchmark::State& state) {
  auto d = make_driver();
  const std::string line = R"({"cmd":"step"})";
  for (auto _ : state) benchmark::DoNotOptimize(d->handle_line(line));
}
BENCHMARK(BM_StepLine);

void BM_GetDirect(benchmark::State& state) {
  auto d = make_driver();
  for (auto _ : state) {
    const lw::Text* t = d->runtime().scene()->find("Canvas/Title")->find<lw::Text>();
    benchmark::DoNotOptimize(lw::to_utf8(t->text));
  }
}
BENCHMARK(BM_GetDirect);

void BM_GetLine(benchmark::State& state) {
  auto d = make_driver();
  const std::string line = R"({"cmd":"get","path":"Canvas/Title","component":"Text","field":"text"})";
  for (auto _ : state) benchmark::DoNotOptimize(d->handle_line(line));
}
BENCHMARK(BM_GetLine);

void BM_PressDirect(benchmark::State& state) {
  auto d = make_driver();
  for (auto _ : state) {
    benchmark::DoNotOptimize(d->session().act(lw::PlayerAction::press(*d->runtime().scene()->find("Canvas/Go"))));
  }
}
BENCHMARK(BM_PressDirect);

void BM_PressLine(benchmark::State& state) {
  auto d = make_driver();
  const std::string line = R"({"cmd":"press","path":"Canvas/Go"})";
  for (auto _ : state) benchmark::DoNotOptimize(d->handle_line(line));
}
BENCHMARK(BM_PressLine);

}  // namespace

BENCHMARK_MAIN();
