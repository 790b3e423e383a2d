// lw_render_demo: draws the renderer's test scene in a window (or offscreen) and optionally
// writes a screenshot. A smoke test of window, GL, text and sound in one program.
//   lw_render_demo [--screenshot PATH] [--offscreen] [--size WxH] [--time SECONDS] [--silent]

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/audio/sound_device.hpp"
#include "app/audio/synth.hpp"
#include "app/backend.hpp"
#include "app/demo/demo_scene.hpp"
#include "app/render/renderer.hpp"

namespace {

// The defaults are what a run without arguments uses. An empty screenshot path selects the
// interactive loop, and time matters only for a screenshot, since the loop uses its own clock.
struct Options {
  std::string screenshot;
  bool offscreen = false;
  bool silent = false;
  int width = 1280, height = 720;
  float time = 1.3f;
};

void usage() {
  std::fprintf(stderr,
               "usage: lw_render_demo [--screenshot PATH] [--offscreen] [--size WxH] "
               "[--time SECONDS] [--silent]\n"
               "  --screenshot PATH  draw one frame at --time, write it as PNG and exit\n"
               "  --offscreen        render without a window (EGL surfaceless)\n");
}

// Later options overwrite earlier ones. On false the reason has already been printed and the
// options may be half filled, so the caller must not go on with them.
bool parse(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const bool has_value = i + 1 < argc;
    // The value check is part of the condition, so an option that ends the command line without
    // its value falls through to the last branch and is reported as incomplete.
    if (a == "--screenshot" && has_value) {
      o.screenshot = argv[++i];
    } else if (a == "--offscreen") {
      o.offscreen = true;
    } else if (a == "--silent") {
      o.silent = true;
    } else if (a == "--size" && has_value) {
      if (std::sscanf(argv[++i], "%dx%d", &o.width, &o.height) != 2 || o.width <= 0 ||
          o.height <= 0 || o.width > 8192 || o.height > 8192) {
        std::fprintf(stderr, "lw_render_demo: --size wants WxH, e.g. 1280x720\n");
        return false;
      }
    } else if (a == "--time" && has_value) {
      char* end = nullptr;
      o.time = std::strtof(argv[++i], &end);
      // strtof leaves end at the first character it could not use, so "1.5s" stops at the s and is
      // refused.
      if (!end || *end != '\0') {
        std::fprintf(stderr, "lw_render_demo: --time wants a number of seconds\n");
        return false;
      }
    } else {
      std::fprintf(stderr, "lw_render_demo: unknown or incomplete option '%s'\n", a.c_str());
      usage();
      return false;
    }
  }
  // Checked after the loop, so the two options may come in either order.
  if (o.offscreen && o.screenshot.empty()) {
    std::fprintf(stderr, "lw_render_demo: --offscreen shows nothing; add --screenshot PATH\n");
    return false;
  }
  return true;
}

}  // namespace

// Exit code 2 means a bad command line, 1 a failure to open, initialise or write, and 0 success.
int main(int argc, char** argv) {
  Options opt;
  if (!parse(argc, argv, opt)) return 2;

  std::unique_ptr<lw::Backend> backend = opt.offscreen ? lw::make_egl_backend() : lw::make_sdl_backend();
  lw::WindowConfig config;
  config.title = "Laserwing render demo";
  config.width = opt.width;
  config.height = opt.height;
  std::string error;
  // The backend has to be open before the renderer is initialised, because GL calls need a current
  // context.
  if (!backend->open(config, error)) {
    std::fprintf(stderr, "lw_render_demo: %s\n", error.c_str());
    return 1;
  }
  // Declared after the backend and so destroyed before it, while the backend's context still
  // exists.
  lw::Renderer renderer;
  if (!renderer.init(error)) {
    std::fprintf(stderr, "lw_render_demo: %s\n", error.c_str());
    return 1;
  }
  lw::Frame3D frame;
  lw::UiList ui;

  if (!opt.screenshot.empty()) {
    // The scene is laid out for the size the backend reports, which in a window need not be the
    // one asked for.
    const lw::Size s = backend->size();
    lw::build_demo_scene(opt.time, s.width, s.height, frame, ui);
    renderer.render(frame, ui, {backend->framebuffer(), s.width, s.height});
    lw::Bitmap image;
    // The pixels are read before the swap, since a window's back buffer is undefined after it.
    // read_pixels returns no message, which is why an empty error gets its own text below.
    if (!backend->read_pixels(image) || !lw::write_png(opt.screenshot, image, error)) {
      std::fprintf(stderr, "lw_render_demo: screenshot failed: %s\n",
                   error.empty() ? "cannot read the frame back" : error.c_str());
      return 1;
    }
    backend->swap();
    std::printf("wrote %s (%dx%d, %d draw calls, %d instances)\n", opt.screenshot.c_str(),
                image.width, image.height, renderer.stats().draw_calls, renderer.stats().instances);
    return 0;
  }

  lw::SoundDevice sound;
  const std::vector<lw::Clip> clips = lw::synthesize_all_clips();
  // With --silent the device is never opened, and a failed open is not fatal: the demo goes on
  // without loading clips or starting music.
  if (!opt.silent && sound.open()) {
    sound.load_clips(clips);
    sound.play(1, lw::clips::music_menu, true, 0.5f);
  }

  std::vector<lw::Event> events;
  const auto start = std::chrono::steady_clock::now();
  bool running = true;
  while (running) {
    // The vector is reused, so old events must go first or they would be handled again on the next
    // pass.
    events.clear();
    backend->poll_events(events);
    for (const lw::Event& e : events) {
      // Clearing the flag does not leave the loop at once: the remaining events are handled and
      // one more frame is drawn.
      if (e.kind == lw::EventKind::quit) running = false;
      if (e.kind == lw::EventKind::key_down && e.key == lw::Key::escape) running = false;
      if (e.kind == lw::EventKind::key_down && e.key == lw::Key::space) {
        sound.one_shot(lw::clips::explosion, 0.8f);
      }
      if (e.kind == lw::EventKind::mouse_down || e.kind == lw::EventKind::touch_down) {
        sound.one_shot(lw::clips::click, 0.8f);
      }
    }
    const float t = std::chrono::duration<float>(std::chrono::steady_clock::now() - start).count();
    // Asked again on each pass, so the layout and the render target follow a resized window.
    const lw::Size s = backend->size();
    lw::build_demo_scene(t, s.width, s.height, frame, ui);
    renderer.render(frame, ui, {backend->framebuffer(), s.width, s.height});
    backend->swap();
  }
  return 0;
}
