// Random play over the shipped scenes through the session's player actions: any frame may
// press any reachable button, move any slider, hold or release any on-screen control, swing
// the axes, drag the view, lose or regain focus, change scene, or restart the whole session on
// the same store. A crash or a sanitizer report ends the run by itself; any
// "error:" line the game logs is a failure too. Prints what it did and its memory (resident
// size at start, peak and end) on one line; exits 1 on any failure. With --check-replays every
// session is recorded with a state digest each frame and played back headless when it ends; a
// replay that differs anywhere is a failure too.
//
//   monkey --seed S (--frames N | --seconds T) [--prefs PATH] [--content DIR] [--check-replays DIR]
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "driver/driver.hpp"
#include "session/session.hpp"
#include "platform/prefs/prefs_store.hpp"
#include "platform/ui.hpp"
#include "progress/vocabulary.hpp"

namespace {

long status_kb(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  const std::string key = std::string(field) + ":";
  while (std::getline(in, line)) {
    if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + key.size());
  }
  return -1;
}

struct Args {
  unsigned seed = 1;
  long frames = -1;
  double seconds = -1;
  std::string prefs, content;
  std::string replays;  // a folder for the recordings to check; empty: none
};

class Monkey {
 public:
  explicit Monkey(const Args& a) : args_(a), rng_(a.seed) {}

  int run() {
    const long rss_start = status_kb("VmRSS");
    if (!args_.replays.empty()) std::filesystem::create_directories(args_.replays);
    start_session();
    const auto until = std::chrono::steady_clock::now() +
                       std::chrono::duration<double>(args_.seconds < 0 ? 1e12 : args_.seconds);
    long frame = 0;
    for (; (args_.frames < 0 || frame < args_.frames) && std::chrono::steady_clock::now() < until; ++frame) {
      const bool quit = play_one_frame();
      lw::Runtime& rt = session_->runtime();
      if (lw::Scene* sc = rt.scene()) ++frames_in_[sc->name()];
      for (const auto& line : rt.log().drain()) {
        if (line.rfind("error:", 0) != 0) continue;
        if (++errors_ <= 5) std::cerr << "monkey: seed " << args_.seed << " frame " << frame << ": " << line << "\n";
      }
      if (quit || chance(10)) start_session();
    }
    check_replay();
    std::cout << "monkey: seed " << args_.seed << ", frames " << frame << ", actions done " << done_ << " of "
              << tried_ << ", scene changes " << scene_changes_ << ", restarts " << restarts_ << ", error lines "
              << errors_;
    if (!args_.replays.empty()) std::cout << ", replays checked " << replays_ << " (frames " << replayed_frames_ << ", failed " << replay_failures_ << ")";
    std::cout << ", rss kB start " << rss_start << " peak " << status_kb("VmHWM") << " end "
              << status_kb("VmRSS") << "; frames by scene:";
    for (const auto& [name, n] : frames_in_) std::cout << " " << name << " " << n;
    std::cout << "\n";
    return errors_ == 0 && replay_failures_ == 0 ? 0 : 1;
  }

 private:
  std::string recording_path() const {
    return (std::filesystem::path(args_.replays) / ("monkey-" + std::to_string(::getpid()) + "-seed-" + std::to_string(args_.seed) + ".rec")).string();
  }

  // Plays the last session's recording back on a fresh session, its scene loads repeated by a
  // driver, and counts a difference as a failure (the file is kept then, renamed, to look at).
  void check_replay() {
    if (args_.replays.empty() || !session_) return;
    session_.reset();  // writes the recording's end
    const std::string path = recording_path();
    lw::Replay replay;
    std::string error;
    if (!lw::load_replay(path, replay, error)) {
      std::cerr << "monkey: seed " << args_.seed << ": " << error << "\n";
      ++replay_failures_;
      return;
    }
    lw::SessionOptions o;
    o.content_dir = args_.content;
    o.scene = replay.header["scene"].get<std::string>();
    o.max_frame_seconds = static_cast<float>(replay.header["max_frame_seconds"].get<double>());
    o.make_store = [&replay](lw::LogFn) { return lw::replay_store(replay); };
    std::ostringstream err;
    auto s = lw::Session::open(o, err);
    if (!s) {
      std::cerr << "monkey: the replay does not start: " << err.str();
      ++replay_failures_;
      return;
    }
    s->runtime().log().set_echo(false);
    lw::Driver driver(std::move(s), 1.f / 60.f);
    const lw::ReplayResult r = lw::play_replay(driver.session(), replay, [&driver](const lw::Json& q) { driver.handle(q); }, nullptr);
    ++replays_;
    replayed_frames_ += static_cast<long>(r.frames);
    if (!r.matched || r.digests_checked != r.frames + 1) {
      const std::string kept = path + ".failed-" + std::to_string(replays_);
      std::filesystem::rename(path, kept);
      std::cerr << "monkey: seed " << args_.seed << ": the replay of " << kept << " " << (r.matched ? "skipped digests" : r.divergence) << "\n";
      ++replay_failures_;
      return;
    }
    std::filesystem::remove(path);
  }

  void start_session() {
    check_replay();
    session_.reset();  // the old session lets go of the store first
    lw::SessionOptions o;
    o.memory_prefs = args_.prefs.empty();
    o.prefs_path = args_.prefs;
    o.content_dir = args_.content;
    if (!args_.replays.empty()) {
      o.record_path = recording_path();
      o.record_digest_every = 1;
    }
    std::ostringstream err;
    session_ = lw::Session::open(o, err);
    if (!session_) {
      std::cerr << "monkey: the game does not start: " << err.str();
      std::exit(2);
    }
    session_->runtime().log().set_echo(false);
    scenes_ = session_->runtime().scene_names();
    ++restarts_;
  }

  bool chance(unsigned per_100k) { return rng_() % 100000 < per_100k; }
  float uniform(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng_); }

  float pick_dt() {
    static constexpr float kDts[] = {1.f / 60, 1.f / 60, 1.f / 60, 1.f / 30, 0.1f, 0.f, 0.5f};
    return kDts[rng_() % std::size(kDts)];
  }

  // What a player could do in this frame, at random, then the frame. True when the game quit.
  bool play_one_frame() {
    lw::FrameInput in;
    in.seconds = pick_dt();
    if (chance(10000)) {
      const auto items = session_->reachable();
      if (!items.empty()) {
        const lw::Reachable& r = items[rng_() % items.size()];
        lw::SceneObject* o = r.object.get();
        switch (r.kind) {
          case lw::Reachable::Kind::button:
            if (o) in.actions.push_back(lw::PlayerAction::press(*o));
            break;
          case lw::Reachable::Kind::slider:
            if (o) in.actions.push_back(lw::PlayerAction::slide(*o, uniform(-0.5f, 1.5f)));
            break;
          case lw::Reachable::Kind::control:
            in.actions.push_back(lw::PlayerAction::hold(r.control, chance(50000)));
            break;
        }
      }
    }
    if (chance(5000)) {
      in.actions.push_back(lw::PlayerAction::axes(lw::Vec2(uniform(-1.5f, 1.5f), uniform(-1.5f, 1.5f)),
                                                  lw::Vec2(uniform(-3, 3), uniform(-3, 3))));
    }
    if (chance(2000)) in.actions.push_back(lw::PlayerAction::turn(lw::Vec2(uniform(-90, 90), uniform(-90, 90))));
    if (chance(500)) in.actions.push_back(lw::PlayerAction::focus(chance(50000)));
    if (chance(100) && !scenes_.empty()) {
      const std::string& name = scenes_[rng_() % scenes_.size()];
      // Not a player's action: kept as the driver's command that does the same, for the replay.
      session_->record_tool(lw::Json{{"cmd", "load"}, {"scene", name}});
      session_->runtime().load_scene(name);
      ++scene_changes_;
    }
    const lw::FrameResult r = session_->frame(in);
    for (const auto& out : r.outcomes) {
      ++tried_;
      if (out.done) ++done_;
    }
    return r.quit;
  }

  Args args_;
  std::mt19937 rng_;
  std::unique_ptr<lw::Session> session_;
  std::vector<std::string> scenes_;
  std::map<std::string, long> frames_in_;
  long tried_ = 0, done_ = 0, scene_changes_ = 0, restarts_ = -1, errors_ = 0;
  long replays_ = 0, replayed_frames_ = 0, replay_failures_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  Args a;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string k = argv[i], v = argv[i + 1];
    if (k == "--seed") a.seed = static_cast<unsigned>(std::atol(v.c_str()));
    else if (k == "--frames") a.frames = std::atol(v.c_str());
    else if (k == "--seconds") a.seconds = std::atof(v.c_str());
    else if (k == "--prefs") a.prefs = v;
    else if (k == "--content") a.content = v;
    else if (k == "--check-replays") a.replays = v;
    else {
      std::cerr << "monkey: unknown option " << k << "\n";
      return 2;
    }
  }
  if (a.frames < 0 && a.seconds < 0) {
    std::cerr << "usage: monkey --seed S (--frames N | --seconds T) [--prefs PATH] [--content DIR]\n";
    return 2;
  }
  return Monkey(a).run();
}
