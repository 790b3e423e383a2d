#include "app/window_main.hpp"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>
#include <thread>

#include "app/audio/audio_binding.hpp"
#include "app/audio/sound_device.hpp"
#include "app/audio/synth.hpp"
#include "app/backend.hpp"
#include "app/frame_pacer.hpp"
#include "app/input/input_router.hpp"
#include "app/render/renderer.hpp"
#include "app/scene_view.hpp"
#include "audio/volume_settings.hpp"
#include "platform/runtime.hpp"
#include "progress/vocabulary.hpp"

namespace lw {
namespace {

constexpr int default_screenshot_frames = 120;
// A safety net for taps that never find their button: give up after a minute of frames.
constexpr int tap_patience = 3600;

bool capture_wanted(const WindowOptions& opt) { return !opt.screenshot.empty() || opt.capture; }

// --- backend fallback --------------------------------------------------------------------------

// The SDL window; without a display, offscreen GL when a frame is to be captured. Null with the
// exit code in `rc` (and the reason said) when neither opens.
std::unique_ptr<Backend> open_backend(const WindowOptions& opt, int& rc) {
  WindowConfig config;
  config.width = opt.width;
  config.height = opt.height;
  std::string error;
  std::unique_ptr<Backend> backend;
  if (!opt.offscreen) {
    backend = make_sdl_backend();
    if (!backend->open(config, error)) backend.reset();
  }
  if (!backend && (opt.offscreen || capture_wanted(opt))) {
    std::string offscreen_error;
    backend = make_egl_backend();
    if (!backend->open(config, offscreen_error)) {
      backend.reset();
      error += (error.empty() ? "" : "; ") + offscreen_error;
    }
  }
  if (backend) return backend;
  if (capture_wanted(opt)) {
    std::cerr << "laserwing: cannot draw a screenshot: " << error << "\n";
    rc = 1;
  } else {
    std::cout << "laserwing: no display to open a window on (" << error << "); the autopilot plays headless instead\n";
    rc = kNoDisplay;
  }
  return nullptr;
}

// --- the session -------------------------------------------------------------------------------

// The options the session opens with: the last-session replay added when it is kept.
SessionOptions session_options(const WindowOptions& opt) {
  SessionOptions o = opt.session;
  if (!opt.keep_last_replay || o.memory_prefs || o.make_store || !o.record_path.empty()) return o;
  const LastReplayFiles files = last_replay_files(o.prefs_path);
  std::string error;
  // The file a crashed session left is moved aside first, so starting again cannot write over
  // the replay the player is about to attach.
  if (!rotate_last_replay(files, error)) {
    std::cerr << "laserwing: " << error << "; this session keeps no replay\n";
    return o;
  }
  o.record_path = files.last;
  o.record_optional = true;
  return o;
}

std::unique_ptr<Session> open_game(const WindowOptions& opt) {
  std::unique_ptr<Session> session = Session::open(session_options(opt), std::cerr);
  if (!session) return nullptr;
  session->keep_recording_on_crash();
  if (opt.level >= 0) {
    PrefsStore& prefs = session->runtime().prefs();
    prefs.set_int(progress::kMode, 1);
    prefs.set_int(progress::kCurrentLevel, opt.level);
    // Straight into a mission on a fresh store: the volumes the menu would have written.
    write_first_play_volumes(prefs);
    if (!session->start_scene(vocab::scenes::kMission, std::cerr)) return nullptr;
  }
  if (opt.autoplay) {
    // The autopilot plays headless at full speed; the window then shows where it ended.
    AutopilotConfig cfg = opt.autopilot;
    cfg.dt = opt.dt;
    open_levels_for_autoplay(session->runtime().prefs(), opt.session.memory_prefs, cfg);
    run_autopilot(*session, cfg, std::cout);
  }
  return session;
}

// --- sound -------------------------------------------------------------------------------------

// The default device, or the one the caller brings. Screenshots are taken quietly: no music from
// a test run, unless the test brings a device.
class WindowSound {
 public:
  explicit WindowSound(const WindowOptions& opt)
      : own_([](std::string_view line) { std::cerr << "laserwing: " << line << "\n"; }),
        binding_(opt.sound ? *opt.sound : own_) {
    if (!opt.sound && !capture_wanted(opt) && own_.open()) own_.load_clips(synthesize_all_clips());
  }
  void update(Runtime& runtime) { binding_.update(runtime); }

 private:
  SoundDevice own_;
  AudioBinding binding_;
};

// --- scripted taps -----------------------------------------------------------------------------

// "3" taps a button bound with the number 3, "0.5" with 0.5, anything else with that text.
Json tap_argument(const std::string& s) {
  char* end = nullptr;
  const long i = std::strtol(s.c_str(), &end, 10);
  if (!s.empty() && end && *end == '\0') return Json(static_cast<std::int32_t>(i));
  const float f = std::strtof(s.c_str(), &end);
  if (!s.empty() && end && *end == '\0') return Json(f);
  return Json(s);
}

// --tap, --hold, --move and --look as player actions: each tap once its button can be reached,
// then the holds and the axes over their spans of frames, counted from the last tap.
class ScriptedPlay {
 public:
  explicit ScriptedPlay(const WindowOptions& opt)
      : taps_(opt.taps), holds_(opt.holds), moves_(opt.moves), looks_(opt.looks), held_(opt.holds.size(), false) {}

  bool tapping() const { return next_ < taps_.size(); }
  bool gave_up() const { return waited_ > tap_patience; }
  // A script counts frames, so it must see the same frames on a fast machine and a slow one.
  bool scripted() const { return !taps_.empty() || !holds_.empty() || !moves_.empty() || !looks_.empty(); }

  // This frame's scripted actions, after the player's own.
  void add_actions(Session& session, std::vector<PlayerAction>& actions) {
    if (tapping()) {
      const std::string& t = taps_[next_];
      const auto colon = t.find(':');
      const Json arg = colon == std::string::npos ? Json() : tap_argument(t.substr(colon + 1));
      const auto found = session.reachable_buttons(t.substr(0, colon), arg);
      if (!found.empty()) {
        actions.push_back(PlayerAction::press(*found.front()));
        tap_at_ = actions.size() - 1;
      } else {
        ++waited_;
      }
      return;
    }
    for (size_t i = 0; i < holds_.size(); ++i) {
      const bool want = holds_[i].span.covers(frame_);
      if (want != held_[i]) actions.push_back(PlayerAction::hold(holds_[i].control, want));
      held_[i] = want;
    }
    // The player's own axes came first this frame; a scripted span overrides them.
    if (const ScriptedAxis* m = covering(moves_)) actions.push_back(PlayerAction::axes(m->value, std::nullopt));
    if (const ScriptedAxis* l = covering(looks_)) actions.push_back(PlayerAction::axes(std::nullopt, l->value));
    ++frame_;
  }
  // After the frame: a tap that acted is done; one that did not waits for the next frame.
  void after_frame(const FrameResult& r) {
    if (!tap_at_) return;
    if (*tap_at_ < r.outcomes.size() && r.outcomes[*tap_at_].done) {
      ++next_;
    } else {
      ++waited_;
    }
    tap_at_.reset();
  }
  const std::string& waiting_for() const { return taps_[next_]; }

 private:
  const ScriptedAxis* covering(const std::vector<ScriptedAxis>& spans) const {
    const ScriptedAxis* found = nullptr;
    for (const ScriptedAxis& a : spans) {
      if (a.span.covers(frame_)) found = &a;
    }
    return found;
  }

  std::vector<std::string> taps_;
  std::vector<ScriptedHold> holds_;
  std::vector<ScriptedAxis> moves_, looks_;
  std::vector<bool> held_;
  size_t next_ = 0;
  std::optional<size_t> tap_at_;
  int waited_ = 0;
  int frame_ = 0;  // frames since the last tap
};

// --- log lines ---------------------------------------------------------------------------------

// A fault must not vanish into a window: faults reach standard error even without
// --log-stderr (which echoes every line as it is written).
void forward_faults(Runtime& runtime, bool echoed) {
  for (const std::string& line : runtime.log().drain()) {
    if (!echoed && (line.rfind("error:", 0) == 0 || line.rfind("internal error:", 0) == 0)) std::cerr << line << "\n";
  }
}

// --- screenshot --------------------------------------------------------------------------------

bool write_screenshot(Backend& backend, const WindowOptions& opt) {
  Bitmap shot;
  if (!backend.read_pixels(shot)) {
    std::cerr << "laserwing: cannot read the frame back for the screenshot\n";
    return false;
  }
  std::string error;
  if (!opt.screenshot.empty() && !write_png(opt.screenshot, shot, error)) {
    std::cerr << "laserwing: " << error << "\n";
    return false;
  }
  if (opt.capture) *opt.capture = std::move(shot);
  if (!opt.screenshot.empty()) std::cout << "laserwing: wrote " << opt.screenshot << "\n";
  return true;
}

}  // namespace

// --- the frame loop ------------------------------------------------------------------------------

int run_windowed(const WindowOptions& opt) {
  int rc = 0;
  std::unique_ptr<Backend> backend = open_backend(opt, rc);
  if (!backend) return rc;
  Renderer renderer;
  std::string error;
  if (!renderer.init(error)) {
    std::cerr << "laserwing: " << error << "\n";
    return 1;
  }
  std::unique_ptr<Session> session = open_game(opt);
  if (!session) return 1;
  Runtime& runtime = session->runtime();
  WindowSound sound(opt);
  ScriptedPlay script(opt);

  SceneView view;
  view.set_font(&renderer.font());
  InputRouter input;
  input.set_mouse_capture([&backend](bool on) { return backend->set_mouse_captured(on); });
  Frame3D frame;
  UiList ui, no_ui;
  std::vector<Event> events;
  const bool capture = capture_wanted(opt);
  const int frames = opt.frames > 0 ? opt.frames : (capture ? default_screenshot_frames : 0);
  auto last = std::chrono::steady_clock::now();
  // Without vsync (a virtual X server, a driver that ignores it) the loop would spin as fast as
  // it can; captured frames run flat out on purpose.
  FramePacer pacer(backend->refresh_hz());
  auto busy_since = last;
  for (int n = 0; frames == 0 || n < frames; ++n) {
    // Input, in the order it happened.
    events.clear();
    backend->poll_events(events);
    bool closed = false;
    for (const Event& e : events) {
      if (e.kind == EventKind::quit) closed = true;
      input.handle(e, view);
    }
    if (closed) {
      // Closing the window is the last loss of focus the game sees: what it saves on focus
      // loss (the menu's volumes) must not be lost with the window.
      FrameInput last_input{input.take_actions(), 0.f, false};
      last_input.actions.push_back(PlayerAction::focus(false));
      session->frame(last_input);
      break;
    }

    // The frame time; captured and scripted frames step at the fixed rate, so a screenshot shows
    // the same moment and a script plays the same way every run. The session clamps it.
    const auto now = std::chrono::steady_clock::now();
    FrameInput in;
    in.seconds = capture || script.scripted() ? opt.dt : std::chrono::duration<float>(now - last).count();
    last = now;
    input.update(view, std::min(in.seconds, session->options().max_frame_seconds));
    in.actions = input.take_actions();
    const bool tapping = script.tapping();
    script.add_actions(*session, in.actions);

    const FrameResult r = session->frame(in);
    script.after_frame(r);
    if (script.gave_up()) {
      std::cerr << "laserwing: no reachable button is bound to " << script.waiting_for() << "\n";
      return 1;
    }
    if (tapping && frames > 0) --n;  // until the last tap, the frame count waits
    sound.update(runtime);
    forward_faults(runtime, opt.session.echo_log);
    if (r.quit) break;

    const Size s = backend->size();
    view.set_stick_knob(input.stick_knob());
    view.set_focus(input.focus());
    // Fingers need targets of about 9 mm whatever the screen's density.
    view.set_min_touch_pixels(backend->has_touch() ? 9.0f * backend->pixels_per_mm() : 0.0f);
    view.set_ghost(session->ghost().figure());
    view.build(runtime, s.width, s.height, frame, ui);
    renderer.render(frame, opt.draw_ui ? ui : no_ui, {backend->framebuffer(), s.width, s.height});
    if (capture && n + 1 == frames && !write_screenshot(*backend, opt)) return 1;
    backend->swap();
    if (!capture) {
      const auto swapped = std::chrono::steady_clock::now();
      const float wait = pacer.after_swap(std::chrono::duration<float>(swapped - busy_since).count());
      if (wait > 0.0f) std::this_thread::sleep_for(std::chrono::duration<float>(wait));
      busy_since = std::chrono::steady_clock::now();
    }
  }
  return 0;
}

}  // namespace lw
