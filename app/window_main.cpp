#include "app/window_main.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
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
#include "driver/autopilot.hpp"
#include "driver/driver.hpp"
#include "driver/launch.hpp"
#include "platform/runtime.hpp"

namespace lw {
namespace {

// A stall (a dragged window, a slow disk) must not teleport the hero.
constexpr float max_frame_seconds = 0.1f;
constexpr int default_screenshot_frames = 120;

bool parse_int(const std::string& s, int lo, int hi, int& out) {
  char* end = nullptr;
  const long v = std::strtol(s.c_str(), &end, 10);
  if (s.empty() || !end || *end != '\0' || v < lo || v > hi) return false;
  out = static_cast<int>(v);
  return true;
}

bool capture_wanted(const WindowOptions& opt) { return !opt.screenshot.empty() || opt.capture; }

// "3" taps a button bound with the number 3, "0.5" with 0.5, anything else with that text.
Json tap_argument(const std::string& s) {
  char* end = nullptr;
  const long i = std::strtol(s.c_str(), &end, 10);
  if (!s.empty() && end && *end == '\0') return Json(static_cast<std::int32_t>(i));
  const float f = std::strtof(s.c_str(), &end);
  if (!s.empty() && end && *end == '\0') return Json(f);
  return Json(s);
}

}  // namespace

const char* window_usage_text() {
  return "Window options (without --headless):\n"
         "  --screenshot PATH  write a PNG of the frame after --frames frames, then exit\n"
         "  --frames N         frames to run (default: until closed; 120 with --screenshot);\n"
         "                     with --tap, counted from the last tap\n"
         "  --level L          start level L of mode 1 (writes CurrentLevel and Mode)\n"
         "  --size WxH         window size in pixels (default 1280x720)\n"
         "  --offscreen        render without a display (EGL surfaceless); needs --screenshot\n"
         "  --tap HANDLER[:ARG]  tap the button bound to it once it can be reached (repeatable)\n"
         "  --hold CONTROL     hold an on-screen control, e.g. Fly, after the taps (repeatable)\n"
         "  --move X,Y         push the movement stick (-1..1 each) after the taps\n";
}

bool take_window_options(std::vector<std::string>& args, WindowOptions& out, std::string& error) {
  std::vector<std::string> rest;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string name = args[i], value;
    const auto eq = name.find('=');
    const bool inline_value = name.rfind("--", 0) == 0 && eq != std::string::npos;
    if (inline_value) {
      value = name.substr(eq + 1);
      name = name.substr(0, eq);
    }
    const bool wants_value = name == "--screenshot" || name == "--frames" || name == "--level" ||
                             name == "--size" || name == "--tap" || name == "--hold" || name == "--move";
    if (wants_value && !inline_value) {
      if (i + 1 >= args.size()) {
        error = name + " needs a value";
        return false;
      }
      value = args[++i];
    }
    if (name == "--screenshot") {
      if (value.empty()) {
        error = "--screenshot needs a file path";
        return false;
      }
      out.screenshot = value;
    } else if (name == "--frames") {
      if (!parse_int(value, 1, 10'000'000, out.frames)) {
        error = "--frames needs a whole number of frames from 1, got \"" + value + "\"";
        return false;
      }
    } else if (name == "--level") {
      if (!parse_int(value, 0, 999, out.level)) {
        error = "--level needs a level index from 0, got \"" + value + "\"";
        return false;
      }
    } else if (name == "--size") {
      if (std::sscanf(value.c_str(), "%dx%d", &out.width, &out.height) != 2 || out.width < 64 ||
          out.height < 64 || out.width > 8192 || out.height > 8192) {
        error = "--size needs WxH between 64x64 and 8192x8192, got \"" + value + "\"";
        return false;
      }
    } else if (name == "--tap" || name == "--hold") {
      if (value.empty()) {
        error = name + (name == "--tap" ? " needs a handler name" : " needs a control name");
        return false;
      }
      (name == "--tap" ? out.taps : out.holds).push_back(value);
    } else if (name == "--move") {
      float x = 0, y = 0;
      char tail = 0;
      if (std::sscanf(value.c_str(), "%f,%f%c", &x, &y, &tail) != 2 || !(std::abs(x) <= 1.0f) ||
          !(std::abs(y) <= 1.0f)) {
        error = "--move needs X,Y with each between -1 and 1, got \"" + value + "\"";
        return false;
      }
      out.move = {x, y};
    } else if (name == "--offscreen") {
      out.offscreen = true;
    } else {
      rest.push_back(args[i]);
    }
  }
  if (out.offscreen && out.screenshot.empty()) {
    error = "--offscreen shows nothing: add --screenshot PATH";
    return false;
  }
  args = std::move(rest);
  return true;
}

int run_windowed(const WindowOptions& opt) {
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
    // A screenshot needs no window: without a display, draw offscreen.
    std::string offscreen_error;
    backend = make_egl_backend();
    if (!backend->open(config, offscreen_error)) {
      backend.reset();
      error += (error.empty() ? "" : "; ") + offscreen_error;
    }
  }
  if (!backend && capture_wanted(opt)) {
    std::cerr << "laserwing: cannot draw a screenshot: " << error << "\n";
    return 1;
  }
  if (!backend) {
    std::cout << "laserwing: no display to open a window on (" << error
              << "); the autopilot plays headless instead\n";
    return kNoDisplay;
  }

  Renderer renderer;
  if (!renderer.init(error)) {
    std::cerr << "laserwing: " << error << "\n";
    return 1;
  }
  std::unique_ptr<Driver> driver = make_game_driver(opt.game, opt.argv0, std::cerr);
  if (!driver) return 1;
  Runtime& runtime = driver->runtime();
  if (opt.level >= 0) {
    runtime.prefs().set_int("Mode", 1);
    runtime.prefs().set_int("CurrentLevel", opt.level);
    // Straight into a mission on a fresh store: the volumes the menu would have written.
    write_first_play_volumes(runtime.prefs());
    if (!runtime.load_scene_now("environment")) {
      for (const auto& l : runtime.log().drain()) std::cerr << l << "\n";
      return 1;
    }
  }

  const bool capture = capture_wanted(opt);
  if (opt.game.autoplay) {
    // The autopilot plays headless at full speed; the window then shows where it ended.
    AutopilotConfig cfg;
    cfg.first_level = opt.game.first_level;
    cfg.last_level = opt.game.last_level;
    cfg.mode = opt.game.mode;
    cfg.dt = opt.game.dt;
    cfg.verbose = opt.game.verbose;
    run_autopilot(*driver, cfg, std::cout);
  }

  SoundDevice own_sound([](std::string_view line) { std::cerr << "laserwing: " << line << "\n"; });
  // Screenshots are taken quietly: no music from a test run, unless the test brings a device.
  if (!opt.sound && !capture && own_sound.open()) own_sound.load_clips(synthesize_all_clips());
  AudioBinding audio(opt.sound ? *opt.sound : own_sound);

  SceneView view;
  view.set_font(&renderer.font());
  InputRouter input;
  input.set_mouse_capture([&backend](bool on) { return backend->set_mouse_captured(on); });
  Frame3D frame;
  UiList ui, no_ui;
  std::vector<Event> events;
  std::vector<std::string> taps = opt.taps;
  const int frames = opt.frames > 0 ? opt.frames : (capture ? default_screenshot_frames : 0);
  auto last = std::chrono::steady_clock::now();
  // Without vsync (a virtual X server, a driver that ignores it) the loop would spin as fast as
  // it can; captured frames run flat out on purpose.
  FramePacer pacer(backend->refresh_hz());
  auto busy_since = last;
  bool scripted_started = false;
  int waited = 0;
  // A safety net for taps that never find their button: give up after a minute of frames.
  constexpr int tap_patience = 3600;
  for (int n = 0; frames == 0 || n < frames; ++n) {
    events.clear();
    backend->poll_events(events);
    bool quit = false;
    for (const Event& e : events) {
      if (e.kind == EventKind::quit) quit = true;
      input.handle(e, runtime, view);
    }
    if (quit) {
      // Closing the window is the last loss of focus the game sees: what it saves on focus
      // loss (the menu's volumes) must not be lost with the window.
      runtime.set_focus(false);
      break;
    }
    if (runtime.quit_requested()) break;

    const auto now = std::chrono::steady_clock::now();
    float dt = std::chrono::duration<float>(now - last).count();
    last = now;
    // Captured frames step at the fixed rate, so a screenshot shows the same moment every run.
    if (capture) dt = opt.game.dt;
    dt = std::clamp(dt, 0.0f, max_frame_seconds);

    input.update(runtime, view, dt);
    if (!taps.empty()) {
      const std::string& t = taps.front();
      const auto colon = t.find(':');
      const Json arg = colon == std::string::npos ? Json() : tap_argument(t.substr(colon + 1));
      const auto found = driver->reachable_buttons(t.substr(0, colon), arg);
      if (!found.empty() && found.front().object.valid() && driver->press(*found.front().object).pressed) {
        taps.erase(taps.begin());
      } else if (++waited > tap_patience) {
        std::cerr << "laserwing: no reachable button is bound to " << t << "\n";
        return 1;
      }
      // Until the last tap, the frame count waits.
      if (frames > 0) --n;
    } else {
      if (!scripted_started) {
        for (const std::string& h : opt.holds) runtime.input().press(h);
        scripted_started = true;
      }
      if (opt.move != glm::vec2(0.0f)) runtime.input().set_move_axis(opt.move);
    }
    runtime.step(dt);
    audio.update(runtime);
    // A fault must not vanish into a window: faults reach standard error even without
    // --log-stderr (which echoes every line as it is written).
    for (const std::string& line : runtime.log().drain()) {
      if (!opt.game.log_stderr && (line.rfind("error:", 0) == 0 || line.rfind("internal error:", 0) == 0)) {
        std::cerr << line << "\n";
      }
    }

    const Size s = backend->size();
    view.set_stick_knob(input.stick_knob());
    view.set_focus(input.focus());
    // Fingers need targets of about 9 mm whatever the screen's density.
    view.set_min_touch_pixels(backend->has_touch() ? 9.0f * backend->pixels_per_mm() : 0.0f);
    view.build(runtime, s.width, s.height, frame, ui);
    renderer.render(frame, opt.draw_ui ? ui : no_ui, {backend->framebuffer(), s.width, s.height});
    if (capture && n + 1 == frames) {
      Bitmap shot;
      if (!backend->read_pixels(shot)) {
        std::cerr << "laserwing: cannot read the frame back for the screenshot\n";
        return 1;
      }
      if (!opt.screenshot.empty() && !write_png(opt.screenshot, shot, error)) {
        std::cerr << "laserwing: " << error << "\n";
        return 1;
      }
      if (opt.capture) *opt.capture = std::move(shot);
      if (!opt.screenshot.empty()) std::cout << "laserwing: wrote " << opt.screenshot << "\n";
    }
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
