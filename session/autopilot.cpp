#include "session/autopilot.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <stdexcept>

#include "content/hero_controller.hpp"
#include "mission/countdown.hpp"
#include "mission/mission_state.hpp"
#include "platform/look.hpp"
#include "platform/physics_system.hpp"
#include "platform/ui.hpp"
#include "progress/vocabulary.hpp"
#include "session/session.hpp"

namespace lw {
namespace {

// The game cannot be played on from here (a menu that never offers the next button, a scene
// without its mission manager): the run ends with this message.
class Stuck : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

constexpr double kCountdownSeconds = mission::kCountdownStartTotalSeconds;
constexpr double kMenuPatienceSeconds = 60.0;
constexpr double kBriefingPatienceSeconds = 180.0;
// A player's pace: a look at a new screen before the first tap, a moment between taps.
constexpr double kLookSeconds = 0.5;
constexpr double kBetweenTapsSeconds = 0.25;

std::string fixed1(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f", v);
  return buf;
}

float yaw_of(Vec3 dir) { return glm::degrees(std::atan2(dir.x, dir.z)); }
float pitch_of(Vec3 dir) {
  const float horizontal = std::sqrt(dir.x * dir.x + dir.z * dir.z);
  return glm::degrees(std::atan2(dir.y, horizontal));
}

class Autopilot {
 public:
  Autopilot(Session& s, const AutopilotConfig& cfg, std::ostream& out) : s_(s), rt_(s.runtime()), cfg_(cfg), out_(out) {}

  AutopilotReport run() {
    AutopilotReport report;
    out_ << "autopilot: mode " << cfg_.mode << ", levels " << cfg_.first_level << "-"
         << (cfg_.last_level < 0 ? std::string("last") : std::to_string(cfg_.last_level)) << ", frame time "
         << fixed1(cfg_.dt * 1000.0) << " ms\n";
    try {
      leave_launch_scene();
      const int32_t count = level_count();
      const int32_t last = cfg_.last_level < 0 ? count - 1 : cfg_.last_level;
      if (last >= count || cfg_.first_level > last) {
        throw Stuck("the menu offers levels 0-" + std::to_string(count - 1) + " only");
      }
      for (int32_t level = cfg_.first_level; level <= last; ++level) {
        start_level(level);
        LevelResult r = play_level(level);
        out_ << describe(r) << "\n";
        out_.flush();
        report.levels.push_back(r);
        if (!r.completed) break;
        if (level < last) leave_completed_level();
      }
    } catch (const Stuck& e) {
      report.error = e.what();
      out_ << "autopilot: stuck: " << e.what() << "\n";
    } catch (const std::exception& e) {
      // Something it holds vanished under it (a reference into a scene that was replaced).
      report.error = e.what();
      out_ << "autopilot: lost track of the game: " << e.what() << "\n";
    }
    int completed = 0;
    double total = 0.0;
    for (const auto& r : report.levels) {
      completed += r.completed ? 1 : 0;
      total += r.seconds;
    }
    report.all_completed = report.error.empty() && !report.levels.empty() && completed == static_cast<int>(report.levels.size());
    out_ << "summary: " << completed << "/" << report.levels.size() << " levels completed in mode " << cfg_.mode << ", "
         << fixed1(total) << " s of game time";
    report.script_faults = faults_;
    if (faults_) out_ << ", " << faults_ << " script fault(s) logged";
    out_ << (report.all_completed ? "" : " (FAILED)") << "\n";
    out_.flush();
    return report;
  }

 private:
  // --- what the screen shows ---

  Scene& scene() {
    Scene* s = rt_.scene();
    if (!s) throw Stuck("no scene is loaded");
    return *s;
  }
  std::string scene_name() {
    Scene* s = rt_.scene();
    return s ? s->name() : std::string();
  }
  double now() { return rt_.game_time(); }

  void say(const std::string& what) {
    if (cfg_.verbose) out_ << "  [" << scene_name() << " " << fixed1(now()) << " s] " << what << "\n";
  }

  static bool shown(const Ref<SceneObject>& o) { return o && o->active_in_scene(); }

  // --- acting as a player ---

  void frame() {
    if (++frames_ > cfg_.max_frames) {
      throw Stuck("no end after " + std::to_string(cfg_.max_frames) + " frames (" + fixed1(now()) +
                  " s of game time at a frame time of " + std::to_string(cfg_.dt) + " s)");
    }
    s_.step(cfg_.dt);
    // The log is the only place script faults show; read it as it fills, so a long run keeps
    // no backlog and a faulty level is visible in the transcript.
    for (const auto& line : rt_.log().drain()) {
      if (line.rfind("error: ", 0) == 0 || line.rfind("internal error: ", 0) == 0 || line.rfind("scene load failed", 0) == 0) {
        ++faults_;
        say(line);
      }
    }
  }
  // Lets `seconds` of frames pass (at least one), while nothing is touched.
  void wait(double seconds) {
    const double frames = std::max(1.0, std::round(seconds / cfg_.dt));
    for (double f = 0; f < frames; ++f) frame();
  }

  void release_everything() {
    s_.act(PlayerAction::axes(Vec2{0.f}, Vec2{0.f}));
    for (const auto& [name, down] : held_) {
      if (down) s_.act(PlayerAction::hold(name, false));
    }
    held_.clear();
  }
  void hold(const std::string& control, bool down) {
    bool& h = held_[control];
    if (h == down) return;
    h = down;
    s_.act(PlayerAction::hold(control, down));
  }

  // Taps the one reachable button bound to handler(arg). Empty optional: none reachable now.
  std::optional<bool> tap(const char* handler, const Json& arg) {
    auto found = s_.reachable_buttons(handler, arg);
    if (found.size() != 1) return std::nullopt;
    const ActionOutcome r = s_.act(PlayerAction::press(*found.front()));
    ++taps_;
    say("tap " + found.front()->path() + " -> " + handler + "(" + (arg.is_null() ? "" : arg.dump()) + ")" +
        (r.done ? "" : " [" + r.reason + "]"));
    wait(kBetweenTapsSeconds);
    return r.done;
  }

  // --- the road through the menu ---

  void leave_launch_scene() {
    const double limit = kMenuPatienceSeconds / cfg_.dt;
    for (double f = 0; scene_name() != vocab::scenes::kMainMenu; ++f) {
      if (f > limit) throw Stuck("the launch scene never passed to Main_Menu (still in " + scene_name() + ")");
      frame();
    }
    say("the menu is up");
  }

  // A new scene: look at it before touching anything.
  void look_at_new_scene() {
    if (scene_name() != seen_scene_) {
      wait(kLookSeconds);
      seen_scene_ = scene_name();
    }
  }

  int32_t level_count() {
    std::set<int32_t> levels;
    scene().for_each_object([&](SceneObject& o) {
      for (const auto& c : o.components()) {
        const auto* b = dynamic_cast<const Button*>(c.get());
        if (!b) continue;
        for (const Binding& bind : b->on_click) {
          if (bind.handler && bind.handler->name == "stagelocker" && std::holds_alternative<int32_t>(bind.arg)) {
            levels.insert(std::get<int32_t>(bind.arg));
          }
        }
      }
    });
    if (levels.empty()) throw Stuck("the menu has no level buttons (nothing is bound to stagelocker)");
    return *levels.rbegin() + 1;
  }

  // From wherever the menu stands: choose the mode if needed, pick the level, start it.
  void start_level(int32_t level) {
    bool mode_chosen = false, level_picked = false;
    const double limit = kMenuPatienceSeconds / cfg_.dt;
    for (double f = 0; scene_name() != vocab::scenes::kMission; ++f) {
      if (f > limit) throw Stuck("the menu never started level " + std::to_string(level));
      look_at_new_scene();
      if (scene_name() == vocab::scenes::kMainMenu) {
        const bool mode_is_set = mode_chosen || rt_.prefs().get_int(progress::kMode) == cfg_.mode;
        if (level_picked && tap("LoadGamePlay", Json())) {
          // the scene changes at the end of the next frame
        } else if (!level_picked && mode_is_set && s_.reachable_buttons("stagelocker", level).size() == 1) {
          if (!*tap("stagelocker", level)) throw Stuck("level " + std::to_string(level) + " is locked in mode " + std::to_string(cfg_.mode) +
                                                       ": start from an open level (--levels 0-" + std::to_string(level) +
                                                       "), or play on --memory-prefs, where the levels asked for are opened");
          level_picked = true;
        } else if (!mode_chosen && tap("ModeSelection", cfg_.mode).value_or(false)) {
          mode_chosen = true;
        } else if (mode_chosen && (tap("AlllButtonHandler", "gotolevelselection").value_or(false) ||
                                   tap("GoToLevelSelection", Json()).value_or(false))) {
        } else if (!mode_chosen) {
          tap("AlllButtonHandler", "play");
        }
      }
      frame();
    }
    say("level " + std::to_string(level) + " starts");
  }

  void leave_completed_level() {
    const double limit = kMenuPatienceSeconds / cfg_.dt;
    bool tapped = false;
    for (double f = 0; scene_name() != vocab::scenes::kMainMenu; ++f) {
      if (f > limit) throw Stuck("the complete panel never led back to the menu");
      look_at_new_scene();
      if (!tapped && scene_name() == vocab::scenes::kMission) tapped = tap("AllButtonHandlerFunction", "nextlevel").value_or(false);
      frame();
    }
  }

  // --- a level ---

  // The mission's parts, read once a level starts; its progress is read anew every frame.
  MissionParts read_mission(int32_t level) {
    std::optional<MissionParts> parts = mission_parts(rt_);
    if (!parts) throw Stuck("the mission has no manager, player or level " + std::to_string(level));
    return *parts;
  }
  // Read once per state of the game: it changes only with a frame or a tap, and a frame's
  // decisions ask for it several times.
  MissionProgress progress() {
    if (!progress_ || progress_frame_ != frames_ || progress_taps_ != taps_) {
      progress_ = mission_progress(rt_);
      progress_frame_ = frames_;
      progress_taps_ = taps_;
    }
    if (!progress_) throw Stuck("the mission manager is gone");
    return *progress_;
  }

  LevelResult play_level(int32_t level) {
    LevelResult r;
    r.level = level;
    seen_scene_ = scene_name();
    const MissionParts m = read_mission(level);
    const MissionProgress at_start = progress();
    const bool course = !at_start.hunt;
    r.kind = course ? "course" : "hunt";
    (course ? r.rings_total : r.kills_target) = at_start.total;

    // The briefing types itself out; its OK button closes it.
    const double briefing_limit = kBriefingPatienceSeconds / cfg_.dt;
    for (double f = 0;; ++f) {
      if (f > briefing_limit) throw Stuck("the briefing of level " + std::to_string(level) + " never offered its OK button");
      if (progress().failed) break;
      if (!s_.reachable_buttons("ObjectivePanelFunction", Json()).empty()) {
        wait(kBetweenTapsSeconds);  // the button appears; a moment later the thumb is there
        if (tap("ObjectivePanelFunction", Json()).value_or(false)) {
          say("briefing closed");
          break;
        }
      }
      frame();
    }

    int32_t last_progress = 0;
    while (true) {
      if (progress().completed) {
        r.completed = true;
        r.outcome = "completed";
        break;
      }
      if (progress().failed) {
        r.outcome = "time ran out";
        break;
      }
      if (now() > kCountdownSeconds + 30.0) {
        r.outcome = "no complete panel after the countdown";
        break;
      }
      if (course) {
        steer_course(m);
      } else {
        steer_hunt(m, r.kills_target);
      }
      frame();
      const int32_t done = progress().done;
      if (done != last_progress) {
        last_progress = done;
        say(std::string(course ? "ring " : "kill ") + std::to_string(done) + "/" +
            std::to_string(course ? r.rings_total : r.kills_target));
      }
      if (rt_.scene() && rt_.scene()->name() != vocab::scenes::kMission) throw Stuck("the mission left its scene unasked");
    }
    r.seconds = now();
    const int32_t done = progress().done;
    r.rings = course ? done : 0;
    r.kills = course ? 0 : done;
    release_everything();
    return r;
  }


  // Turns the view towards `dir` through the look axis, the way a thumb on the look area does.
  Vec2 look_towards(Vec3 dir, float min_pitch, float max_pitch, const MissionParts& m) {
    const Vec3 aim = m.camera->forward();
    const float yaw_error = content::wrap_degrees(yaw_of(dir) - yaw_of(aim));
    const float pitch_error = std::clamp(pitch_of(dir), min_pitch, max_pitch) - pitch_of(aim);
    // A positive look x turns right (the yaw falls); a positive y looks up.
    return {std::clamp(-yaw_error / 30.f, -3.f, 3.f), std::clamp(pitch_error / 20.f, -3.f, 3.f)};
  }

  void steer_course(const MissionParts& m) {
    if (progress().finish_reached) {
      release_everything();
      return;
    }
    const SceneObject* target = level_goal(*m.level_root, m.player->position());
    if (!target) {
      release_everything();
      return;
    }
    const Vec3 hero = m.player->position() + Vec3{0.f, 1.f, 0.f};
    const Vec3 dir = target->position() - hero;
    const bool can_fly = shown(m.fly_button);
    const float pitch_wanted = pitch_of(dir);
    // Flying goes where the view points, so the view leads; on foot the view stays level-ish.
    const Vec2 look = can_fly ? look_towards(dir, -60.f, 50.f, m) : look_towards(dir, -20.f, 20.f, m);
    const float yaw_error = std::abs(content::wrap_degrees(yaw_of(dir) - yaw_of(m.camera->forward())));
    float throttle = yaw_error < 25.f ? 1.f : yaw_error < 60.f ? 0.5f : 0.15f;
    bool fly = can_fly;
    if (fly && pitch_wanted < -62.f) fly = false;         // straight below: drop onto it
    if (fly && pitch_wanted > 52.f) throttle = 0.f;       // straight above: hover up
    hold(m.fly_control, fly);
    s_.act(PlayerAction::axes(Vec2{0.f, throttle}, look));
  }

  // Where the player sees an enemy: the middle of its visible parts.
  static Vec3 visual_centre(const SceneObject& enemy) {
    Vec3 sum{0.f};
    int n = 0;
    std::vector<const SceneObject*> stack{&enemy};
    while (!stack.empty()) {
      const SceneObject* o = stack.back();
      stack.pop_back();
      // Hidden parts (the wreck) and the health bar floating above it are not the vehicle.
      if (!o->active_in_scene() || o->find<Image>()) continue;
      if (const Look* look = o->find<Look>()) {
        sum += Vec3(o->world_matrix() * Vec4(look->offset, 1.f));
        ++n;
      }
      for (const SceneObject* c : o->children()) stack.push_back(c);
    }
    return n ? sum / static_cast<float>(n) : enemy.position();
  }

  void steer_hunt(const MissionParts& m, int32_t target_kills) {
    const bool can_fire = shown(m.fire_button);
    if (progress().done >= target_kills) {
      release_everything();
      return;
    }
    const Vec3 cam = m.camera->position();
    const SceneObject* enemy = level_goal(*m.level_root, cam);
    if (!enemy) {
      release_everything();
      return;
    }
    const Vec3 aim_at = visual_centre(*enemy);
    const Vec3 dir = aim_at - cam;
    const float dist = glm::length(dir);
    const Vec2 look = look_towards(dir, -60.f, 52.f, m);
    const bool can_fly = shown(m.fly_button);
    const float above = aim_at.y - m.player->position().y;
    const bool fly = can_fly && (dist > 26.f || above > 7.f);
    float throttle = 0.f;
    if (fly) {
      throttle = dist > 26.f ? 1.f : 0.f;  // no push: the flight control alone climbs
    } else if (dist > 22.f) {
      throttle = 1.f;
    } else if (dist < 9.f || pitch_of(dir) > 45.f) {
      throttle = -0.6f;  // too close to keep it in view: back off
    }
    hold(m.fly_control, fly);
    s_.act(PlayerAction::axes(Vec2{0.f, throttle}, look));

    // Fire while the view's ray rests on an enemy, as the crosshair would show.
    bool on_enemy = false;
    if (can_fire) {
      if (auto hit = scene().physics().raycast(cam, m.camera->forward())) {
        on_enemy = hit->object && hit->object->tag() == vocab::tags::kEnemy;
      }
    }
    hold(m.fire_control, on_enemy);
  }

  Session& s_;
  Runtime& rt_;
  AutopilotConfig cfg_;
  std::ostream& out_;
  std::map<std::string, bool> held_;
  std::string seen_scene_;
  int faults_ = 0;
  int64_t frames_ = 0;
  int64_t taps_ = 0;
  std::optional<MissionProgress> progress_;
  int64_t progress_frame_ = -1, progress_taps_ = -1;
};

}  // namespace

std::string describe(const LevelResult& r) {
  std::string s = "level " + std::to_string(r.level) + " (" + (r.kind.empty() ? "?" : r.kind) + "): ";
  s += r.completed ? "completed in " + fixed1(r.seconds) + " s" : "FAILED (" + r.outcome + ") after " + fixed1(r.seconds) + " s";
  if (r.kind == "course") s += ", rings " + std::to_string(r.rings) + "/" + std::to_string(r.rings_total);
  if (r.kind == "hunt") s += ", kills " + std::to_string(r.kills) + "/" + std::to_string(r.kills_target);
  return s;
}

AutopilotReport run_autopilot(Session& session, const AutopilotConfig& config, std::ostream& out) {
  return Autopilot(session, config, out).run();
}

void open_levels_for_autoplay(PrefsStore& prefs, bool store_lives_only_for_this_run, const AutopilotConfig& config) {
  if (!store_lives_only_for_this_run || config.first_level <= 0) return;
  const std::string_view key = progress::unlock_key_for_mode(config.mode);
  if (key.empty()) return;
  if (prefs.get_int(key) < config.first_level) prefs.set_int(key, config.first_level);
}

}  // namespace lw
