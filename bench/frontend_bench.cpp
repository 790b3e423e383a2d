// The main menu against the engine floors it sits on: a steady menu frame (the coin label is
// rewritten every frame) against an empty scene's frame, and showing the level list with all
// twelve levels open against showing a panel that carries no script. Allocations per iteration
// are counted, since a steady frame must not allocate.

#include <memory>

#include "audio/audio_types.hpp"
#include "bench/alloc_counter.hpp"
#include "frontend/frontend_types.hpp"
#include "platform/runtime.hpp"
#include "progress/keys.hpp"

namespace {

std::unique_ptr<lw::Runtime> menu() {
  auto rt = std::make_unique<lw::Runtime>(lw::make_memory_prefs());
  rt->log().set_echo(false);
  lw::register_frontend_types(rt->types());
  lw::register_audio_types(rt->types());
  rt->add_scene_folder(LW_SCENES_DIR);
  rt->add_scene_text("empty", R"({"objects": []})");
  return rt;
}

void BM_EmptySceneFrame(benchmark::State& state) {
  auto rt = menu();
  if (!rt->load_scene_now("empty")) return state.SkipWithError("empty scene did not load");
  for (int i = 0; i < 10; ++i) rt->step(1.f / 60);
  const long before = lw::bench::allocations.load();
  for (auto _ : state) rt->step(1.f / 60);
  lw::bench::report_allocations(state, before);
}
BENCHMARK(BM_EmptySceneFrame);

void BM_MenuSteadyFrame(benchmark::State& state) {
  auto rt = menu();
  if (!rt->load_scene_now("Main_Menu")) return state.SkipWithError("Main_Menu did not load");
  for (int i = 0; i < 60; ++i) rt->step(1.f / 60);
  rt->audio().events.clear();
  const long before = lw::bench::allocations.load();
  for (auto _ : state) rt->step(1.f / 60);
  lw::bench::report_allocations(state, before);
}
BENCHMARK(BM_MenuSteadyFrame);

void toggle(benchmark::State& state, const char* path, bool all_open) {
  auto rt = menu();
  if (!rt->load_scene_now("Main_Menu")) return state.SkipWithError("Main_Menu did not load");
  rt->prefs().set_int(lw::progress::kMode, 1);
  rt->prefs().set_int(lw::progress::kLevelModeNumberOne, all_open ? 11 : 0);
  for (int i = 0; i < 10; ++i) rt->step(1.f / 60);
  lw::SceneObject* o = rt->scene()->find(path);
  if (!o) return state.SkipWithError("no such object");
  const long before = lw::bench::allocations.load();
  for (auto _ : state) {
    o->set_active(true);
    o->set_active(false);
  }
  lw::bench::report_allocations(state, before);
}

void BM_ShowPanelWithoutScript(benchmark::State& state) { toggle(state, "Canvas/ModePanel", false); }
BENCHMARK(BM_ShowPanelWithoutScript);

void BM_ShowLevelListAllOpen(benchmark::State& state) { toggle(state, "Canvas/LevelSelection", true); }
BENCHMARK(BM_ShowLevelListAllOpen);

}  // namespace

BENCHMARK_MAIN();
