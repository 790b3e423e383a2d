#pragma once
// The one small interface between the program and whatever gives it a GL context and input:
// an SDL2 window (sdl_backend.hpp), an offscreen EGL framebuffer (egl_backend.hpp) or the
// browser's canvas (web_backend.hpp). Events come out as plain structs; nothing here knows about the game.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/image_file.hpp"

namespace lw {

// Keys the program cares about. Printable keys are their lowercase ASCII code.
enum class Key : std::uint16_t {
  unknown = 0,
  backspace = 8,
  tab = 9,
  enter = 13,
  escape = 27,
  space = 32,
  left = 0x100,
  right,
  up,
  down,
  left_shift,
  right_shift,
  left_ctrl,
  right_ctrl,
  left_alt,
  right_alt,
  f1,
  f2,
  f3,
  f4,
  f5,
  f6,
  f7,
  f8,
  f9,
  f10,
  f11,
  f12,
};
constexpr Key key_from_char(char c) { return static_cast<Key>(static_cast<unsigned char>(c)); }

enum class GamepadButton : std::uint8_t {
  a, b, x, y, back, start, left_stick, right_stick, left_shoulder, right_shoulder,
  dpad_up, dpad_down, dpad_left, dpad_right, other
};
enum class GamepadAxis : std::uint8_t { left_x, left_y, right_x, right_y, left_trigger, right_trigger };

enum class EventKind : std::uint8_t {
  quit,          // window closed
  resized,       // x, y: new drawable size in pixels
  focus_lost,
  focus_gained,
  key_down,      // key, repeat
  key_up,        // key
  mouse_down,    // x, y, button (1 left, 2 middle, 3 right)
  mouse_up,
  mouse_move,    // x, y, dx, dy
  mouse_wheel,   // dy: notches, positive away from the user
  touch_down,    // finger, x, y
  touch_up,      // x, y are NaN when the system took the finger: it lets go without a tap
  touch_move,
  gamepad_added,    // device
  gamepad_removed,
  gamepad_button_down,  // device, pad_button
  gamepad_button_up,
  gamepad_axis,         // device, axis, value -1..1 (triggers 0..1)
};

// Positions are drawable pixels, origin top left, y down, the same space as the UI.
struct Event {
  EventKind kind = EventKind::quit;
  Key key = Key::unknown;
  bool repeat = false;
  int button = 0;
  std::int64_t finger = 0;
  std::int32_t device = 0;
  GamepadButton pad_button = GamepadButton::other;
  GamepadAxis axis = GamepadAxis::left_x;
  float value = 0.0f;
  float x = 0.0f, y = 0.0f, dx = 0.0f, dy = 0.0f;
};

struct WindowConfig {
  std::string title = "Laserwing";
  int width = 1280, height = 720;
  bool fullscreen = false;
  bool vsync = true;
  bool resizable = true;
  int msaa_samples = 4;  // 0 for none
  // Software rasterisers (llvmpipe, softpipe, SwiftShader) pay for every sample: without this
  // the window reopens without multisampling when it finds itself on one.
  bool msaa_on_software = false;
  // The backend itself toggles full screen on F11 (the key event is still reported).
  bool f11_toggles_fullscreen = true;
};

struct Size {
  int width = 0, height = 0;
};

class Backend {
 public:
  virtual ~Backend() = default;

  // Makes a GL ES 3.0 context current. False with a reason in error when it cannot.
  virtual bool open(const WindowConfig& config, std::string& error) = 0;
  // Appends this frame's events to out (not cleared, so callers may batch).
  virtual void poll_events(std::vector<Event>& out) = 0;
  // The framebuffer object to draw into: 0 for a window's own.
  virtual unsigned framebuffer() const = 0;
  // Drawable size in pixels.
  virtual Size size() const = 0;
  // Reads the frame just drawn; call before swap(), which may discard the back buffer.
  virtual bool read_pixels(Bitmap& out) = 0;
  virtual void swap() = 0;
  virtual void toggle_fullscreen() = 0;
  virtual bool fullscreen() const = 0;
  virtual void close() = 0;
  virtual bool offscreen() const = 0;

  // The display's refresh rate in Hz; 0 when unknown.
  virtual float refresh_hz() const { return 0.0f; }
  // Drawable pixels per millimetre on the display, for touch targets; 0 when unknown.
  virtual float pixels_per_mm() const { return 0.0f; }
  // Whether the player can touch the screen (a touch device is present).
  virtual bool has_touch() const { return false; }
  // Captures the mouse (hidden, relative motion only, for looking around) or lets it go. False
  // when the backend cannot capture; mouse_move events then carry plain motion.
  virtual bool set_mouse_captured(bool /*captured*/) { return false; }
};

std::unique_ptr<Backend> make_sdl_backend();
std::unique_ptr<Backend> make_egl_backend();
std::unique_ptr<Backend> make_web_backend();  // Emscripten builds only

}  // namespace lw
