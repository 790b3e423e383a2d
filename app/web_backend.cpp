#include "app/web_backend.hpp"

#include <GLES3/gl3.h>
#include <emscripten/emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string_view>

#include "app/render/screenshot.hpp"

namespace lw {
namespace {

constexpr const char* canvas_id = "#canvas";

// WebGL reports "WebKit WebGL" as its renderer; the real one sits behind an extension.
EM_JS(int, lw_web_renderer_is_software, (), {
  var c = document.getElementById("canvas");
  var gl = c && c.getContext("webgl2");
  if (!gl) return 0;
  var info = gl.getExtension("WEBGL_debug_renderer_info");
  var name = info ? String(gl.getParameter(info.UNMASKED_RENDERER_WEBGL)) : "";
  return /SwiftShader|llvmpipe|softpipe|Software/i.test(name) ? 1 : 0;
});

// A canvas keeps the first context it was given: to change its attributes, swap in a fresh copy.
EM_JS(void, lw_web_replace_canvas, (), {
  var old = document.getElementById("canvas");
  if (!old) return;
  var fresh = old.cloneNode(false);
  old.parentNode.replaceChild(fresh, old);
  if (typeof Module !== "undefined") Module["canvas"] = fresh;
});

EM_JS(void, lw_web_request_fullscreen, (), {
  var d = document.documentElement;
  var go = d.requestFullscreen || d.webkitRequestFullscreen;
  if (!go) return;
  try {
    var p = go.call(d, {navigationUI: "hide"});
    if (p && p.catch) p.catch(function() {});
  } catch (e) {
  }
});

EM_JS(void, lw_web_exit_fullscreen, (), {
  var go = document.exitFullscreen || document.webkitExitFullscreen;
  if (!go) return;
  try {
    var p = go.call(document);
    if (p && p.catch) p.catch(function() {});
  } catch (e) {
  }
});

EM_JS(int, lw_web_is_fullscreen, (), {
  return (document.fullscreenElement || document.webkitFullscreenElement) ? 1 : 0;
});

// Phones suspend audio until a tap; OpenAL resumes it on touchstart, some browsers only grant
// it on the release, so both are tried.
EM_JS(void, lw_web_resume_audio, (), {
  if (typeof AL !== "undefined" && AL.currentCtx && AL.currentCtx.audioCtx &&
      AL.currentCtx.audioCtx.state === "suspended") {
    AL.currentCtx.audioCtx.resume();
  }
});

Key translate_key(const EmscriptenKeyboardEvent& e) {
  const std::string_view key = e.key;
  if (key.size() == 1) {
    const char c = key[0];
    if (c == ' ') return Key::space;
    if (c >= 'A' && c <= 'Z') return key_from_char(static_cast<char>(c - 'A' + 'a'));
    if (c > 32 && c < 127) return key_from_char(c);
    return Key::unknown;
  }
  if (key.size() >= 2 && key.size() <= 3 && key[0] == 'F' && key[1] >= '1' && key[1] <= '9') {
    const int n = key.size() == 2 ? key[1] - '0' : (key[1] - '0') * 10 + (key[2] - '0');
    if (n >= 1 && n <= 12) return static_cast<Key>(static_cast<int>(Key::f1) + n - 1);
    return Key::unknown;
  }
  const bool right = e.location == DOM_KEY_LOCATION_RIGHT;
  struct Named {
    std::string_view name;
    Key key;
  };
  static constexpr Named named[] = {
      {"Backspace", Key::backspace}, {"Tab", Key::tab},        {"Enter", Key::enter},
      {"Escape", Key::escape},       {"Esc", Key::escape},     {"ArrowLeft", Key::left},
      {"ArrowRight", Key::right},    {"ArrowUp", Key::up},     {"ArrowDown", Key::down},
      {"Left", Key::left},           {"Right", Key::right},    {"Up", Key::up},
      {"Down", Key::down},           {"Spacebar", Key::space},
  };
  for (const Named& n : named) {
    if (key == n.name) return n.key;
  }
  if (key == "Shift") return right ? Key::right_shift : Key::left_shift;
  if (key == "Control") return right ? Key::right_ctrl : Key::left_ctrl;
  if (key == "Alt") return right ? Key::right_alt : Key::left_alt;
  return Key::unknown;
}

// Keys the page would otherwise act on itself: scrolling, moving the focus, leaving full screen.
bool page_would_use(Key k) {
  switch (k) {
    case Key::space: case Key::tab: case Key::left: case Key::right: case Key::up:
    case Key::down: case Key::f11: case Key::backspace:
      return true;
    default:
      return false;
  }
}

WebBackend& self(void* user) { return *static_cast<WebBackend*>(user); }

EM_BOOL on_key(int type, const EmscriptenKeyboardEvent* e, void* user) {
  Event ev;
  ev.kind = type == EMSCRIPTEN_EVENT_KEYDOWN ? EventKind::key_down : EventKind::key_up;
  ev.key = translate_key(*e);
  ev.repeat = e->repeat != 0;
  if (ev.kind == EventKind::key_down) lw_web_resume_audio();
  // Inside the key press itself, where the browser allows full screen.
  if (ev.kind == EventKind::key_down && !ev.repeat && ev.key == Key::f11 && self(user).f11_toggles()) {
    self(user).toggle_fullscreen();
  }
  if (ev.key != Key::unknown) self(user).push(ev);
  return page_would_use(ev.key) ? EM_TRUE : EM_FALSE;
}

EM_BOOL on_mouse(int type, const EmscriptenMouseEvent* e, void* user) {
  WebBackend& b = self(user);
  const auto r = static_cast<float>(b.pixel_ratio());
  Event ev;
  ev.x = static_cast<float>(e->targetX) * r;
  ev.y = static_cast<float>(e->targetY) * r;
  switch (type) {
    case EMSCRIPTEN_EVENT_MOUSEDOWN:
    case EMSCRIPTEN_EVENT_MOUSEUP:
      ev.kind = type == EMSCRIPTEN_EVENT_MOUSEDOWN ? EventKind::mouse_down : EventKind::mouse_up;
      // DOM numbers buttons 0 left, 1 middle, 2 right; events count from 1.
      ev.button = e->button + 1;
      break;
    case EMSCRIPTEN_EVENT_MOUSEMOVE:
      ev.kind = EventKind::mouse_move;
      ev.dx = static_cast<float>(e->movementX) * r;
      ev.dy = static_cast<float>(e->movementY) * r;
      break;
    default:
      return EM_FALSE;
  }
  b.push(ev);
  // The right button turns the view: no context menu over the game.
  return type != EMSCRIPTEN_EVENT_MOUSEMOVE ? EM_TRUE : EM_FALSE;
}

EM_BOOL on_wheel(int, const EmscriptenWheelEvent* e, void* user) {
  Event ev;
  ev.kind = EventKind::mouse_wheel;
  // Pixel and line deltas both become notches: about 100 pixels or 3 lines a notch.
  const double per_notch = e->deltaMode == DOM_DELTA_PIXEL ? 100.0 : e->deltaMode == DOM_DELTA_LINE ? 3.0 : 1.0;
  // DOM's deltaY grows towards the user; a notch away from the user is positive here.
  ev.dx = static_cast<float>(e->deltaX / per_notch);
  ev.dy = static_cast<float>(-e->deltaY / per_notch);
  self(user).push(ev);
  return EM_TRUE;
}

EM_BOOL on_touch(int type, const EmscriptenTouchEvent* e, void* user) {
  WebBackend& b = self(user);
  const auto r = static_cast<float>(b.pixel_ratio());
  if (type == EMSCRIPTEN_EVENT_TOUCHEND) lw_web_resume_audio();
  const int n = std::clamp(e->numTouches, 0, 32);
  for (int i = 0; i < n; ++i) {
    const EmscriptenTouchPoint& t = e->touches[i];
    if (!t.isChanged) continue;
    Event ev;
    ev.finger = static_cast<std::int64_t>(t.identifier);
    ev.x = static_cast<float>(t.targetX) * r;
    ev.y = static_cast<float>(t.targetY) * r;
    switch (type) {
      case EMSCRIPTEN_EVENT_TOUCHSTART: ev.kind = EventKind::touch_down; break;
      case EMSCRIPTEN_EVENT_TOUCHMOVE: ev.kind = EventKind::touch_move; break;
      case EMSCRIPTEN_EVENT_TOUCHEND: ev.kind = EventKind::touch_up; break;
      case EMSCRIPTEN_EVENT_TOUCHCANCEL:
        // The browser took the finger (a system gesture, a call): it lets go without a tap.
        ev.kind = EventKind::touch_up;
        ev.x = ev.y = std::numeric_limits<float>::quiet_NaN();
        break;
      default: continue;
    }
    b.push(ev);
  }
  // Handled here: the page neither scrolls nor zooms, and no copies arrive as mouse events. A
  // cancel cannot be refused (the browser warns about every try), so it is left alone.
  return type == EMSCRIPTEN_EVENT_TOUCHCANCEL ? EM_FALSE : EM_TRUE;
}

EM_BOOL on_focus(int type, const EmscriptenFocusEvent*, void* user) {
  self(user).set_focus(type == EMSCRIPTEN_EVENT_FOCUS);
  return EM_FALSE;
}

EM_BOOL on_visibility(int, const EmscriptenVisibilityChangeEvent* e, void* user) {
  self(user).set_focus(!e->hidden);
  return EM_FALSE;
}

// Leaving or reloading the page: the last loss of focus the game sees.
const char* on_unload(int, const void*, void* user) {
  self(user).set_focus(false);
  return nullptr;  // no "leave this page?" question
}

EM_BOOL on_resize(int, const EmscriptenUiEvent*, void* user) {
  self(user).refit();
  return EM_FALSE;
}

EM_BOOL on_orientation(int, const EmscriptenOrientationChangeEvent*, void* user) {
  self(user).refit();
  return EM_FALSE;
}

// Every event the page listens to, in one list, so what is set up is exactly what is taken
// off again: `me` is the backend, or null to take them all off.
void set_listeners(void* me) {
  const bool on = me != nullptr;
  // Keys on the window so they arrive wherever the page's focus is; pointers on the canvas.
  const char* win = EMSCRIPTEN_EVENT_TARGET_WINDOW;
  emscripten_set_keydown_callback(win, me, EM_TRUE, on ? on_key : nullptr);
  emscripten_set_keyup_callback(win, me, EM_TRUE, on ? on_key : nullptr);
  emscripten_set_mousedown_callback(canvas_id, me, EM_TRUE, on ? on_mouse : nullptr);
  // Up and move on the window, so a drag that leaves the canvas still ends.
  emscripten_set_mouseup_callback(win, me, EM_TRUE, on ? on_mouse : nullptr);
  emscripten_set_mousemove_callback(win, me, EM_TRUE, on ? on_mouse : nullptr);
  emscripten_set_wheel_callback(canvas_id, me, EM_TRUE, on ? on_wheel : nullptr);
  emscripten_set_touchstart_callback(canvas_id, me, EM_TRUE, on ? on_touch : nullptr);
  emscripten_set_touchmove_callback(canvas_id, me, EM_TRUE, on ? on_touch : nullptr);
  emscripten_set_touchend_callback(canvas_id, me, EM_TRUE, on ? on_touch : nullptr);
  emscripten_set_touchcancel_callback(canvas_id, me, EM_TRUE, on ? on_touch : nullptr);
  emscripten_set_blur_callback(win, me, EM_TRUE, on ? on_focus : nullptr);
  emscripten_set_focus_callback(win, me, EM_TRUE, on ? on_focus : nullptr);
  emscripten_set_visibilitychange_callback(me, EM_TRUE, on ? on_visibility : nullptr);
  emscripten_set_beforeunload_callback(me, on ? on_unload : nullptr);
  // Sizes are also read every frame: entering full screen or a CSS change sends no resize.
  emscripten_set_resize_callback(win, me, EM_TRUE, on ? on_resize : nullptr);
  emscripten_set_orientationchange_callback(me, EM_TRUE, on ? on_orientation : nullptr);
}

GamepadButton pad_button(int index) {
  // The browser's standard layout.
  static constexpr GamepadButton layout[17] = {
      GamepadButton::a,          GamepadButton::b,           GamepadButton::x,
      GamepadButton::y,          GamepadButton::left_shoulder, GamepadButton::right_shoulder,
      GamepadButton::other,      GamepadButton::other,       GamepadButton::back,
      GamepadButton::start,      GamepadButton::left_stick,  GamepadButton::right_stick,
      GamepadButton::dpad_up,    GamepadButton::dpad_down,   GamepadButton::dpad_left,
      GamepadButton::dpad_right, GamepadButton::other,
  };
  return index >= 0 && index < 17 ? layout[index] : GamepadButton::other;
}

}  // namespace

std::unique_ptr<Backend> make_web_backend() { return std::make_unique<WebBackend>(); }

WebBackend::~WebBackend() { close(); }

bool WebBackend::open(const WindowConfig& config, std::string& error) {
  close();
  f11_toggles_ = config.f11_toggles_fullscreen;
  // Screens of two or more pixels per CSS pixel (phones) get no multisampling: their edges are
  // fine already and their fill rate is dear. Elsewhere a software rasteriser gets none either.
  const double dpr = emscripten_get_device_pixel_ratio();
  const bool multisample = config.msaa_samples > 0 && !(dpr >= 1.5);
  for (int attempt = 0; attempt < 2 && !context_; ++attempt) {
    EmscriptenWebGLContextAttributes attrs;
    emscripten_webgl_init_context_attributes(&attrs);
    attrs.majorVersion = 2;
    attrs.minorVersion = 0;
    attrs.alpha = EM_FALSE;
    attrs.depth = EM_TRUE;
    attrs.stencil = EM_FALSE;
    attrs.antialias = attempt == 0 && multisample ? EM_TRUE : EM_FALSE;
    attrs.premultipliedAlpha = EM_FALSE;
    attrs.preserveDrawingBuffer = EM_FALSE;
    attrs.powerPreference = EM_WEBGL_POWER_PREFERENCE_HIGH_PERFORMANCE;
    attrs.failIfMajorPerformanceCaveat = EM_FALSE;
    const EMSCRIPTEN_WEBGL_CONTEXT_HANDLE ctx = emscripten_webgl_create_context(canvas_id, &attrs);
    if (ctx <= 0) {
      error = "this browser gives the page no WebGL 2 context (turn on hardware acceleration, or "
              "use a current Chrome, Firefox or Safari)";
      return false;
    }
    emscripten_webgl_make_context_current(ctx);
    if (attrs.antialias && !config.msaa_on_software && lw_web_renderer_is_software()) {
      // A software rasteriser pays for every sample: start again without multisampling.
      emscripten_webgl_destroy_context(ctx);
      lw_web_replace_canvas();
      continue;
    }
    context_ = static_cast<std::intptr_t>(ctx);
  }
  if (!context_) {
    error = "cannot create a WebGL 2 context on the page's canvas";
    return false;
  }

  set_listeners(this);
  callbacks_set_ = true;

  fit_canvas(false);
  return true;
}

void WebBackend::close() {
  if (callbacks_set_) {
    set_listeners(nullptr);
    callbacks_set_ = false;
  }
  if (context_) {
    emscripten_webgl_destroy_context(static_cast<EMSCRIPTEN_WEBGL_CONTEXT_HANDLE>(context_));
    context_ = 0;
  }
  pending_.clear();
  pads_.clear();
}

void WebBackend::fit_canvas(bool report) {
  double css_w = 0.0, css_h = 0.0;
  emscripten_get_element_css_size(canvas_id, &css_w, &css_h);
  const double dpr = emscripten_get_device_pixel_ratio();
  ratio_ = std::clamp(std::isfinite(dpr) && dpr > 0.0 ? dpr : 1.0, 0.25, std::max(web_.max_pixel_ratio, 0.25));
  const int w = std::max(1, static_cast<int>(std::lround(css_w * ratio_)));
  const int h = std::max(1, static_cast<int>(std::lround(css_h * ratio_)));
  if (w == size_.width && h == size_.height) return;
  emscripten_set_canvas_element_size(canvas_id, w, h);
  size_ = {w, h};
  if (report) {
    Event ev;
    ev.kind = EventKind::resized;
    ev.x = static_cast<float>(w);
    ev.y = static_cast<float>(h);
    pending_.push_back(ev);
  }
}

void WebBackend::set_focus(bool focused) {
  if (focused == focused_) return;
  focused_ = focused;
  Event ev;
  ev.kind = focused ? EventKind::focus_gained : EventKind::focus_lost;
  if (focus_sink_) {
    focus_sink_(ev);
  } else {
    pending_.push_back(ev);
  }
}

void WebBackend::poll_gamepads() {
  if (emscripten_sample_gamepad_data() != EMSCRIPTEN_RESULT_SUCCESS) return;
  const int count = std::clamp(emscripten_get_num_gamepads(), 0, 16);
  if (static_cast<int>(pads_.size()) < count) pads_.resize(static_cast<std::size_t>(count));
  for (int i = 0; i < static_cast<int>(pads_.size()); ++i) {
    Pad& pad = pads_[static_cast<std::size_t>(i)];
    EmscriptenGamepadEvent g;
    const bool connected = i < count && emscripten_get_gamepad_status(i, &g) == EMSCRIPTEN_RESULT_SUCCESS &&
                           g.connected;
    Event ev;
    ev.device = i;
    if (connected != pad.connected) {
      ev.kind = connected ? EventKind::gamepad_added : EventKind::gamepad_removed;
      pending_.push_back(ev);
      pad = Pad{};
      pad.connected = connected;
    }
    if (!connected) continue;
    const int buttons = std::clamp(g.numButtons, 0, static_cast<int>(pad.buttons.size()));
    for (int b = 0; b < buttons; ++b) {
      const bool down = g.digitalButton[b] != 0;
      if (down == pad.buttons[static_cast<std::size_t>(b)]) continue;
      pad.buttons[static_cast<std::size_t>(b)] = down;
      if (b == 6 || b == 7) continue;  // the triggers are reported as axes below
      ev.kind = down ? EventKind::gamepad_button_down : EventKind::gamepad_button_up;
      ev.pad_button = pad_button(b);
      pending_.push_back(ev);
    }
    // Sticks on axes 0..3, triggers as analogue buttons 6 and 7.
    const float values[6] = {
        g.numAxes > 0 ? static_cast<float>(g.axis[0]) : 0.0f,
        g.numAxes > 1 ? static_cast<float>(g.axis[1]) : 0.0f,
        g.numAxes > 2 ? static_cast<float>(g.axis[2]) : 0.0f,
        g.numAxes > 3 ? static_cast<float>(g.axis[3]) : 0.0f,
        g.numButtons > 6 ? static_cast<float>(g.analogButton[6]) : 0.0f,
        g.numButtons > 7 ? static_cast<float>(g.analogButton[7]) : 0.0f,
    };
    static constexpr GamepadAxis axes[6] = {GamepadAxis::left_x,       GamepadAxis::left_y,
                                            GamepadAxis::right_x,      GamepadAxis::right_y,
                                            GamepadAxis::left_trigger, GamepadAxis::right_trigger};
    for (int a = 0; a < 6; ++a) {
      const float v = std::isfinite(values[a]) ? std::clamp(values[a], a < 4 ? -1.0f : 0.0f, 1.0f) : 0.0f;
      if (v == pad.axes[static_cast<std::size_t>(a)]) continue;
      pad.axes[static_cast<std::size_t>(a)] = v;
      ev.kind = EventKind::gamepad_axis;
      ev.axis = axes[a];
      ev.value = v;
      pending_.push_back(ev);
    }
  }
}

void WebBackend::poll_events(std::vector<Event>& out) {
  if (!context_) return;
  fit_canvas(true);
  poll_gamepads();
  out.insert(out.end(), pending_.begin(), pending_.end());
  pending_.clear();
}

bool WebBackend::read_pixels(Bitmap& out) {
  if (!context_) return false;
  return read_framebuffer(0, size_.width, size_.height, out);
}

void WebBackend::toggle_fullscreen() {
  if (fullscreen()) {
    lw_web_exit_fullscreen();
  } else {
    lw_web_request_fullscreen();
  }
}

bool WebBackend::fullscreen() const { return lw_web_is_fullscreen() != 0; }

}  // namespace lw
