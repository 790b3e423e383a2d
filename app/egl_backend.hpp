#pragma once
// Offscreen GL without any display server: EGL's surfaceless platform, a GLES 3.0 context and a
// framebuffer object to draw into (multisampled, resolved when read). For screenshots, tests and
// benchmarks on machines with no X. Produces no events.

#include "app/backend.hpp"

namespace lw {

class EglBackend final : public Backend {
 public:
  EglBackend() = default;
  ~EglBackend() override;
  EglBackend(const EglBackend&) = delete;
  EglBackend& operator=(const EglBackend&) = delete;

  bool open(const WindowConfig& config, std::string& error) override;
  void poll_events(std::vector<Event>&) override {}
  unsigned framebuffer() const override { return draw_fbo_; }
  Size size() const override { return {width_, height_}; }
  bool read_pixels(Bitmap& out) override;
  void swap() override;
  void toggle_fullscreen() override {}
  bool fullscreen() const override { return false; }
  void close() override;
  bool offscreen() const override { return true; }

  // Changes the framebuffer size, as a window resize would.
  bool resize(int width, int height);

 private:
  bool make_framebuffers(std::string& error);
  void delete_framebuffers();

  void* display_ = nullptr;
  void* context_ = nullptr;
  int width_ = 0, height_ = 0;
  int samples_ = 0;
  unsigned draw_fbo_ = 0, resolve_fbo_ = 0;
  unsigned colour_rb_ = 0, depth_rb_ = 0, resolve_rb_ = 0;
};

}  // namespace lw
