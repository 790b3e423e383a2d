// Recording and replaying on the game's real content, at its largest level (the last hunt, with
// the most objects live): a mission frame with and without a recording running, the state digest
// against the mission frame (and against hashing each field as JSON text, the way a digest was
// first taken), and a recorded autopilot run of that level played back headless, in frames per
// second and times real time.

#include <sched.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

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

// What recording adds to a whole mission frame, measured in pairs. The game's static instances
// are the process's, so two live missions cannot share one: the mission is forked instead, after
// it is set up, and the twin records (range(0): a digest every this many frames; 0 never) while
// this process does not. The two then step the same frames in turns, a block each, each block
// timed on its thread's CPU clock (the recorder's writes to the file included). They start from
// the same memory, laid out alike, and neighbouring blocks see the same machine, so a load spike
// from other jobs falls on both sides instead of deciding the difference; the repetitions'
// median is the figure. The stretch holds the default interval's digests at their rate (two in
// 3,600 frames).
int64_t thread_cpu_ns() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

constexpr int kPairedFrames = 3600, kBlock = 30, kWarmFrames = 120;
constexpr uint32_t kNotRecording = UINT32_MAX;  // the twin records nothing: what pairing alone gives

int64_t run_block(lw::Session& s) {
  const int64_t t0 = thread_cpu_ns();
  for (int i = 0; i < kBlock; ++i) s.step(kDt);
  const int64_t spent = thread_cpu_ns() - t0;
  s.runtime().log().clear();
  return spent;
}

bool read_all(int fd, void* p, size_t n) {
  auto* c = static_cast<char*>(p);
  while (n > 0) {
    const ssize_t r = ::read(fd, c, n);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    c += r;
    n -= static_cast<size_t>(r);
  }
  return true;
}

bool write_all(int fd, const void* p, size_t n) { return ::write(fd, p, n) == static_cast<ssize_t>(n); }

// The recording twin: a block at each token, its CPU time sent back; ends at a token of 0.
[[noreturn]] void recorded_twin(lw::Session& s, const std::string& path, uint32_t digest_every, int in, int out) {
  std::string error;
  if (digest_every != kNotRecording && !s.record(path, digest_every, error)) ::_exit(1);
  for (int i = 0; i < kWarmFrames; ++i) s.step(kDt);
  for (char token = 0; read_all(in, &token, 1) && token != 0;) {
    const int64_t spent = run_block(s);
    if (!write_all(out, &spent, sizeof spent)) ::_exit(1);
  }
  ::_exit(0);  // no destructors: the parent's copies of everything are the parent's
}

void BM_RecordingAdds(benchmark::State& state) {
  const std::string path = temp_file("paired.rec");
  double added = 0, plain_ns = 0;
  for (auto _ : state) {
    auto s = mission();
    if (!s) return state.SkipWithError("the mission did not start");
    // Both on one core, the one this runs on: cores differ by what else their siblings run.
    cpu_set_t was, one;
    sched_getaffinity(0, sizeof was, &was);
    CPU_ZERO(&one);
    CPU_SET(sched_getcpu(), &one);
    sched_setaffinity(0, sizeof one, &one);
    int down[2], up[2];
    if (::pipe(down) != 0 || ::pipe(up) != 0) return state.SkipWithError("no pipe");
    const pid_t twin = ::fork();
    if (twin < 0) return state.SkipWithError("no fork");
    if (twin == 0) {
      recorded_twin(*s, path, state.range(0) < 0 ? kNotRecording : static_cast<uint32_t>(state.range(0)), down[0], up[1]);
    }
    ::close(down[0]);
    ::close(up[1]);
    for (int i = 0; i < kWarmFrames; ++i) s->step(kDt);
    int64_t plain_total = 0, recorded_total = 0;
    bool ok = true;
    for (int block = 0; ok && block < kPairedFrames / kBlock; ++block) {
      // Which side goes first alternates too: the second of a pair finds the caches the first left.
      const auto twin_block = [&] {
        const char go = 1;
        int64_t spent = 0;
        ok = ok && write_all(down[1], &go, 1) && read_all(up[0], &spent, sizeof spent);
        recorded_total += spent;
      };
      if (block % 2 == 1) twin_block();
      plain_total += run_block(*s);
      if (block % 2 == 0) twin_block();
    }
    const char stop = 0;
    write_all(down[1], &stop, 1);
    ::close(down[1]);
    ::close(up[0]);
    int status = 0;
    ::waitpid(twin, &status, 0);
    sched_setaffinity(0, sizeof was, &was);
    if (!ok || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return state.SkipWithError("the recording twin failed");
    added = static_cast<double>(recorded_total - plain_total) / static_cast<double>(plain_total);
    plain_ns = static_cast<double>(plain_total) / kPairedFrames;
    state.SetIterationTime(static_cast<double>(recorded_total + plain_total) * 1e-9);
  }
  fs::remove(path);
  state.counters["added_pct"] = added * 100.0;
  state.counters["frame_ns"] = plain_ns;
}
BENCHMARK(BM_RecordingAdds)
    ->Arg(-1)
    ->Arg(lw::SessionOptions{}.record_digest_every)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->Repetitions(7)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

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
  s->runtime().log().line("Not Hit");
  s->frame(in);  // the header, and the log's room for its lines
  const long before = lw::bench::allocations.load();
  for (auto _ : state) {
    s->runtime().log().line("Not Hit");
    benchmark::DoNotOptimize(s->frame(in));
    if (s->runtime().frame_count() % 4096 == 0) s->runtime().log().clear();
  }
  lw::bench::report_allocations(state, before);
  s.reset();
  fs::remove(path);
}
BENCHMARK(BM_RecorderOnly)->Arg(-1)->Arg(lw::SessionOptions{}.record_digest_every)->Arg(0);

// The same, as a window's frame comes while the player turns the view: a frame time of its own
// each frame (the wall clock's) and a drag of the view as its action.
void BM_RecorderWindowFrame(benchmark::State& state) {
  const std::string path = temp_file("window.rec");
  auto s = mission(state.range(0) < 0 ? std::string() : path, static_cast<uint32_t>(std::max<int64_t>(0, state.range(0))));
  if (!s) return state.SkipWithError("the mission did not start");
  lw::FrameInput in;
  in.step = false;
  in.actions.push_back(lw::PlayerAction::turn(lw::Vec2{0.f}));
  s->frame(in);
  const long before = lw::bench::allocations.load();
  uint32_t n = 0;
  for (auto _ : state) {
    ++n;
    in.seconds = kDt + static_cast<float>(n % 97) * 1.3e-5f;
    in.actions.front().degrees = lw::Vec2{0.37f * static_cast<float>(n % 13), -0.11f * static_cast<float>(n % 7)};
    s->runtime().log().line("Not Hit");
    benchmark::DoNotOptimize(s->frame(in));
    if (n % 4096 == 0) s->runtime().log().clear();
  }
  lw::bench::report_allocations(state, before);
  s.reset();
  fs::remove(path);
}
BENCHMARK(BM_RecorderWindowFrame)->Arg(-1)->Arg(lw::SessionOptions{}.record_digest_every);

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
          [&] {
            lw::bench::Ratio r("recorder alone, default digests / frame", "BM_RecorderOnly/" + n, "BM_RecorderOnly/-1", 0.02);
            r.over = plain;
            return r;
          }(),
          [&] {
            lw::bench::Ratio r("recorder, a window's frame / mission frame", "BM_RecorderWindowFrame/" + n, "BM_RecorderWindowFrame/-1", 0.02);
            r.over = plain;
            return r;
          }(),
          lw::bench::Ratio("digest / mission frame", "BM_Digest", plain, 20.0),
          lw::bench::Ratio("digest / fields as JSON text", "BM_Digest", "BM_DigestAsJsonText", 0.1),
      },
      {lw::bench::Floor("replay, default digests, times real time", "BM_Replay/" + n, "x_real_time", 1000.0),
       lw::bench::Floor::at_most("pairing alone (control): % added to a frame", "BM_RecordingAdds/-1/iterations:1/repeats:7/manual_time", "added_pct", 1.0),
       lw::bench::Floor::at_most("recording, default digests: % added to a frame", "BM_RecordingAdds/" + n + "/iterations:1/repeats:7/manual_time", "added_pct", 2.0),
       lw::bench::Floor::at_most("recording, no digests: % added to a frame", "BM_RecordingAdds/0/iterations:1/repeats:7/manual_time", "added_pct", 2.0),
       lw::bench::Floor::at_most("recording, a digest every frame: % added", "BM_RecordingAdds/1/iterations:1/repeats:7/manual_time", "added_pct", 2000.0)});
}
