// Random play over the shipped scenes: every frame may press any button, move any slider, hold
// or release a control, swing the axes, lose or regain focus, change scene or restart the
// whole session on the same store. A crash or a sanitizer report ends the run by itself; any
// "error:" line the game logs is a failure too. Prints what it did and its memory (resident
// size at start, peak and end) on one line; exits 1 on any failure.
//
//   monkey --seed S (--frames N | --seconds T) [--prefs PATH] [--content DIR]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <random>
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
};

class Monkey {
 public:
  explicit Monkey(const Args& a) : args_(a), rng_(a.seed) {}

  int run() {
    const long rss_start = status_kb("VmRSS");
    start_session();
    const auto until = std::chrono::steady_clock::now() +
                       std::chrono::duration<double>(args_.seconds < 0 ? 1e12 : args_.seconds);
    long frame = 0;
    for (; (args_.frames < 0 || frame < args_.frames) && std::chrono::steady_clock::now() < until; ++frame) {
      act();
      driver_->session().step(pick_dt());
      if (lw::Scene* sc = driver_->runtime().scene()) ++frames_in_[sc->name()];
      for (const auto& line : driver_->runtime().log().drain()) {
        if (line.rfind("error:", 0) != 0) continue;
        if (++errors_ <= 5) std::cerr << "monkey: seed " << args_.seed << " frame " << frame << ": " << line << "\n";
      }
      if (driver_->finished()) start_session();
    }
    std::cout << "monkey: seed " << args_.seed << ", frames " << frame << ", presses " << presses_ << ", slides "
              << slides_ << ", scene changes " << scene_changes_ << ", restarts " << restarts_ << ", error lines "
              << errors_ << ", rss kB start " << rss_start << " peak " << status_kb("VmHWM") << " end "
              << status_kb("VmRSS") << "; frames by scene:";
    for (const auto& [name, n] : frames_in_) std::cout << " " << name << " " << n;
    std::cout << "\n";
    return errors_ == 0 ? 0 : 1;
  }

 private:
  void start_session() {
    driver_.reset();  // the old session lets go of the store first
    std::unique_ptr<lw::PrefsStore> prefs =
        args_.prefs.empty() ? lw::make_memory_prefs() : lw::open_sqlite_prefs(args_.prefs, {});
    driver_ = std::make_unique<lw::Driver>(std::move(prefs));
    lw::Runtime& rt = driver_->runtime();
    rt.log().set_echo(false);
    lw::register_game_types(rt.types());
    lw::add_game_scenes(rt, lw::find_content_dir(args_.content, nullptr));
    scenes_ = rt.scene_names();
    if (!rt.load_scene_now(lw::vocab::scenes::kLaunch)) {
      std::cerr << "monkey: the launch scene does not load\n";
      std::exit(2);
    }
    ++restarts_;
  }

  bool chance(unsigned per_100k) { return rng_() % 100000 < per_100k; }
  float uniform(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng_); }

  float pick_dt() {
    static constexpr float kDts[] = {1.f / 60, 1.f / 60, 1.f / 60, 1.f / 30, 0.1f, 0.f, 0.5f};
    return kDts[rng_() % std::size(kDts)];
  }

  template <class T>
  std::vector<lw::SceneObject*> objects_with() {
    std::vector<lw::SceneObject*> out;
    if (lw::Scene* s = driver_->runtime().scene()) {
      s->for_each_object([&](lw::SceneObject& o) {
        if (o.find<T>()) out.push_back(&o);
      });
    }
    return out;
  }

  void act() {
    lw::Runtime& rt = driver_->runtime();
    if (chance(8000)) {
      auto buttons = objects_with<lw::Button>();
      if (!buttons.empty() && driver_->session().act(lw::PlayerAction::press(*buttons[rng_() % buttons.size()])).done) ++presses_;
    }
    if (chance(2000)) {
      auto sliders = objects_with<lw::Slider>();
      if (!sliders.empty()) {
        const lw::Json req = {{"cmd", "slide"}, {"path", sliders[rng_() % sliders.size()]->path()},
                              {"value", uniform(-0.5f, 1.5f)}};
        if (driver_->handle(req).value("ok", false)) ++slides_;
      }
    }
    if (chance(6000)) {
      static constexpr std::string_view kControls[] = {lw::vocab::controls::kFly, lw::vocab::controls::kLazer};
      driver_->session().act(lw::PlayerAction::hold(std::string(kControls[rng_() % std::size(kControls)]), chance(50000)));
    }
    if (chance(5000)) {
      driver_->session().act(lw::PlayerAction::axes(lw::Vec2(uniform(-1.5f, 1.5f), uniform(-1.5f, 1.5f)), lw::Vec2(uniform(-3, 3), uniform(-3, 3))));
    }
    if (chance(500)) driver_->session().act(lw::PlayerAction::focus(chance(50000)));
    if (chance(100) && !scenes_.empty()) {
      rt.load_scene(scenes_[rng_() % scenes_.size()]);
      ++scene_changes_;
    }
    if (chance(10)) start_session();
  }

  Args args_;
  std::mt19937 rng_;
  std::unique_ptr<lw::Driver> driver_;
  std::vector<std::string> scenes_;
  std::map<std::string, long> frames_in_;
  long presses_ = 0, slides_ = 0, scene_changes_ = 0, restarts_ = -1, errors_ = 0;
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
