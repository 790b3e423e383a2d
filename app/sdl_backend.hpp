#pragma once
// The native window: SDL2 with an OpenGL ES 3.0 context, resizable, vsync, F11 full screen, and
// SDL's mouse, keyboard, multi-touch and game controller events turned into lw::Event.

#include <cstdint>
#include <vector>

#include "app/backend.hpp"

struct SDL_Window;
union SDL_Event;
struct _SDL_GameController;

namespace lw {

class SdlBackend final : public Backend {
 public:
  SdlBackend() = default;
  ~SdlBackend() override;
  SdlBackend(const SdlBackend&) = delete;
  SdlBackend& operator=(const SdlBackend&) = delete;

  bool open(const WindowConfig& config, std::string& error) override;
  void poll_events(std::vector<Event>& out) override;
  unsigned framebuffer() const override { return 0; }
  Size size() const override;
  bool read_pixels(Bitmap& out) override;
  void swap() override;
  void toggle_fullscreen() override;
  bool fullscreen() const override { return fullscreen_; }
  void close() override;
  bool offscreen() const override { return false; }
  float refresh_hz() const override;
  float pixels_per_mm() const override;
  bool has_touch() const override;
  bool set_mouse_captured(bool captured) override;

 private:
  void translate(const SDL_Event& e, std::vector<Event>& out);
  float to_pixels_x(float window_x) const;
  float to_pixels_y(float window_y) const;

  SDL_Window* window_ = nullptr;
  void* gl_context_ = nullptr;
  bool fullscreen_ = false;
  bool f11_toggles_ = true;
  bool sdl_started_ = false;
  std::vector<_SDL_GameController*> pads_;
};

}  // namespace lw
