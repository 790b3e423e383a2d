/*
 * Opens one SDL window with an OpenGL ES 3.0 context and turns SDL's event queue into the
 * program's own events. open() builds things up in a fixed order (SDL, GL attributes, window,
 * context, swap interval), and close() takes them down in reverse, so a failed open() can call
 * close() at whatever stage it reached. Each poll drains the queue through translate(), which uses
 * the small tables at the top for keys, pad buttons and axes. Mouse and touch positions leave here
 * in drawable pixels, the unit size() reports, which can differ from window units on high-DPI
 * screens.
 */
#include "app/sdl_backend.hpp"

#include <GLES3/gl3.h>
#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "app/render/screenshot.hpp"

namespace lw {
namespace {

// Letters, digits and the final printable range are cast straight across, so Key must keep the
// same numeric values as SDL's keycodes for them, which are their ASCII codes. Keycodes follow the
// user's keyboard layout, not the physical key position.
Key translate_key(SDL_Keycode k) {
  if (k >= SDLK_a && k <= SDLK_z) return static_cast<Key>(k);
  if (k >= SDLK_0 && k <= SDLK_9) return static_cast<Key>(k);
  if (k >= SDLK_F1 && k <= SDLK_F12) {
    // Works by offset, so Key's f1 to f12 must stay consecutive: SDLK_F5 is SDLK_F1 + 4 and
    // becomes f1 + 4.
    return static_cast<Key>(static_cast<int>(Key::f1) + (k - SDLK_F1));
  }
  switch (k) {
    case SDLK_BACKSPACE: return Key::backspace;
    case SDLK_TAB: return Key::tab;
    case SDLK_RETURN: return Key::enter;
    // Both Enter keys give the same Key, so a listener cannot tell them apart, and releasing
    // either one reports enter as up.
    case SDLK_KP_ENTER: return Key::enter;
    case SDLK_ESCAPE: return Key::escape;
    case SDLK_SPACE: return Key::space;
    case SDLK_LEFT: return Key::left;
    case SDLK_RIGHT: return Key::right;
    case SDLK_UP: return Key::up;
    case SDLK_DOWN: return Key::down;
    case SDLK_LSHIFT: return Key::left_shift;
    case SDLK_RSHIFT: return Key::right_shift;
    case SDLK_LCTRL: return Key::left_ctrl;
    case SDLK_RCTRL: return Key::right_ctrl;
    case SDLK_LALT: return Key::left_alt;
    case SDLK_RALT: return Key::right_alt;
    default: break;
  }
  // Catches the remaining printable ASCII, mainly punctuation: '/' is 47 and passes through as 47.
  // Space (32) is handled in the switch above.
  if (k > 32 && k < 127) return static_cast<Key>(k);
  return Key::unknown;
}

// Buttons without a case become other instead of being dropped, so the press still reaches the
// event list.
GamepadButton translate_pad_button(Uint8 b) {
  switch (b) {
    case SDL_CONTROLLER_BUTTON_A: return GamepadButton::a;
    case SDL_CONTROLLER_BUTTON_B: return GamepadButton::b;
    case SDL_CONTROLLER_BUTTON_X: return GamepadButton::x;
    case SDL_CONTROLLER_BUTTON_Y: return GamepadButton::y;
    case SDL_CONTROLLER_BUTTON_BACK: return GamepadButton::back;
    case SDL_CONTROLLER_BUTTON_START: return GamepadButton::start;
    case SDL_CONTROLLER_BUTTON_LEFTSTICK: return GamepadButton::left_stick;
    case SDL_CONTROLLER_BUTTON_RIGHTSTICK: return GamepadButton::right_stick;
    case SDL_CONTROLLER_BUTTON_LEFTSHOULDER: return GamepadButton::left_shoulder;
    case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER: return GamepadButton::right_shoulder;
    case SDL_CONTROLLER_BUTTON_DPAD_UP: return GamepadButton::dpad_up;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN: return GamepadButton::dpad_down;
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT: return GamepadButton::dpad_left;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: return GamepadButton::dpad_right;
    default: return GamepadButton::other;
  }
}

// Returns false and leaves out untouched for an axis it does not know; translate() then drops the
// whole event.
bool translate_pad_axis(Uint8 a, GamepadAxis& out) {
  switch (a) {
    case SDL_CONTROLLER_AXIS_LEFTX: out = GamepadAxis::left_x; return true;
    case SDL_CONTROLLER_AXIS_LEFTY: out = GamepadAxis::left_y; return true;
    case SDL_CONTROLLER_AXIS_RIGHTX: out = GamepadAxis::right_x; return true;
    case SDL_CONTROLLER_AXIS_RIGHTY: out = GamepadAxis::right_y; return true;
    case SDL_CONTROLLER_AXIS_TRIGGERLEFT: out = GamepadAxis::left_trigger; return true;
    case SDL_CONTROLLER_AXIS_TRIGGERRIGHT: out = GamepadAxis::right_trigger; return true;
    default: return false;
  }
}

}  // namespace

// The backend comes back unopened: until open() succeeds there is no window, and the methods that
// check for one return early.
std::unique_ptr<Backend> make_sdl_backend() { return std::make_unique<SdlBackend>(); }

SdlBackend::~SdlBackend() { close(); }

// Starts from a closed state, so it can be called again on an open backend to rebuild the window
// with other settings. On failure it returns false with the reason in error.
bool SdlBackend::open(const WindowConfig& config, std::string& error) {
  close();
#if defined(__linux__)
  // Without a display server SDL falls back to drivers that show nothing (offscreen, dummy),
  // and a player would wait before an empty terminal. An explicit SDL_VIDEODRIVER still rules.
  const char* forced = std::getenv("SDL_VIDEODRIVER");
  if (!forced && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) {
    error = "neither DISPLAY nor WAYLAND_DISPLAY is set";
    return false;
  }
#endif
  // EGL under X11 too: the same GLES library then serves the window and the offscreen path.
  SDL_SetHint(SDL_HINT_VIDEO_X11_FORCE_EGL, "1");
  // Touch arrives as touch events; the copies SDL would also send as mouse events are dropped
  // below, and mouse clicks are not turned into fake touches.
  SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER | SDL_INIT_EVENTS) != 0) {
    error = std::string("cannot start SDL video: ") + SDL_GetError() +
            " (is a display running? without one use the offscreen backend)";
    return false;
  }
  // Set only after SDL_Init succeeds, because close() uses it to decide whether SDL_Quit is due.
  sdl_started_ = true;
  if (const char* driver = SDL_GetCurrentVideoDriver();
      driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0) &&
      !std::getenv("SDL_VIDEODRIVER")) {
    error = std::string("SDL found no display, only its '") + driver + "' video driver";
    close();
    return false;
  }
  // SDL reads these attributes when it creates the window and context, so they have to be set
  // before SDL_CreateWindow.
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
  SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
  // A negative sample count is treated as 0, which turns multisampling off.
  const int samples = std::max(config.msaa_samples, 0);
  SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, samples > 0 ? 1 : 0);
  SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, samples);

  Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI;
  if (config.resizable) flags |= SDL_WINDOW_RESIZABLE;
  if (config.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  window_ = SDL_CreateWindow(config.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                             std::max(config.width, 1), std::max(config.height, 1), flags);
  if (!window_ && samples > 0) {
    // Some drivers offer no multisampled visual; a window without is better than none.
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, 0);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, 0);
    window_ = SDL_CreateWindow(config.title.c_str(), SDL_WINDOWPOS_CENTERED,
                               SDL_WINDOWPOS_CENTERED, std::max(config.width, 1),
                               std::max(config.height, 1), flags);
  }
  if (!window_) {
    // The message is copied before close(), since further SDL calls may replace the text
    // SDL_GetError returns.
    error = std::string("cannot create the window: ") + SDL_GetError();
    close();
    return false;
  }
  gl_context_ = SDL_GL_CreateContext(window_);
  if (!gl_context_) {
    error = std::string("cannot create an OpenGL ES 3.0 context: ") + SDL_GetError() +
            " (install Mesa's GLES driver, Debian libgles2 and libgl1-mesa-dri)";
    close();
    return false;
  }
  // glGetString below needs a current context; without one it has no renderer name to return.
  SDL_GL_MakeCurrent(window_, static_cast<SDL_GLContext>(gl_context_));
  if (samples > 0 && !config.msaa_on_software) {
    const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    // These names mark renderers that draw on the CPU, where every extra sample costs processor
    // time. A null renderer string counts as hardware.
    const bool software = renderer && (std::strstr(renderer, "llvmpipe") || std::strstr(renderer, "softpipe") ||
                                       std::strstr(renderer, "SwiftShader"));
    if (software) {
      WindowConfig plain = config;
      plain.msaa_samples = 0;
      // Multisampling is fixed when the window is created, so turning it off means starting over.
      // The nested open() closes everything first, and with 0 samples it cannot enter this branch
      // again, so the recursion stops after one level.
      return open(plain, error);
    }
  }
  // An interval of -1 asks for adaptive vsync, where a late frame is shown at once instead of
  // waiting for the next refresh. Where the driver refuses it, plain vsync (1) is used.
  if (config.vsync && SDL_GL_SetSwapInterval(-1) != 0) SDL_GL_SetSwapInterval(1);
  if (!config.vsync) SDL_GL_SetSwapInterval(0);
  fullscreen_ = config.fullscreen;
  f11_toggles_ = config.f11_toggles_fullscreen;
  return true;
}

// Can be called repeatedly and from a half-finished open(), as each step checks and then clears
// its own state. The order matters: pads and the GL context must go before SDL_Quit, and the
// context before the window it was made for.
void SdlBackend::close() {
  for (SDL_GameController* pad : pads_) SDL_GameControllerClose(pad);
  pads_.clear();
  if (gl_context_) {
    SDL_GL_DeleteContext(static_cast<SDL_GLContext>(gl_context_));
    gl_context_ = nullptr;
  }
  if (window_) {
    SDL_DestroyWindow(window_);
    window_ = nullptr;
  }
  if (sdl_started_) {
    SDL_Quit();
    sdl_started_ = false;
  }
}

Size SdlBackend::size() const {
  Size s;
  if (window_) SDL_GL_GetDrawableSize(window_, &s.width, &s.height);
  return s;
}

// Scales from window units to drawable pixels: with a window 800 units wide and a drawable of 1600
// pixels, x = 100 becomes 200. A zero window width returns the input unchanged instead of dividing
// by zero.
float SdlBackend::to_pixels_x(float window_x) const {
  int ww = 0, wh = 0;
  SDL_GetWindowSize(window_, &ww, &wh);
  const Size s = size();
  return ww > 0 ? window_x * static_cast<float>(s.width) / static_cast<float>(ww) : window_x;
}

float SdlBackend::to_pixels_y(float window_y) const {
  int ww = 0, wh = 0;
  SDL_GetWindowSize(window_, &ww, &wh);
  const Size s = size();
  return wh > 0 ? window_y * static_cast<float>(s.height) / static_cast<float>(wh) : window_y;
}

// Appends to out without clearing it, so events from earlier calls stay until the caller removes
// them.
void SdlBackend::poll_events(std::vector<Event>& out) {
  if (!window_) return;
  SDL_Event e;
  while (SDL_PollEvent(&e)) translate(e, out);
}

// Adds at most one Event per SDL event: a case that breaks reaches the push_back at the end, and a
// case that returns discards the event.
void SdlBackend::translate(const SDL_Event& e, std::vector<Event>& out) {
  Event ev;
  switch (e.type) {
    case SDL_QUIT:
      ev.kind = EventKind::quit;
      break;
    case SDL_WINDOWEVENT:
      // SIZE_CHANGED is sent for resizes by the user and by the program alike, so it also covers
      // full-screen switches. The size passed on is the drawable's, not the window's.
      if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
        const Size s = size();
        ev.kind = EventKind::resized;
        ev.x = static_cast<float>(s.width);
        ev.y = static_cast<float>(s.height);
      } else if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
        ev.kind = EventKind::focus_lost;
      } else if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) {
        ev.kind = EventKind::focus_gained;
      } else if (e.window.event == SDL_WINDOWEVENT_CLOSE) {
        ev.kind = EventKind::quit;
      } else {
        return;
      }
      break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      ev.kind = e.type == SDL_KEYDOWN ? EventKind::key_down : EventKind::key_up;
      ev.key = translate_key(e.key.keysym.sym);
      ev.repeat = e.key.repeat != 0;
      // Holding F11 sends repeated key-downs; ignoring them gives one toggle per press. The key
      // event is still passed on afterwards.
      if (ev.kind == EventKind::key_down && !ev.repeat && ev.key == Key::f11 && f11_toggles_) {
        toggle_fullscreen();
      }
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      // The finger cases below already report the same contact, so letting this copy through would
      // make one tap count twice.
      if (e.button.which == SDL_TOUCH_MOUSEID) return;
      ev.kind = e.type == SDL_MOUSEBUTTONDOWN ? EventKind::mouse_down : EventKind::mouse_up;
      ev.button = e.button.button;
      ev.x = to_pixels_x(static_cast<float>(e.button.x));
      ev.y = to_pixels_y(static_cast<float>(e.button.y));
      break;
    case SDL_MOUSEMOTION:
      if (e.motion.which == SDL_TOUCH_MOUSEID) return;
      ev.kind = EventKind::mouse_move;
      ev.x = to_pixels_x(static_cast<float>(e.motion.x));
      ev.y = to_pixels_y(static_cast<float>(e.motion.y));
      // The position helpers also suit movements because they only multiply and add no offset.
      ev.dx = to_pixels_x(static_cast<float>(e.motion.xrel));
      ev.dy = to_pixels_y(static_cast<float>(e.motion.yrel));
      break;
    case SDL_MOUSEWHEEL:
      if (e.wheel.which == SDL_TOUCH_MOUSEID) return;
      ev.kind = EventKind::mouse_wheel;
      ev.dx = static_cast<float>(e.wheel.x);
      ev.dy = static_cast<float>(e.wheel.y);
      // With flipped scrolling SDL reports both axes with the opposite sign; negating them gives
      // one convention on every system.
      if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) {
        ev.dx = -ev.dx;
        ev.dy = -ev.dy;
      }
      break;
    case SDL_FINGERDOWN:
    case SDL_FINGERUP:
    case SDL_FINGERMOTION: {
      ev.kind = e.type == SDL_FINGERDOWN ? EventKind::touch_down
                : e.type == SDL_FINGERUP ? EventKind::touch_up
                                         : EventKind::touch_move;
      // Touch positions are 0..1 of the window; the UI works in drawable pixels.
      const Size s = size();
      ev.finger = static_cast<std::int64_t>(e.tfinger.fingerId);
      ev.x = e.tfinger.x * static_cast<float>(s.width);
      ev.y = e.tfinger.y * static_cast<float>(s.height);
      ev.dx = e.tfinger.dx * static_cast<float>(s.width);
      ev.dy = e.tfinger.dy * static_cast<float>(s.height);
      break;
    }
    case SDL_CONTROLLERDEVICEADDED: {
      // For an added pad, which is a device index that can shift as pads come and go. The later
      // button, axis and removal events carry an instance ID, so that is what the event stores as
      // device.
      SDL_GameController* pad = SDL_GameControllerOpen(e.cdevice.which);
      if (!pad) return;
      pads_.push_back(pad);
      ev.kind = EventKind::gamepad_added;
      ev.device = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad));
      break;
    }
    case SDL_CONTROLLERDEVICEREMOVED: {
      ev.kind = EventKind::gamepad_removed;
      ev.device = e.cdevice.which;
      // Here which is already the instance ID, so the open pad is found by comparing IDs. The
      // removal is reported even if no pad matches.
      auto it = std::find_if(pads_.begin(), pads_.end(), [&](SDL_GameController* p) {
        return SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(p)) == e.cdevice.which;
      });
      if (it != pads_.end()) {
        SDL_GameControllerClose(*it);
        pads_.erase(it);
      }
      break;
    }
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
      ev.kind = e.type == SDL_CONTROLLERBUTTONDOWN ? EventKind::gamepad_button_down
                                                   : EventKind::gamepad_button_up;
      ev.device = e.cbutton.which;
      ev.pad_button = translate_pad_button(e.cbutton.button);
      break;
    case SDL_CONTROLLERAXISMOTION:
      if (!translate_pad_axis(e.caxis.axis, ev.axis)) return;
      ev.kind = EventKind::gamepad_axis;
      ev.device = e.caxis.which;
      // SDL's axis range is lopsided, -32768 to 32767: the lowest value divides to about -1.00003,
      // and the clamp brings it back to -1.
      ev.value = std::clamp(static_cast<float>(e.caxis.value) / 32767.0f, -1.0f, 1.0f);
      break;
    default:
      return;
  }
  out.push_back(ev);
}

// Reads the window's own framebuffer at drawable size. Call it before swap(), because the back
// buffer's contents are not guaranteed after a swap.
bool SdlBackend::read_pixels(Bitmap& out) {
  if (!window_) return false;
  const Size s = size();
  return read_framebuffer(0, s.width, s.height, out);
}

void SdlBackend::swap() {
  if (window_) SDL_GL_SwapWindow(window_);
}

// Reports the display the window is on now, so the answer can change when the window is moved. 0
// means the rate is unknown.
float SdlBackend::refresh_hz() const {
  if (!window_) return 0.0f;
  SDL_DisplayMode mode;
  const int display = SDL_GetWindowDisplayIndex(window_);
  if (display < 0 || SDL_GetCurrentDisplayMode(display, &mode) != 0) return 0.0f;
  return static_cast<float>(mode.refresh_rate);
}

float SdlBackend::pixels_per_mm() const {
  if (!window_) return 0.0f;
  float ddpi = 0.0f;
  const int display = SDL_GetWindowDisplayIndex(window_);
  // Written as !(ddpi > 0) so that NaN is refused along with zero and negative values; 0 tells the
  // caller the density is unknown.
  if (display < 0 || SDL_GetDisplayDPI(display, &ddpi, nullptr, nullptr) != 0 || !(ddpi > 0.0f)) return 0.0f;
  // SDL's DPI is per window point; the UI works in drawable pixels.
  int ww = 0, wh = 0;
  SDL_GetWindowSize(window_, &ww, &wh);
  const float pixels_per_point = ww > 0 ? static_cast<float>(size().width) / static_cast<float>(ww) : 1.0f;
  // An inch is 25.4 mm: 96 DPI with 2 pixels per point gives 96 * 2 / 25.4, about 7.6 pixels per
  // mm.
  return ddpi * pixels_per_point / 25.4f;
}

bool SdlBackend::has_touch() const { return window_ && SDL_GetNumTouchDevices() > 0; }

// Relative mode hides the cursor and keeps motion deltas coming even when the pointer would have
// hit the window's edge. False means there is no window or SDL could not change the mode.
bool SdlBackend::set_mouse_captured(bool captured) {
  if (!window_) return false;
  return SDL_SetRelativeMouseMode(captured ? SDL_TRUE : SDL_FALSE) == 0;
}

// The stored flag changes only when SDL accepts the switch, so after a failure fullscreen() still
// tells the truth and the next call tries the same direction again. Desktop full screen keeps the
// display's current resolution.
void SdlBackend::toggle_fullscreen() {
  if (!window_) return;
  const bool want = !fullscreen_;
  if (SDL_SetWindowFullscreen(window_, want ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) == 0) {
    fullscreen_ = want;
  }
}

}  // namespace lw
