// Recording and replaying on the game's real content, at its largest level (the last hunt, with
// the most objects live): a mission frame with and without a recording running, the state digest
// against the mission frame (and against hashing each field as JSON text, the way a digest was
// first taken), and a recorded autopilot run of that level played back headless, in frames per
// second and times real time.

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>

#include "bench/alloc_counter.hpp"
#include "bench/ratio_reporter.hpp"
#include "platform/reflect.hpp"
#include "platform/scene.hpp"
#include "platform/scene_object.hpp"
#include "progress/keys.hpp"
#include "session/autopilot.hpp"
#include "session/recording.hpp"
#include "session/session.hpp"

namespace {

namespace fs = std::filesystem;

constexpr int32_t kLargestLevel = 11;
constexpr float kDt = 1.f / 60.f;

std::string temp_file(const char* name) {
  return (fs::temp_directory_path() / ("laserwing-bench-" + std::to_string(::getpid()) + "-" + name)).string();
}

lw::SessionOptions game() {
  lw::SessionOptions o;
  o.memory_prefs = true;
  o.content_dir = LW_GAME_CONTENT_DIR;
  return o;
}

// A session in the largest level, briefing closed, walking forward with the laser held.
std::unique_ptr<lw::Session> mission(const std::string& record_path = {}, uint32_t digest_every = 0) {
  lw::SessionOptions o = game();
  o.scene = "environment";
  o.initial_prefs = {{std::string(lw::progress::kCurrentLevel), false, kLargestLevel, 0.f}, {std::string(lw::progress::kMode), false, 1, 0.f}};
  std::ostringstream err;
  auto s = lw::Session::open(o, err);
  if (!s) return nullptr;
  for (int i = 0; i < 240; ++i) s->step(kDt);
  for (const auto& ok : s->reachable_buttons("ObjectivePanelFunction", lw::Json())) s->act(lw::PlayerAction::press(*ok));
  s->act(lw::PlayerAction::axes(lw::Vec2{0.f, 1.f}, lw::Vec2{0.2f, 0.f}));
  s->act(lw::PlayerAction::hold("Lazer", true));
  for (int i = 0; i < 60; ++i) s->step(kDt);
  std::string error;
  if (!record_path.empty() && !s->record(record_path, digest_every, error)) return nullptr;
  return s;
}

void run_frames(benchmark::State& state, lw::Session& s) {
  for (auto _ : state) {
    s.step(kDt);
    // The log keeps lines for readers: drop them now and then, as a front door's reader does.
    if (s.runtime().frame_count() % 4096 == 0) s.runtime().log().clear();
  }
}

void BM_MissionFrame(benchmark::State& state) {
  auto s = mission();
  if (!s) return state.SkipWithError("the mission did not start");
  run_frames(state, *s);
}
// The same frames for every row (a fresh session each repetition): what a frame costs depends on
// where the level is, so rows that ran different stretches of it would not compare.
constexpr int kFrames = 3000;
BENCHMARK(BM_MissionFrame)->Iterations(kFrames);

// range(0): a digest every this many frames (the default of --record-digest-every, never, and
// every frame).
void BM_MissionFrameRecorded(benchmark::State& state) {
  const std::string path = temp_file("frame.rec");
  auto s = mission(path, static_cast<uint32_t>(state.range(0)));
  if (!s) return state.SkipWithError("the mission did not start");
  run_frames(state, *s);
  s.reset();
  fs::remove(path);
}
BENCHMARK(BM_MissionFrameRecorded)->Iterations(kFrames)->Arg(lw::SessionOptions{}.record_digest_every)->Arg(0)->Arg(1);

// A frame that runs no step, with the mission frame's one log line: what the recorder adds to a
// frame stands alone here (range(0) as above, -1: not recording), without the noise of a whole
// frame on a busy machine.
void BM_RecorderOnly(benchmark::State& state) {
  const std::string path = temp_file("only.rec");
  auto s = mission(state.range(0) < 0 ? std::string() : path, static_cast<uint32_t>(std::max<int64_t>(0, state.range(0))));
  if (!s) return state.SkipWithError("the mission did not start");
  lw::FrameInput in;
  in.seconds = kDt;
  in.step = false;
  for (auto _ : state) {
    s->runtime().log().line("Not Hit");
    benchmark::DoNotOptimize(s->frame(in));
    if (s->runtime().frame_count() % 4096 == 0) s->runtime().log().clear();
  }
  s.reset();
  fs::remove(path);
}
BENCHMARK(BM_RecorderOnly)->Arg(-1)->Arg(lw::SessionOptions{}.record_digest_every)->Arg(0);

void BM_Digest(benchmark::State& state) {
  auto s = mission();
  if (!s) return state.SkipWithError("the mission did not start");
  benchmark::DoNotOptimize(s->digest());  // the digester's tables grow to the scene once
  const long before = lw::bench::allocations.load();
  for (auto _ : state) benchmark::DoNotOptimize(s->digest());
  lw::bench::report_allocations(state, before);
  state.counters["objects"] = static_cast<double>(s->runtime().scene()->object_count());
  state.counters["bytes"] = static_cast<double>(s->digester().last_size());
}
BENCHMARK(BM_Digest);

// The yardstick the digest replaced: each field written as JSON and its text hashed.
void BM_DigestAsJsonText(benchmark::State& state) {
  auto s = mission();
  if (!s) return state.SkipWithError("the mission did not start");
  lw::Runtime& rt = s->runtime();
  for (auto _ : state) {
    lw::Digest d;
    std::string text;
    rt.scene()->for_each_object([&](lw::SceneObject& o) {
      for (const auto& c : o.components()) {
        const lw::ComponentType* type = rt.types().find(c->type_name());
        if (!type) continue;
        for (const lw::FieldInfo& f : type->fields) {
          text = f.write(*c).dump();
          d.text(text);
        }
      }
    });
    benchmark::DoNotOptimize(d.value());
  }
}
BENCHMARK(BM_DigestAsJsonText);

// The autopilot's run of the largest level, recorded once, played back whole per iteration (the
// session's start, which validates every scene, is left out: it is paid once per replay).
void BM_Replay(benchmark::State& state) {
  const std::string path = temp_file("replay.rec");
  {
    lw::SessionOptions o = game();
    o.record_path = path;
    o.record_digest_every = static_cast<uint32_t>(state.range(0));
    std::ostringstream err, out;
    auto s = lw::Session::open(o, err);
    if (!s) return state.SkipWithError("the game did not start");
    lw::AutopilotConfig cfg;
    cfg.first_level = cfg.last_level = kLargestLevel;
    lw::open_levels_for_autoplay(s->runtime().prefs(), true, cfg);
    if (!lw::run_autopilot(*s, cfg, out).all_completed) return state.SkipWithError("the autopilot did not finish the level");
  }
  lw::Replay replay;
  std::string error;
  if (!lw::load_replay(path, replay, error)) return state.SkipWithError(error.c_str());
  fs::remove(path);
  double frames = 0, seconds = 0;
  for (auto _ : state) {
    state.PauseTiming();
    lw::SessionOptions o = game();
    o.scene = replay.header["scene"].get<std::string>();
    o.max_frame_seconds = static_cast<float>(replay.header["max_frame_seconds"].get<double>());
    o.make_store = [&replay](lw::LogFn) { return lw::replay_store(replay); };
    std::ostringstream err;
    auto s = lw::Session::open(o, err);
    if (!s) return state.SkipWithError("the replay's session did not start");
    state.ResumeTiming();
    const lw::ReplayResult r = lw::play_replay(*s, replay, nullptr, nullptr);
    if (!r.matched) return state.SkipWithError(r.divergence.c_str());
    frames += static_cast<double>(r.frames);
    seconds += static_cast<double>(r.frames) * kDt;
    state.PauseTiming();
    s.reset();
    state.ResumeTiming();
  }
  state.counters["frames_per_s"] = benchmark::Counter(frames, benchmark::Counter::kIsRate);
  state.counters["x_real_time"] = benchmark::Counter(seconds, benchmark::Counter::kIsRate);
  state.counters["frames"] = frames / static_cast<double>(state.iterations());
}
BENCHMARK(BM_Replay)->Unit(benchmark::kMillisecond)->Arg(lw::SessionOptions{}.record_digest_every)->Arg(1);

}  // namespace

int main(int argc, char** argv) {
  const std::string n = std::to_string(lw::SessionOptions{}.record_digest_every);
  const std::string frames = "/iterations:" + std::to_string(kFrames);
  const std::string plain = "BM_MissionFrame" + frames;
  return lw::bench::run_with_ratios(
      argc, argv,
      {
          lw::bench::Ratio("recording, default digests (added)", "BM_MissionFrameRecorded/" + n + frames, plain, 0.02, 1.0, true),
          lw::bench::Ratio("recording, no digests (added)", "BM_MissionFrameRecorded/0" + frames, plain, 0.02, 1.0, true),
          [&] {
            lw::bench::Ratio r("recorder alone, default digests / frame", "BM_RecorderOnly/" + n, "BM_RecorderOnly/-1", 0.02);
            r.over = plain;
            return r;
          }(),
          lw::bench::Ratio("recording, a digest every frame (added)", "BM_MissionFrameRecorded/1" + frames, plain, 20.0, 1.0, true),
          lw::bench::Ratio("digest / mission frame", "BM_Digest", plain, 20.0),
          lw::bench::Ratio("digest / fields as JSON text", "BM_Digest", "BM_DigestAsJsonText", 0.1),
      },
      {lw::bench::Floor("replay, default digests, times real time", "BM_Replay/" + n, "x_real_time", 1000.0)});
}
