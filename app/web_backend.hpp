#pragma once
// The browser canvas: a WebGL 2 context on the page's <canvas id="canvas">, drawn at its CSS
// size times the device pixel ratio (capped, so a phone's drawn size stays fast), and html5.h's
// touch, mouse, wheel, keyboard, gamepad, focus, visibility, resize and orientation events
// turned into lw::Event. Builds only with Emscripten; nothing here knows about the game.
// Hazard: the browser calls the event callbacks between frames, while this object must live:
// it is made once by the page's front door and never destroyed before the page goes.

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "app/backend.hpp"

namespace lw {

struct WebConfig {
  // Drawn pixels per CSS pixel at most: 2 keeps a 3x phone screen at 4/9 of its pixels.
  double max_pixel_ratio = 2.0;
};

class WebBackend final : public Backend {
 public:
  explicit WebBackend(WebConfig web = {}) : web_(web) {}
  ~WebBackend() override;
  WebBackend(const WebBackend&) = delete;
  WebBackend& operator=(const WebBackend&) = delete;

  bool open(const WindowConfig& config, std::string& error) override;
  void poll_events(std::vector<Event>& out) override;
  unsigned framebuffer() const override { return 0; }
  Size size() const override { return size_; }
  bool read_pixels(Bitmap& out) override;
  // The browser presents the canvas when the frame callback returns; nothing to do here.
  void swap() override {}
  // Asks the browser for full screen (the whole page, so the canvas keeps its CSS box); browsers
  // grant it only inside a user's tap or key press, which is where F11 arrives.
  void toggle_fullscreen() override;
  bool fullscreen() const override;
  void close() override;
  bool offscreen() const override { return false; }

  // Drawn pixels per CSS pixel now.
  double pixel_ratio() const { return ratio_; }
  // Focus changes cannot wait for the next frame: a page being hidden or closed may never get
  // one. With a sink set they are handed to it the moment the browser reports them.
  void set_focus_sink(std::function<void(const Event&)> sink) { focus_sink_ = std::move(sink); }

  // The html5.h callbacks hand their events here; public only for them.
  void push(const Event& e) { pending_.push_back(e); }
  void set_focus(bool focused);
  bool f11_toggles() const { return f11_toggles_; }
  void refit() { fit_canvas(true); }

 private:
  void fit_canvas(bool report);
  void poll_gamepads();

  struct Pad {
    bool connected = false;
    std::array<bool, 17> buttons{};
    std::array<float, 6> axes{};
  };

  WebConfig web_;
  std::intptr_t context_ = 0;  // EMSCRIPTEN_WEBGL_CONTEXT_HANDLE
  Size size_;
  double ratio_ = 1.0;
  bool focused_ = true;
  bool f11_toggles_ = true;
  bool callbacks_set_ = false;
  std::vector<Event> pending_;
  std::function<void(const Event&)> focus_sink_;
  std::vector<Pad> pads_;
};

}  // namespace lw
