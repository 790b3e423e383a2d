#include "app/input/input_router.hpp"

#include <algorithm>
#include <cmath>
#include <variant>

#include "platform/runtime.hpp"

namespace lw {
namespace {

constexpr std::int64_t mouse_pointer = -1;
constexpr std::int64_t keyboard_source = INT64_MIN;
constexpr std::int64_t pad_source = INT64_MIN + 1;

// How far the view turns per reference pixel dragged, and the controller's turn rates that
// convert it into the look axis (a rate, not an angle).
constexpr float degrees_per_pixel = 0.3f;
constexpr float turn_rate = 150.0f, pitch_rate = 100.0f;
constexpr float pad_dead_zone = 0.15f;

bool is_key(const std::vector<Key>& keys, Key k) {
  return std::find(keys.begin(), keys.end(), k) != keys.end();
}

float dead_zone(float v) {
  if (std::abs(v) < pad_dead_zone) return 0.0f;
  return (v - std::copysign(pad_dead_zone, v)) / (1.0f - pad_dead_zone);
}

bool arg_is(const Arg& arg, std::u16string_view word) {
  const auto* s = std::get_if<std::u16string>(&arg);
  return s && *s == word;
}

}  // namespace

void InputRouter::set_source(Runtime& runtime, const std::string& control, std::int64_t source,
                             bool down) {
  std::vector<std::int64_t>& who = holders_[control];
  const auto it = std::find(who.begin(), who.end(), source);
  if (down && it == who.end()) {
    if (who.empty()) runtime.input().press(control);
    who.push_back(source);
  } else if (!down && it != who.end()) {
    who.erase(it);
    if (who.empty()) runtime.input().release(control);
  }
}

bool InputRouter::control_reachable(const SceneView& view, const std::string& control) const {
  for (const UiHit& h : view.hits()) {
    if (h.kind != UiHit::Kind::control) continue;
    const SceneObject* o = h.object.get();
    const OnScreenControl* c = o ? o->find<OnScreenControl>() : nullptr;
    if (c && c->kind == "button" && c->control == control) return true;
  }
  return false;
}

void InputRouter::press_command_button(const SceneView& view) {
  // Escape and Start act as the pause button, or as the resume button while paused.
  Button* pause = nullptr;
  Button* resume = nullptr;
  for (const UiHit& h : view.hits()) {
    if (h.kind != UiHit::Kind::button) continue;
    SceneObject* o = h.object.get();
    Button* b = o ? o->find<Button>() : nullptr;
    if (!b || !b->interactable) continue;
    for (const Binding& bind : b->on_click) {
      if (arg_is(bind.arg, u"resume")) resume = b;
      if (arg_is(bind.arg, u"pause")) pause = b;
    }
  }
  if (resume) {
    resume->click();
  } else if (pause) {
    pause->click();
  }
}

void InputRouter::handle(const Event& e, Runtime& runtime, const SceneView& view) {
  switch (e.kind) {
    case EventKind::focus_lost:
      release_all(runtime);
      runtime.set_focus(false);
      break;
    case EventKind::focus_gained:
      runtime.set_focus(true);
      break;
    case EventKind::key_down:
      if (e.repeat) break;
      if (!is_key(keys_down_, e.key)) keys_down_.push_back(e.key);
      if (e.key == Key::space && control_reachable(view, "Fly")) set_source(runtime, "Fly", keyboard_source, true);
      if (e.key == key_from_char('f') && control_reachable(view, "Lazer")) {
        set_source(runtime, "Lazer", keyboard_source, true);
      }
      if (e.key == Key::escape) press_command_button(view);
      break;
    case EventKind::key_up:
      keys_down_.erase(std::remove(keys_down_.begin(), keys_down_.end(), e.key), keys_down_.end());
      if (e.key == Key::space) set_source(runtime, "Fly", keyboard_source, false);
      if (e.key == key_from_char('f')) set_source(runtime, "Lazer", keyboard_source, false);
      break;
    case EventKind::mouse_down:
      if (e.button == 1) pointer_down(mouse_pointer, {e.x, e.y}, runtime, view);
      if (e.button == 3) right_mouse_ = true;
      break;
    case EventKind::mouse_up:
      if (e.button == 1) pointer_up(mouse_pointer, {e.x, e.y}, runtime);
      if (e.button == 3) right_mouse_ = false;
      break;
    case EventKind::mouse_move:
      if (right_mouse_) mouse_look_ += glm::vec2(e.dx, e.dy) / std::max(view.ui_scale(), 1e-3f);
      pointer_move(mouse_pointer, {e.x, e.y}, {e.dx, e.dy}, view);
      break;
    case EventKind::touch_down:
      pointer_down(e.finger, {e.x, e.y}, runtime, view);
      break;
    case EventKind::touch_move:
      pointer_move(e.finger, {e.x, e.y}, {e.dx, e.dy}, view);
      break;
    case EventKind::touch_up:
      pointer_up(e.finger, {e.x, e.y}, runtime);
      break;
    case EventKind::gamepad_axis:
      switch (e.axis) {
        case GamepadAxis::left_x: pad_move_.x = dead_zone(e.value); break;
        case GamepadAxis::left_y: pad_move_.y = -dead_zone(e.value); break;
        case GamepadAxis::right_x: pad_look_.x = dead_zone(e.value); break;
        case GamepadAxis::right_y: pad_look_.y = -dead_zone(e.value); break;
        case GamepadAxis::right_trigger: {
          const bool fire = pad_fire_ ? e.value > 0.3f : e.value > 0.5f;
          if (fire != pad_fire_) {
            pad_fire_ = fire;
            if (!fire || control_reachable(view, "Lazer")) set_source(runtime, "Lazer", pad_source, fire);
          }
          break;
        }
        default: break;
      }
      break;
    case EventKind::gamepad_button_down:
      if (e.pad_button == GamepadButton::a && control_reachable(view, "Fly")) {
        set_source(runtime, "Fly", pad_source, true);
      }
      if (e.pad_button == GamepadButton::start) press_command_button(view);
      break;
    case EventKind::gamepad_button_up:
      if (e.pad_button == GamepadButton::a) set_source(runtime, "Fly", pad_source, false);
      break;
    case EventKind::gamepad_removed:
      pad_move_ = pad_look_ = glm::vec2(0.0f);
      if (pad_fire_) set_source(runtime, "Lazer", pad_source, false);
      pad_fire_ = false;
      set_source(runtime, "Fly", pad_source, false);
      break;
    default:
      break;
  }
}

void InputRouter::pointer_down(std::int64_t id, glm::vec2 p, Runtime& runtime, const SceneView& view) {
  Pointer ptr;
  ptr.last = p;
  const std::vector<UiHit>& hits = view.hits();
  for (auto it = hits.rbegin(); it != hits.rend(); ++it) {
    if (!it->rect.contains({p.x, p.y})) continue;
    SceneObject* o = it->object.get();
    if (!o) continue;
    ptr.object = it->object;
    ptr.rect = it->rect;
    if (it->kind == UiHit::Kind::button) {
      Button* b = o->find<Button>();
      if (b && b->interactable) {
        b->pressed_visual = true;
        ptr.grab = Grab::button;
      }
    } else if (it->kind == UiHit::Kind::slider) {
      ptr.grab = Grab::slider;
      drag_slider(ptr, p);
    } else if (const OnScreenControl* c = o->find<OnScreenControl>()) {
      if (c->kind == "stick") {
        ptr.grab = Grab::stick;
        stick_active_ = true;
      } else if (c->kind == "look") {
        ptr.grab = Grab::look;
        // The look area is the open 3D view: the mouse's left button also fires there, while
        // a finger only looks (it has the fire button).
        if (id == mouse_pointer && control_reachable(view, "Lazer")) {
          ptr.control = "Lazer";
          set_source(runtime, "Lazer", id, true);
        }
      } else {
        ptr.grab = Grab::control;
        ptr.control = c->control;
        set_source(runtime, c->control, id, true);
      }
    }
    break;
  }
  if (ptr.grab == Grab::none && !ptr.object.valid() && id == mouse_pointer &&
      control_reachable(view, "Lazer")) {
    // A left click in the open 3D view fires, as the fire button would.
    ptr.grab = Grab::fire_3d;
    ptr.control = "Lazer";
    set_source(runtime, "Lazer", id, true);
  }
  pointers_[id] = ptr;
  if (ptr.grab == Grab::stick) pointer_move(id, p, {0, 0}, view);
}

void InputRouter::drag_slider(Pointer& ptr, glm::vec2 p) {
  SceneObject* o = ptr.object.get();
  Slider* s = o ? o->find<Slider>() : nullptr;
  if (!s || ptr.rect.w <= 0.0f) return;
  // The handle's travel is inset by its radius at each end, as drawn.
  const float knob = std::max(10.0f, 0.42f * ptr.rect.h);
  const float travel = std::max(ptr.rect.w - 2.0f * knob, 1.0f);
  const float t = std::clamp((p.x - ptr.rect.x - knob) / travel, 0.0f, 1.0f);
  s->set_value(s->min + (s->max - s->min) * t);
}

void InputRouter::pointer_move(std::int64_t id, glm::vec2 p, glm::vec2 delta, const SceneView& view) {
  auto it = pointers_.find(id);
  if (it == pointers_.end()) return;
  Pointer& ptr = it->second;
  ptr.last = p;
  switch (ptr.grab) {
    case Grab::slider:
      drag_slider(ptr, p);
      break;
    case Grab::stick: {
      const glm::vec2 centre{ptr.rect.x + 0.5f * ptr.rect.w, ptr.rect.y + 0.5f * ptr.rect.h};
      const float radius = std::max(0.5f * std::min(ptr.rect.w, ptr.rect.h), 1.0f);
      glm::vec2 v = (p - centre) / radius;
      if (glm::length(v) > 1.0f) v = glm::normalize(v);
      stick_axis_ = {v.x, -v.y};
      stick_knob_ = v * (0.6f * radius / std::max(view.ui_scale(), 1e-3f));
      break;
    }
    case Grab::look:
      ptr.moved += delta / std::max(view.ui_scale(), 1e-3f);
      break;
    default:
      break;
  }
}

void InputRouter::pointer_up(std::int64_t id, glm::vec2 p, Runtime& runtime) {
  auto it = pointers_.find(id);
  if (it == pointers_.end()) return;
  const Pointer ptr = it->second;
  pointers_.erase(it);
  SceneObject* o = ptr.object.get();
  switch (ptr.grab) {
    case Grab::button:
      if (Button* b = o ? o->find<Button>() : nullptr) {
        b->pressed_visual = false;
        // Released inside, on a button still within reach: a tap.
        if (ptr.rect.contains({p.x, p.y}) && ui_reachable(*o)) b->click();
      }
      break;
    case Grab::control:
    case Grab::fire_3d:
    case Grab::look:
      if (!ptr.control.empty()) set_source(runtime, ptr.control, id, false);
      break;
    case Grab::stick:
      stick_active_ = false;
      stick_axis_ = stick_knob_ = glm::vec2(0.0f);
      break;
    default:
      break;
  }
}

void InputRouter::update(Runtime& runtime, const SceneView& view, float frame_seconds) {
  const float dt = std::max(frame_seconds, 1e-3f);
  // Controls whose on-screen control went out of reach let go: a hidden fire button cannot fire.
  for (auto& [name, who] : holders_) {
    if (!who.empty() && !control_reachable(view, name)) {
      who.clear();
      runtime.input().release(name);
    }
  }
  for (auto& [id, ptr] : pointers_) {
    const SceneObject* o = ptr.object.get();
    if ((ptr.grab == Grab::stick || ptr.grab == Grab::look) && !(o && ui_reachable(*o))) {
      if (ptr.grab == Grab::stick) {
        stick_active_ = false;
        stick_axis_ = stick_knob_ = glm::vec2(0.0f);
      }
      ptr.grab = Grab::none;
    }
  }

  glm::vec2 keys{0.0f};
  if (is_key(keys_down_, key_from_char('w')) || is_key(keys_down_, Key::up)) keys.y += 1.0f;
  if (is_key(keys_down_, key_from_char('s')) || is_key(keys_down_, Key::down)) keys.y -= 1.0f;
  if (is_key(keys_down_, key_from_char('d')) || is_key(keys_down_, Key::right)) keys.x += 1.0f;
  if (is_key(keys_down_, key_from_char('a')) || is_key(keys_down_, Key::left)) keys.x -= 1.0f;
  if (glm::length(keys) > 1.0f) keys = glm::normalize(keys);
  glm::vec2 move = stick_active_ ? stick_axis_ : keys;
  if (glm::length(pad_move_) > glm::length(move)) move = pad_move_;
  runtime.input().set_move_axis(move);

  glm::vec2 dragged = mouse_look_;
  for (auto& [id, ptr] : pointers_) {
    if (ptr.grab == Grab::look) dragged += ptr.moved;
    ptr.moved = glm::vec2(0.0f);
  }
  mouse_look_ = glm::vec2(0.0f);
  const glm::vec2 look{dragged.x * degrees_per_pixel / (turn_rate * dt) + pad_look_.x * 1.5f,
                       -dragged.y * degrees_per_pixel / (pitch_rate * dt) + pad_look_.y * 1.5f};
  runtime.input().set_look_axis(look);
}

void InputRouter::release_all(Runtime& runtime) {
  for (auto& [id, ptr] : pointers_) {
    if (ptr.grab == Grab::button) {
      if (SceneObject* o = ptr.object.get()) {
        if (Button* b = o->find<Button>()) b->pressed_visual = false;
      }
    }
  }
  pointers_.clear();
  for (auto& [name, who] : holders_) {
    if (!who.empty()) runtime.input().release(name);
    who.clear();
  }
  keys_down_.clear();
  pad_move_ = pad_look_ = glm::vec2(0.0f);
  pad_fire_ = right_mouse_ = stick_active_ = false;
  mouse_look_ = stick_axis_ = stick_knob_ = glm::vec2(0.0f);
  runtime.input().set_move_axis({0, 0});
  runtime.input().set_look_axis({0, 0});
}

}  // namespace lw
