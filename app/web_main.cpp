// The browser front door: the game session on the page's canvas. The browser calls one frame per
// animation frame (emscripten_set_main_loop), and each frame does a front door's duties of
// docs/frame.md in their order, with the desktop's renderer, UI drawing and input routing.
// The page also answers the headless driver's protocol (window.laserwing.command), so tests
// drive the browser build as they drive the native one. No game rule lives here.

#include <emscripten/emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/audio/audio_binding.hpp"
#include "app/audio/sound_device.hpp"
#include "app/audio/synth.hpp"
#include "app/frame_work.hpp"
#include "app/input/input_router.hpp"
#include "app/render/renderer.hpp"
#include "app/scene_view.hpp"
#include "app/ui/font_atlas_file.hpp"
#include "app/web_backend.hpp"
#include "driver/driver.hpp"
#include "platform/prefs/prefs_store.hpp"
#include "platform/runtime.hpp"
#include "platform/scene_object.hpp"
#include "platform/ui.hpp"
#include "progress/vocabulary.hpp"
#include "session/autopilot.hpp"
#include "session/session.hpp"

namespace lw {
namespace {

// Where the page's build packs its files.
constexpr const char* content_dir = "/assets";
// The glyph atlas is built with the page (lw_font_atlas), so the first frame need not build it.
constexpr const char* atlas_file = "/assets/ui.lwatlas";

// The session's replay (docs/replay.md), in the page's memory: laserwing.lastReplay() hands it to
// a bug report. It lives as long as the page.
constexpr const char* replay_file = "/last-session.replay.jsonl";

// The page's address options: ?driver=1 (frames advance only by the driver's step),
// ?memory=1 (a store in memory, the visit leaves no trace), ?noghost=1 (no ghost of the best run).
EM_JS(int, lw_page_flag, (const char* name), {
  var params = new URLSearchParams(window.location.search);
  var v = params.get(UTF8ToString(name));
  return v !== null && v !== "0" && v !== "false" ? 1 : 0;
});

EM_JS(void, lw_page_wake_lock, (int want), {
  var page = window.laserwingPage;
  if (page && page.wakeLock) page.wakeLock(!!want);
});

EM_JS(void, lw_page_first_frame, (), {
  var page = window.laserwingPage;
  if (page && page.firstFrame) page.firstFrame();
});

EM_JS(void, lw_page_closed, (), {
  var page = window.laserwingPage;
  if (page && page.closed) page.closed();
});

EM_JS(void, lw_page_failed, (const char* why), {
  var page = window.laserwingPage;
  var text = UTF8ToString(why);
  if (page && page.failed) page.failed(text); else console.error(text);
});

using ClipMaker = Clip (*)(int);
constexpr std::array<ClipMaker, 8> clip_makers = {
    synthesize_music_menu, synthesize_music_mission, synthesize_laser, synthesize_explosion,
    synthesize_ring,       synthesize_click,         synthesize_complete, synthesize_fail,
};

struct Page {
  WebBackend backend;
  Renderer renderer;
  std::unique_ptr<Driver> driver;  // owns the session; answers the protocol
  Session* session = nullptr;
  SceneView view;
  InputRouter input;
  SoundDevice sound{[](std::string_view line) { std::cerr << "laserwing: " << line << "\n"; }};
  std::unique_ptr<AudioBinding> audio;
  std::vector<Clip> clips;
  Frame3D frame;
  UiList ui;
  std::vector<Event> events;
  double last_ms = 0.0;
  bool driver_mode = false;
  bool first_frame_shown = false;
  bool wake_lock = false;
  bool closed = false;
  std::string answer;  // the last driver answer, kept alive for the caller
  // Time of the game's own work in the last frame: the step, and building the draw lists.
  double step_ms = 0.0, build_ms = 0.0;
};

// The browser keeps calling into the module after main returns: the page lives here.
Page* page = nullptr;

// Sound waits for the first frame: the clips are made one a frame after it, then the device
// opens, so neither delays the first picture.
void start_sound_a_bit(Page& p) {
  if (p.audio || !p.first_frame_shown) return;
  if (p.clips.size() < clip_makers.size()) {
    p.clips.push_back(clip_makers[p.clips.size()](44100));
    return;
  }
  if (p.sound.open()) p.sound.load_clips(p.clips);
  p.audio = std::make_unique<AudioBinding>(p.sound);
}

void draw(Page& p) {
  const Size s = p.backend.size();
  const double t0 = emscripten_get_now();
  p.view.set_stick_knob(p.input.stick_knob());
  p.view.set_focus(p.input.focus());
  // Fingers need targets of about 9 mm whatever the screen's density.
  p.view.set_min_touch_pixels(p.backend.has_touch() ? 9.0f * p.backend.pixels_per_mm() : 0.0f);
  p.view.set_ghost(p.session->ghost().figure());
  p.view.build(p.session->runtime(), s.width, s.height, p.frame, p.ui);
  p.build_ms = emscripten_get_now() - t0;
  p.renderer.render(p.frame, p.ui, {p.backend.framebuffer(), s.width, s.height});
}

// Faults were echoed to the console as they were written (the session echoes every line); the
// lines are drained so they do not pile up. Under ?driver=1 the driver's "log" reads them.
void drain_log(Page& p) {
  if (!p.driver_mode) p.session->runtime().log().drain();
}

void close_page(Page& p) {
  // The last loss of focus the game sees: what it saves then (the menu's volumes) is saved.
  FrameInput last{p.input.take_actions(), 0.f, false};
  last.actions.push_back(PlayerAction::focus(false));
  p.session->frame(last);
  p.session->stop_recording();  // the replay's end line: lastReplay() now hands over all of it
  p.closed = true;
  emscripten_cancel_main_loop();
  lw_page_wake_lock(0);
  lw_page_closed();
}

void frame(void* user) {
  Page& p = *static_cast<Page*>(user);
  if (p.closed) return;
  Runtime& runtime = p.session->runtime();

  // Input in the order it happened, and the real time since the last frame (the session clamps it).
  p.events.clear();
  p.backend.poll_events(p.events);
  const double now = emscripten_get_now();
  FrameInput in;
  in.seconds = static_cast<float>((now - p.last_ms) / 1000.0);
  p.last_ms = now;
  if (!p.driver_mode) {
    for (const Event& e : p.events) p.input.handle(e, p.view);
    p.input.update(p.view, std::min(in.seconds, p.session->options().max_frame_seconds));
    in.actions = p.input.take_actions();
    const double t0 = emscripten_get_now();
    const FrameResult r = p.session->frame(in);
    p.step_ms = emscripten_get_now() - t0;
    if (r.quit) {
      close_page(p);
      return;
    }
  }
  if (p.audio) p.audio->update(runtime);
  drain_log(p);

  // The screen stays on while a mission runs; paused or in the menus it may sleep as usual.
  const bool playing = runtime.scene() && runtime.scene()->name() == vocab::scenes::kMission &&
                       runtime.time_scale() > 0.0f;
  if (playing != p.wake_lock) {
    p.wake_lock = playing;
    lw_page_wake_lock(playing ? 1 : 0);
  }

  draw(p);
  if (!p.first_frame_shown) {
    p.first_frame_shown = true;
    lw_page_first_frame();
  } else {
    start_sound_a_bit(p);
  }
}

}  // namespace
}  // namespace lw

extern "C" {

// One driver command line in, its answer line out (valid until the next call).
EMSCRIPTEN_KEEPALIVE const char* laserwing_command(const char* line) {
  if (!lw::page || !line) return "{\"ok\":false,\"error\":\"the game has not started\"}";
  lw::Page& p = *lw::page;
  if (p.closed) return "{\"ok\":false,\"error\":\"the game has closed\"}";
  p.answer = p.driver->handle_line(line);
  if (p.driver->finished()) lw::close_page(p);
  return p.answer.c_str();
}

// Where a finger can act now: each reachable button, slider and on-screen control with its
// object's path and its rectangle in CSS pixels of the canvas, bottom first, as last drawn,
// with a button's click bindings and a control's name and kind.
EMSCRIPTEN_KEEPALIVE const char* laserwing_hits() {
  if (!lw::page) return "[]";
  lw::Page& p = *lw::page;
  const double r = p.backend.pixel_ratio();
  lw::Json out = lw::Json::array();
  for (const lw::UiHit& h : p.view.hits()) {
    const lw::SceneObject* o = h.object.get();
    if (!o) continue;
    const char* kind = h.kind == lw::UiHit::Kind::button   ? "button"
                       : h.kind == lw::UiHit::Kind::slider ? "slider"
                                                           : "control";
    lw::Json hit = {{"path", o->path()},
                    {"kind", kind},
                    {"rect", {h.rect.x / r, h.rect.y / r, h.rect.w / r, h.rect.h / r}}};
    // What a tap there would do: a button's click bindings, a control's name and kind.
    if (const lw::Button* b = o->find<lw::Button>(); b && h.kind == lw::UiHit::Kind::button) {
      if (const lw::ComponentType* type = p.session->runtime().types().find("Button")) {
        if (const lw::FieldInfo* f = type->field("on_click")) hit["bindings"] = f->write(*b);
      }
    }
    if (const lw::OnScreenControl* c = o->find<lw::OnScreenControl>(); c && h.kind == lw::UiHit::Kind::control) {
      hit["control"] = c->control;
      hit["control_kind"] = c->kind;
    }
    out.push_back(std::move(hit));
  }
  p.answer = lw::to_line(std::move(out));
  return p.answer.c_str();
}

// The game's own work in the last frame, in milliseconds: {"step":..,"build":..}.
EMSCRIPTEN_KEEPALIVE const char* laserwing_frame_times() {
  if (!lw::page) return "{}";
  lw::Page& p = *lw::page;
  p.answer = lw::to_line({{"step", p.step_ms}, {"build", p.build_ms}});
  return p.answer.c_str();
}

// The autopilot plays levels first..last (last -1: to the end) from where the game is, as
// `laserwing --headless --autoplay` does, through the player's own actions; its report comes back.
EMSCRIPTEN_KEEPALIVE const char* laserwing_autoplay(int first, int last) {
  if (!lw::page) return "";
  lw::Page& p = *lw::page;
  lw::AutopilotConfig config;
  config.first_level = first;
  config.last_level = last;
  std::ostringstream report;
  lw::run_autopilot(*p.session, config, report);
  p.answer = report.str();
  return p.answer.c_str();
}

// The game's own work per frame on the mission's largest level (levels -1) or on `level`, over
// `frames` frames, measured as lw_frame_work measures it natively. Leaves the game in that level.
EMSCRIPTEN_KEEPALIVE const char* laserwing_frame_work(int level, int frames) {
  if (!lw::page) return "{}";
  lw::Page& p = *lw::page;
  constexpr int width = 844, height = 390;
  if (level < 0) level = lw::largest_mission_level(*p.session, width, height);
  const lw::FrameWork w = lw::measure_frame_work(*p.session, level, frames, width, height);
  p.answer = lw::to_line({{"level", w.level}, {"frames", w.frames}, {"instances", w.instances},
                          {"step_ms", w.step_ms}, {"build_ms", w.build_ms},
                          {"step_median_ms", w.step_median_ms}, {"build_median_ms", w.build_median_ms},
                          {"frame_best_ms", w.frame_best_ms}});
  return p.answer.c_str();
}

// The session's replay so far (the whole of it once the game has closed), as JSON lines; empty
// when it is not kept (the driver's page, whose tests make their own recordings).
EMSCRIPTEN_KEEPALIVE const char* laserwing_last_replay() {
  if (!lw::page) return "";
  lw::Page& p = *lw::page;
  if (p.session && !p.closed) p.session->flush_recording();
  std::ifstream in(lw::replay_file, std::ios::binary);
  p.answer.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return p.answer.c_str();
}

EMSCRIPTEN_KEEPALIVE void laserwing_fullscreen() {
  if (lw::page) lw::page->backend.toggle_fullscreen();
}

}  // extern "C"

int main() {
  using namespace lw;
  auto owned = std::make_unique<Page>();
  Page& p = *owned;
  std::string error;
  WindowConfig config;
  std::optional<FontAtlas> atlas;
  if (!p.backend.open(config, error) || !(atlas = load_font_atlas(atlas_file, error)) ||
      !p.renderer.init(error, std::move(*atlas))) {
    lw_page_failed(("laserwing: " + error).c_str());
    return 1;
  }

  SessionOptions options;
  options.content_dir = content_dir;
  if (lw_page_flag("memory") == 0) {
    options.make_store = [](LogFn log) { return open_game_prefs({}, std::move(log)); };
    options.make_blobs = [] { return open_game_blobs({}); };
  } else {
    options.memory_prefs = true;
  }
  options.show_ghost = lw_page_flag("noghost") == 0;
  p.driver_mode = lw_page_flag("driver") != 0;
  if (!p.driver_mode) {
    options.record_path = replay_file;
    options.record_optional = true;
  }
  // The page's console shows the game's log as it is written.
  options.echo_log = true;
  std::ostringstream problems;
  std::unique_ptr<Session> session = Session::open(options, problems);
  if (!session) {
    lw_page_failed(problems.str().c_str());
    return 1;
  }
  p.session = session.get();
  p.driver = std::make_unique<Driver>(std::move(session), 1.0f / 60.0f);
  p.view.set_font(&p.renderer.font());
  // Hidden or closing, the page may get no further frame: focus changes enter the game at
  // once, between frames, so what it saves then (the menu's volumes) is saved and a mission
  // pauses.
  p.backend.set_focus_sink([&p](const Event& e) {
    if (p.driver_mode || p.closed) return;
    p.input.handle(e, p.view);
    p.session->frame({p.input.take_actions(), 0.f, false});
  });
  p.last_ms = emscripten_get_now();
  page = owned.release();
  emscripten_set_main_loop_arg(frame, page, 0, false);
  return 0;
}
