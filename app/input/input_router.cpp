/*
 * Turns window events into a queue of player actions in two stages. handle reacts to one event: it
 * queues presses and holds at once and stores stick, key and drag state; update then runs once per
 * frame, drops what has gone out of reach and queues the axes and turns from that stored state.
 * Named controls go through holders_, which lists the sources holding each one, while pointers_
 * remembers what each finger or the mouse grabbed on its way down. Reach is judged from the hits
 * of the view passed in, so that view must be the one on screen.
 */
#include "app/input/input_router.hpp"

#include <algorithm>
#include <cmath>
#include <variant>

#include "progress/vocabulary.hpp"

namespace lw {
namespace {

// The mouse's key in pointers_ and also its source id in holders_, next to the finger ids from
// touch events.
constexpr std::int64_t mouse_pointer = -1;
// Holders that are not pointers: each key and each pad button holds controls on its own, so
// letting go of one lets go of exactly what it pressed.
constexpr std::int64_t key_source(Key k) { return INT64_MIN + static_cast<std::int64_t>(k); }
// Key sources, pad buttons and the trigger share one number space. They stay apart as long as Key
// values are below 0x10000 and GamepadButton values below 0x100.
constexpr std::int64_t pad_source(GamepadButton b) { return INT64_MIN + 0x10000 + static_cast<std::int64_t>(b); }
constexpr std::int64_t pad_trigger_source = INT64_MIN + 0x10100;

// How far the view turns per reference pixel dragged: an angle, whatever the hero's turn speeds.
constexpr float degrees_per_pixel = 0.3f;
constexpr float pad_dead_zone = 0.15f;
constexpr float pad_look_rate = 1.5f;  // full stick: this many times the look axis

// A control's "pad_button" names; "right_trigger" is the analogue trigger.
constexpr std::pair<std::string_view, GamepadButton> pad_button_names[] = {
    {"a", GamepadButton::a},
    {"b", GamepadButton::b},
    {"x", GamepadButton::x},
    {"y", GamepadButton::y},
    {"back", GamepadButton::back},
    {"left_stick", GamepadButton::left_stick},
    {"right_stick", GamepadButton::right_stick},
    {"left_shoulder", GamepadButton::left_shoulder},
    {"right_shoulder", GamepadButton::right_shoulder},
    {"dpad_up", GamepadButton::dpad_up},
    {"dpad_down", GamepadButton::dpad_down},
    {"dpad_left", GamepadButton::dpad_left},
    {"dpad_right", GamepadButton::dpad_right},
};
constexpr std::string_view right_trigger = "right_trigger";

bool is_key(const std::vector<Key>& keys, Key k) {
  return std::find(keys.begin(), keys.end(), k) != keys.end();
}

float dead_zone(float v) {
  if (std::abs(v) < pad_dead_zone) return 0.0f;
  return (v - std::copysign(pad_dead_zone, v)) / (1.0f - pad_dead_zone);
}

// An Arg holding something other than a string gives null from get_if and so matches no word.
bool arg_is(const Arg& arg, std::u16string_view word) {
  const auto* s = std::get_if<std::u16string>(&arg);
  return s && *s == word;
}

// Buttons that go back one screen, for Escape and the pad's B in menus: bound with one of the
// back words, or named as a back button.
bool is_back_button(const SceneObject& o, const Button& b) {
  static constexpr std::u16string_view back_words[] = {u"back", u"Settingback", u"modeback", u"backtomain",
                                                       u"backtomode"};
  for (const Binding& bind : b.on_click) {
    for (std::u16string_view w : back_words) {
      if (arg_is(bind.arg, w)) return true;
    }
  }
  return o.name().find("Back") != std::string::npos;
}

}  // namespace

// Single characters count only as lower-case letters or digits, so "W" and an empty name both give
// Key::unknown. Callers comparing keys must rule unknown out first.
Key key_named(std::string_view name) {
  if (name == "space") return Key::space;
  if (name == "enter") return Key::enter;
  if (name == "tab") return Key::tab;
  if (name.size() == 1) {
    const char c = name[0];
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return key_from_char(c);
  }
  return Key::unknown;
}

// out is written only on a match; on false it keeps the caller's value.
bool pad_button_named(std::string_view name, GamepadButton& out) {
  for (const auto& [n, b] : pad_button_names) {
    if (n == name) {
      out = b;
      return true;
    }
  }
  return false;
}

bool InputRouter::look_reachable(const SceneView& view) const {
  for (const UiHit& h : view.hits()) {
    if (h.kind != UiHit::Kind::control) continue;
    const SceneObject* o = h.object.get();
    const OnScreenControl* c = o ? o->find<OnScreenControl>() : nullptr;
    if (c && c->kind == "look") return true;
  }
  return false;
}

// The absence of a reachable stick is what makes a screen a menu, so a view with no hits at all
// also counts as navigating.
bool InputRouter::navigating(const SceneView& view) const {
  for (const UiHit& h : view.hits()) {
    if (h.kind != UiHit::Kind::control) continue;
    const SceneObject* o = h.object.get();
    const OnScreenControl* c = o ? o->find<OnScreenControl>() : nullptr;
    if (c && c->kind == "stick") return false;
  }
  return true;
}

// The flag follows what the callback managed: a refused capture leaves it false, and letting go
// clears it whatever the callback returns. Pending mouse motion is dropped on a change, so
// movement from before it does not turn the view.
void InputRouter::capture_mouse(bool on) {
  if (on == mouse_captured_) return;
  if (!capture_) {
    mouse_captured_ = false;
    return;
  }
  const bool done = capture_(on);
  mouse_captured_ = on && done;
  mouse_look_ = glm::vec2(0.0f);
}

// Rebuilds the candidate list from the current hits on each call, since the screen may have
// changed since the last move. focus_rects_ and focus_objects_ are filled in step, so an index
// into one is valid in the other; current stays kNoFocus when the old focus is no longer on
// screen.
void InputRouter::move_focus(const SceneView& view, FocusMove move) {
  focus_rects_.clear();
  focus_objects_.clear();
  std::size_t current = kNoFocus;
  for (const UiHit& h : view.hits()) {
    if (h.kind == UiHit::Kind::control) continue;
    if (h.object == focus_) current = focus_rects_.size();
    focus_rects_.push_back(h.rect);
    focus_objects_.push_back(h.object);
  }
  // A focused slider takes left and right as its own: a step of a twentieth of its range.
  if (current != kNoFocus && focus_shown_ && (move == FocusMove::left || move == FocusMove::right)) {
    if (SceneObject* o = focus_.get(); Slider* sl = o ? o->find<Slider>() : nullptr) {
      const float step = (sl->max - sl->min) / 20.0f;
      sl->set_value(sl->value() + (move == FocusMove::right ? step : -step));
      return;
    }
  }
  // The first key press only shows where the highlight is.
  const std::size_t next = current == kNoFocus || !focus_shown_ ? (current == kNoFocus ? first_focus(focus_rects_) : current)
                                                                 : next_focus(focus_rects_, current, move);
  // With nowhere to go, the highlight is hidden and focus_ emptied, so kNoFocus never indexes
  // focus_objects_.
  focus_shown_ = next != kNoFocus;
  focus_ = next != kNoFocus ? focus_objects_[next] : Ref<SceneObject>();
}

void InputRouter::activate_focus(const SceneView& view) {
  bool reachable = false;
  std::size_t buttons = 0;
  Ref<SceneObject> only;
  for (const UiHit& h : view.hits()) {
    if (h.kind != UiHit::Kind::button) continue;
    ++buttons;
    // Overwritten by each button in turn, so it means something only when the count ends at 1.
    only = h.object;
    if (h.object == focus_) reachable = true;
  }
  if (!reachable || !focus_shown_) {
    // Nothing highlighted yet: a screen with one button (a briefing's OK) takes it at once;
    // anywhere else the key first shows the highlight.
    if (buttons != 1) {
      move_focus(view, FocusMove::down);
      return;
    }
    focus_ = only;
  }
  focus_shown_ = true;
  SceneObject* o = focus_.get();
  Button* b = o ? o->find<Button>() : nullptr;
  // The screen may list a button that cannot be used at the moment; the highlight then stays on it
  // and nothing is pressed.
  if (b && ui_usable(*b)) actions_.push_back(PlayerAction::press(b->object()));
}

// Takes the first matching button in hit order. A screen without one falls through to the pause or
// resume button.
void InputRouter::press_back(const SceneView& view) {
  for (const UiHit& h : view.hits()) {
    if (h.kind != UiHit::Kind::button) continue;
    SceneObject* o = h.object.get();
    Button* b = o ? o->find<Button>() : nullptr;
    if (b && b->interactable && is_back_button(*o, *b)) {
      actions_.push_back(PlayerAction::press(b->object()));
      return;
    }
  }
  press_command_button(view);
}

void InputRouter::pad_stick_navigation(const SceneView& view, glm::vec2 stick) {
  // One step per push: past 0.6 moves, back under 0.3 lets the next push count.
  const float m = std::max(std::abs(stick.x), std::abs(stick.y));
  if (pad_stick_moved_) {
    // While latched, an event only updates the latch, so the event that frees it never moves the
    // highlight itself. At 0.7 the highlight steps, 0.5 keeps the latch, 0.2 frees it.
    pad_stick_moved_ = m > 0.3f;
    return;
  }
  // Returning before the latch is set means a push begun during play still counts once a menu
  // opens and the stick reports again.
  if (m < 0.6f || !navigating(view)) return;
  pad_stick_moved_ = true;
  // Only the stronger direction counts, and an exact diagonal goes to the vertical branch.
  // Positive y is up here because handle has already flipped the axis.
  if (std::abs(stick.x) > std::abs(stick.y)) {
    move_focus(view, stick.x > 0.0f ? FocusMove::right : FocusMove::left);
  } else {
    move_focus(view, stick.y > 0.0f ? FocusMove::up : FocusMove::down);
  }
}

// Queues a hold only when the list goes from empty to one holder or back. If a key and then a
// finger press the same control, the key queues hold(true), the finger only joins, the key's
// release changes nothing outside, and the finger's release queues hold(false). A repeated down,
// or an up from a source that holds nothing, is ignored. An emptied list stays in the map and
// means "not held".
void InputRouter::set_source(const std::string& control, std::int64_t source,
                             bool down) {
  std::vector<std::int64_t>& who = holders_[control];
  const auto it = std::find(who.begin(), who.end(), source);
  if (down && it == who.end()) {
    if (who.empty()) actions_.push_back(PlayerAction::hold(control, true));
    who.push_back(source);
  } else if (!down && it != who.end()) {
    who.erase(it);
    if (who.empty()) actions_.push_back(PlayerAction::hold(control, false));
  }
}

// Walks the whole map because one source can hold several controls at once through press_bound.
// Only the lists are edited, never the map, so the loop's iterators stay valid.
void InputRouter::release_source(std::int64_t source) {
  for (auto& [name, who] : holders_) {
    const auto it = std::find(who.begin(), who.end(), source);
    if (it == who.end()) continue;
    who.erase(it);
    if (who.empty()) actions_.push_back(PlayerAction::hold(name, false));
  }
}

// Keeps going after the first match, so a key bound to two controls holds both. bound is tried
// last and therefore sees only button controls that have a name. Callers use the returned pointer
// at once, as a yes or no or for its control name. The template is defined here, so only code in
// this source can instantiate it.
template <class Bound>
const OnScreenControl* InputRouter::press_bound(const SceneView& view, std::int64_t source,
                                                Bound bound) {
  const OnScreenControl* first = nullptr;
  for (const UiHit& h : view.hits()) {
    if (h.kind != UiHit::Kind::control) continue;
    const SceneObject* o = h.object.get();
    const OnScreenControl* c = o ? o->find<OnScreenControl>() : nullptr;
    if (!c || c->kind != "button" || c->control.empty() || !bound(*c)) continue;
    set_source(c->control, source, true);
    if (!first) first = c;
  }
  return first;
}

// Goes by name, so a hold survives as long as one on-screen button with that name is still in
// reach.
bool InputRouter::control_reachable(const SceneView& view, const std::string& control) const {
  for (const UiHit& h : view.hits()) {
    if (h.kind != UiHit::Kind::control) continue;
    const SceneObject* o = h.object.get();
    const OnScreenControl* c = o ? o->find<OnScreenControl>() : nullptr;
    if (c && c->kind == "button" && c->control == control) return true;
  }
  return false;
}

// Looks through every hit before choosing, because a resume button wins over a pause button
// wherever the two stand in the list.
void InputRouter::press_command_button(const SceneView& view) {
  // Escape and Start act as the pause button, or as the resume button while paused.
  Button* pause = nullptr;
  Button* resume = nullptr;
  for (const UiHit& h : view.hits()) {
    if (h.kind != UiHit::Kind::button) continue;
    SceneObject* o = h.object.get();
    Button* b = o ? o->find<Button>() : nullptr;
    if (!b || !ui_usable(*b)) continue;
    for (const Binding& bind : b->on_click) {
      if (arg_is(bind.arg, vocab::mission_commands::kResume)) resume = b;
      if (arg_is(bind.arg, vocab::mission_commands::kPause)) pause = b;
    }
  }
  if (resume) {
    actions_.push_back(PlayerAction::press(resume->object()));
  } else if (pause) {
    actions_.push_back(PlayerAction::press(pause->object()));
  }
}

void InputRouter::handle(const Event& e, const SceneView& view) {
  switch (e.kind) {
    case EventKind::focus_lost:
      capture_mouse(false);
      // Releases are queued before focus(false), so the session sees the controls go up before it
      // hears that focus is gone.
      release_all();
      actions_.push_back(PlayerAction::focus(false));
      break;
    case EventKind::focus_gained:
      actions_.push_back(PlayerAction::focus(true));
      break;
    case EventKind::key_down: {
      // Auto-repeat is dropped whole: a held arrow steps the highlight once and a held Escape acts
      // once.
      if (e.repeat) break;
      if (!is_key(keys_down_, e.key)) keys_down_.push_back(e.key);
      // Without the unknown check, a key the platform cannot name would match controls whose key
      // field is empty or misspelt, since key_named gives unknown for those too.
      const bool held_a_control =
          e.key != Key::unknown &&
          press_bound(view, key_source(e.key), [&](const OnScreenControl& c) { return key_named(c.key) == e.key; });
      if (e.key == Key::escape) {
        // Captured, Escape first gives the mouse back, and pauses through the pause button.
        if (mouse_captured_) {
          capture_mouse(false);
          press_command_button(view);
        } else if (navigating(view)) {
          press_back(view);
        } else {
          press_command_button(view);
        }
      }
      if (navigating(view)) {
        if (e.key == Key::up) move_focus(view, FocusMove::up);
        if (e.key == Key::down) move_focus(view, FocusMove::down);
        if (e.key == Key::left) move_focus(view, FocusMove::left);
        if (e.key == Key::right) move_focus(view, FocusMove::right);
        // A key that has just taken hold of a control does not also press the highlighted button.
        if ((e.key == Key::enter || e.key == Key::space) && !held_a_control) activate_focus(view);
      }
      break;
    }
    case EventKind::key_up:
      // The release does not ask what is on screen now, so a key let go after a screen change
      // still gives up what it held.
      keys_down_.erase(std::remove(keys_down_.begin(), keys_down_.end(), e.key), keys_down_.end());
      release_source(key_source(e.key));
      break;
    case EventKind::mouse_down:
      focus_shown_ = false;
      if (e.button == 1 && mouse_captured_) {
        // Captured, the hidden pointer is the view's centre: the left button acts as a click
        // in the open view (it fires).
        Pointer ptr;
        if (press_view_click(ptr, mouse_pointer, view)) {
          ptr.grab = Grab::view_click;
          // Stored only when something was pressed; mouse_up then finds this entry and releases
          // through the view_click case.
          pointers_[mouse_pointer] = ptr;
        }
      } else if (e.button == 1) {
        pointer_down(mouse_pointer, {e.x, e.y}, view);
      }
      if (e.button == 3) right_mouse_ = true;
      break;
    case EventKind::mouse_up:
      if (e.button == 1) pointer_up(mouse_pointer, {e.x, e.y});
      if (e.button == 3) right_mouse_ = false;
      break;
    case EventKind::mouse_move:
      // Dividing by the UI scale turns screen pixels into reference pixels, so the same drag turns
      // the view equally far at different scales; the small floor prevents a division by zero.
      // Motion adds up here until update spends it.
      if (mouse_captured_ || right_mouse_) mouse_look_ += glm::vec2(e.dx, e.dy) / std::max(view.ui_scale(), 1e-3f);
      if (!mouse_captured_) pointer_move(mouse_pointer, {e.x, e.y}, {e.dx, e.dy}, view);
      break;
    case EventKind::touch_down:
      focus_shown_ = false;
      pointer_down(e.finger, {e.x, e.y}, view);
      break;
    case EventKind::touch_move:
      pointer_move(e.finger, {e.x, e.y}, {e.dx, e.dy}, view);
      break;
    case EventKind::touch_up:
      pointer_up(e.finger, {e.x, e.y});
      break;
    case EventKind::gamepad_axis:
      switch (e.axis) {
        case GamepadAxis::left_x:
          pad_move_.x = dead_zone(e.value);
          pad_stick_navigation(view, pad_move_);
          break;
        case GamepadAxis::left_y:
          // Flipped so that up is positive, as the movement axes and the menu steps expect.
          pad_move_.y = -dead_zone(e.value);
          pad_stick_navigation(view, pad_move_);
          break;
        case GamepadAxis::right_x: pad_look_.x = dead_zone(e.value); break;
        case GamepadAxis::right_y: pad_look_.y = -dead_zone(e.value); break;
        case GamepadAxis::right_trigger: {
          // Past half way holds, back under a third lets go: a resting finger does not flicker.
          const bool held = pad_trigger_ ? e.value > 0.3f : e.value > 0.5f;
          // Between the two thresholds the old state wins: 0.4 on the way up is not yet held,
          // while 0.4 on the way down still is. Leaving when nothing changed keeps the trigger
          // from pressing again with every small movement.
          if (held == pad_trigger_) break;
          pad_trigger_ = held;
          if (held) {
            press_bound(view, pad_trigger_source, [](const OnScreenControl& c) { return c.pad_button == right_trigger; });
          } else {
            release_source(pad_trigger_source);
          }
          break;
        }
        default: break;
      }
      break;
    case EventKind::gamepad_button_down: {
      // Both tests are needed: a name that is not in the table leaves b at its default, which
      // could equal a real button.
      const bool held_a_control = press_bound(view, pad_source(e.pad_button), [&](const OnScreenControl& c) {
        GamepadButton b{};
        return pad_button_named(c.pad_button, b) && b == e.pad_button;
      });
      // Start is not among the bindable names, so it cannot hold a control as well as act here.
      if (e.pad_button == GamepadButton::start) press_command_button(view);
      if (navigating(view) && !held_a_control) {
        switch (e.pad_button) {
          case GamepadButton::dpad_up: move_focus(view, FocusMove::up); break;
          case GamepadButton::dpad_down: move_focus(view, FocusMove::down); break;
          case GamepadButton::dpad_left: move_focus(view, FocusMove::left); break;
          case GamepadButton::dpad_right: move_focus(view, FocusMove::right); break;
          case GamepadButton::a: activate_focus(view); break;
          case GamepadButton::b: press_back(view); break;
          default: break;
        }
      }
      break;
    }
    case EventKind::gamepad_button_up:
      release_source(pad_source(e.pad_button));
      break;
    // Lets go on behalf of the missing pad, for no later button event can be counted on. The name
    // table lists every button that can hold a control, so walking it reaches all pad sources but
    // the trigger, which is released by itself.
    case EventKind::gamepad_removed:
      pad_move_ = pad_look_ = glm::vec2(0.0f);
      pad_trigger_ = false;
      release_source(pad_trigger_source);
      for (const auto& [name, b] : pad_button_names) release_source(pad_source(b));
      break;
    default:
      break;
  }
}

void InputRouter::pointer_down(std::int64_t id, glm::vec2 p, const SceneView& view) {
  Pointer ptr;
  ptr.last = p;
  const std::vector<UiHit>& hits = view.hits();
  // Later hits lie on top, so the search runs backwards. The first live object under the point
  // ends it even if it cannot be used, so a disabled button still shields what is beneath it.
  for (auto it = hits.rbegin(); it != hits.rend(); ++it) {
    if (!it->rect.contains({p.x, p.y})) continue;
    SceneObject* o = it->object.get();
    if (!o) continue;
    // Set even when nothing ends up grabbed. The checks below tell a press on a disabled button
    // (object valid, grab none) from one in the open view (no object).
    ptr.object = it->object;
    ptr.rect = it->rect;
    if (it->kind == UiHit::Kind::button) {
      Button* b = o->find<Button>();
      if (b && ui_usable(*b)) {
        b->pressed_visual = true;
        ptr.grab = Grab::button;
      }
    } else if (it->kind == UiHit::Kind::slider) {
      ptr.grab = Grab::slider;
      // unit has to be set before drag_slider reads it. The drag runs at once, so pressing on the
      // track moves the knob there without waiting for a move.
      ptr.unit = it->unit;
      drag_slider(ptr, p);
    } else if (const OnScreenControl* c = o->find<OnScreenControl>()) {
      if (c->kind == "stick") {
        ptr.grab = Grab::stick;
        stick_active_ = true;
      } else if (c->kind == "look") {
        ptr.grab = Grab::look;
        // The look area is the open 3D view: the mouse's left button also holds the controls
        // bound to clicks in the view there, while a finger only looks (it has the buttons).
        if (id == mouse_pointer) press_view_click(ptr, id, view);
      } else {
        ptr.grab = Grab::control;
        ptr.control = c->control;
        set_source(c->control, id, true);
      }
    }
    break;
  }
  if (id == mouse_pointer && capture_ && look_reachable(view) &&
      (ptr.grab == Grab::look || (ptr.grab == Grab::none && !ptr.object.valid()))) {
    // A click into the open view takes the mouse for looking around; it does not fire, so
    // a drag to look never fires by accident. The next click fires.
    release_source(id);
    capture_mouse(true);
    // Leaves before the pointer is stored, so the matching mouse_up finds nothing to release. If
    // the capture was refused, the press goes on as an ordinary pointer.
    if (mouse_captured_) return;
  }
  if (ptr.grab == Grab::none && !ptr.object.valid() && id == mouse_pointer) {
    // A left click in the open 3D view acts as the buttons bound to it would (the fire button).
    if (press_view_click(ptr, id, view)) ptr.grab = Grab::view_click;
  }
  pointers_[id] = ptr;
  // Deflects the stick from the first touch instead of the first move. It must come after the
  // store, because pointer_move looks the pointer up by id.
  if (ptr.grab == Grab::stick) pointer_move(id, p, {0, 0}, view);
}

// ptr keeps only the first control's name, but release goes by id, so further controls held by the
// same click are let go as well.
bool InputRouter::press_view_click(Pointer& ptr, std::int64_t id, const SceneView& view) {
  const OnScreenControl* c = press_bound(view, id, [](const OnScreenControl& c) { return c.view_click; });
  if (c) ptr.control = c->control;
  return c != nullptr;
}

void InputRouter::drag_slider(Pointer& ptr, glm::vec2 p) {
  SceneObject* o = ptr.object.get();
  Slider* s = o ? o->find<Slider>() : nullptr;
  // A rect without width has no track to place the pointer on. Otherwise a fraction of 0.25 on a
  // slider from 0 to 10 gives 2.5.
  if (!s || ptr.rect.w <= 0.0f) return;
  // The same track and knob the view drew: the knob lands under the pointer.
  actions_.push_back(PlayerAction::slide(*o, s->min + (s->max - s->min) * slider_fraction_at(ptr.rect, ptr.unit, p.x)));
}

void InputRouter::pointer_move(std::int64_t id, glm::vec2 p, glm::vec2 delta, const SceneView& view) {
  auto it = pointers_.find(id);
  // Moves for unknown ids are normal: the mouse hovering with no button down, for example.
  if (it == pointers_.end()) return;
  Pointer& ptr = it->second;
  ptr.last = p;
  switch (ptr.grab) {
    case Grab::slider:
      drag_slider(ptr, p);
      break;
    case Grab::stick: {
      // For a 200x200 stick at the origin and a pointer at (150, 60), centre and radius are 100,
      // so v is (0.5, -0.4) and the axis (0.5, 0.4), with y flipped to point up. The knob keeps
      // screen direction: at UI scale 2 it moves by 30 reference pixels times v, which is (15,
      // -12). Past the rim, v is cut to length 1; the radius floor of 1 avoids dividing by zero.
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

void InputRouter::pointer_up(std::int64_t id, glm::vec2 p) {
  auto it = pointers_.find(id);
  if (it == pointers_.end()) return;
  // Copied because the entry is erased before the switch uses it. The rect is the one recorded at
  // the press, so a button that has moved since is still judged by where it was.
  const Pointer ptr = it->second;
  pointers_.erase(it);
  SceneObject* o = ptr.object.get();
  switch (ptr.grab) {
    case Grab::button:
      if (Button* b = o ? o->find<Button>() : nullptr) {
        b->pressed_visual = false;
        // Released inside, on a button still within reach: a tap.
        if (ptr.rect.contains({p.x, p.y}) && ui_usable(*b)) actions_.push_back(PlayerAction::press(b->object()));
      }
      break;
    case Grab::control:
    case Grab::view_click:
    case Grab::look:
      // A look grab is included because the mouse may hold click controls while looking; for a
      // finger that holds nothing this does nothing.
      release_source(id);
      break;
    case Grab::stick:
      stick_active_ = false;
      stick_axis_ = stick_knob_ = glm::vec2(0.0f);
      break;
    default:
      break;
  }
}

// Things out of reach are dropped before the axes are worked out, so a stick that vanished no
// longer moves anyone in this same frame.
void InputRouter::update(const SceneView& view, float /*frame_seconds*/) {
  // A panel over the view (pause, results) or a menu gives the mouse back for its buttons.
  if (mouse_captured_ && !look_reachable(view)) capture_mouse(false);
  if (focus_shown_) {
    const SceneObject* o = focus_.get();
    if (!o || !ui_reachable(*o)) focus_shown_ = false;
  }
  // Controls whose on-screen control went out of reach let go: a hidden fire button cannot fire.
  for (auto& [name, who] : holders_) {
    if (!who.empty() && !control_reachable(view, name)) {
      // With the list emptied here, the later key or finger release finds nothing and queues no
      // second hold(false). The source has to press again to take the control back.
      who.clear();
      actions_.push_back(PlayerAction::hold(name, false));
    }
  }
  for (auto& [id, ptr] : pointers_) {
    const SceneObject* o = ptr.object.get();
    if ((ptr.grab == Grab::stick || ptr.grab == Grab::look) && !(o && ui_reachable(*o))) {
      if (ptr.grab == Grab::stick) {
        stick_active_ = false;
        stick_axis_ = stick_knob_ = glm::vec2(0.0f);
      }
      // The entry stays so that the finger remains known, but its moves do nothing until it is
      // lifted and pressed again.
      ptr.grab = Grab::none;
    }
  }

  // Opposite keys cancel out. W and D together give (1, 1), shortened to about (0.71, 0.71) so
  // that a diagonal is no faster than a straight line.
  glm::vec2 keys{0.0f};
  if (is_key(keys_down_, key_from_char('w')) || is_key(keys_down_, Key::up)) keys.y += 1.0f;
  if (is_key(keys_down_, key_from_char('s')) || is_key(keys_down_, Key::down)) keys.y -= 1.0f;
  if (is_key(keys_down_, key_from_char('d')) || is_key(keys_down_, Key::right)) keys.x += 1.0f;
  if (is_key(keys_down_, key_from_char('a')) || is_key(keys_down_, Key::left)) keys.x -= 1.0f;
  if (glm::length(keys) > 1.0f) keys = glm::normalize(keys);
  // An active on-screen stick replaces the keys even when centred. The pad wins only when pushed
  // further than either: a half-tilted pad loses to a held key.
  glm::vec2 move = stick_active_ ? stick_axis_ : keys;
  if (glm::length(pad_move_) > glm::length(move)) move = pad_move_;
  actions_.push_back(PlayerAction::axes(move, std::nullopt));

  glm::vec2 dragged = mouse_look_;
  for (auto& [id, ptr] : pointers_) {
    if (ptr.grab == Grab::look) dragged += ptr.moved;
    // Cleared for every pointer, whatever it grabbed, so motion is spent once and never carried
    // into the next frame.
    ptr.moved = glm::vec2(0.0f);
  }
  mouse_look_ = glm::vec2(0.0f);
  // A turn is a one-off angle: a drag of (20, -10) reference pixels gives (6, 3) degrees, with
  // upward drags positive.
  actions_.push_back(PlayerAction::turn(Vec2{dragged.x * degrees_per_pixel, -dragged.y * degrees_per_pixel}));
  // The pad sends an axis, not an angle, and is queued even at zero so that a stick let go stops
  // the turning.
  actions_.push_back(PlayerAction::axes(std::nullopt, pad_look_ * pad_look_rate));
}

// Buttons are un-pressed without a click, and their look is reset first because the objects are
// known only through pointers_, which is cleared next. Mouse capture is left alone; the focus_lost
// case ends it separately.
void InputRouter::release_all() {
  for (auto& [id, ptr] : pointers_) {
    if (ptr.grab == Grab::button) {
      if (SceneObject* o = ptr.object.get()) {
        if (Button* b = o->find<Button>()) b->pressed_visual = false;
      }
    }
  }
  pointers_.clear();
  for (auto& [name, who] : holders_) {
    if (!who.empty()) actions_.push_back(PlayerAction::hold(name, false));
    who.clear();
  }
  keys_down_.clear();
  pad_move_ = pad_look_ = glm::vec2(0.0f);
  pad_trigger_ = right_mouse_ = stick_active_ = false;
  mouse_look_ = stick_axis_ = stick_knob_ = glm::vec2(0.0f);
  // Sends zero for both axes right away instead of waiting for the next update.
  actions_.push_back(PlayerAction::axes(Vec2{0.f}, Vec2{0.f}));
}

}  // namespace lw
