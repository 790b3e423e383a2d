#pragma once
// Input model: named on-screen controls, the hero controller's axes and its look turn. The app or the driver
// presses and releases controls between frames; `latch` at the start of a frame turns what
// happened since the last frame into this frame's went-down / went-up, so a press and a release
// between two frames both report in the next one.

#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/math.hpp"

namespace lw {

class Input {
 public:
  void press(std::string_view control) {
    Control& c = get(control);
    c.pending_down = true;
    c.held_next = true;
  }
  void release(std::string_view control) {
    Control& c = get(control);
    if (!c.held_next) return;
    c.pending_up = true;
    c.held_next = false;
  }

  void latch() {
    turn_ = pending_turn_;
    pending_turn_ = Vec2{0.f};
    for (auto& [name, c] : controls_) {
      c.down = c.pending_down;
      c.up = c.pending_up;
      c.held = c.held_next;
      c.pending_down = c.pending_up = false;
    }
  }

  bool went_down(std::string_view control) const { return flag(control, &Control::down); }
  bool went_up(std::string_view control) const { return flag(control, &Control::up); }
  bool held(std::string_view control) const { return flag(control, &Control::held); }

  Vec2 move_axis() const { return move_; }
  Vec2 look_axis() const { return look_; }
  void set_move_axis(Vec2 v) { move_ = v; }
  void set_look_axis(Vec2 v) { look_ = v; }
  // A turn of the view in degrees (x right, y up), as a mouse or a finger drags it: added up
  // between frames and reported whole in the next one. Carried in degrees, not as a rate of
  // the look axis, so the hero's own turn speeds do not change how far a drag turns.
  void add_look_turn(Vec2 degrees) { pending_turn_ += degrees; }
  Vec2 look_turn() const { return turn_; }
  // The shape of the screen the game is drawn on (width / height), set by the front door that
  // draws it, for HUD elements that point at things in the world. Without a screen: 16:9.
  float view_aspect() const { return view_aspect_; }
  void set_view_aspect(float a) {
    if (a > 0.f && a < 1e4f) view_aspect_ = a;
  }

  void release_all() {
    for (auto& [name, c] : controls_) {
      if (c.held_next) {
        c.pending_up = true;
        c.held_next = false;
      }
    }
    move_ = look_ = pending_turn_ = Vec2{0.f};
  }

 private:
  struct Control {
    bool down = false, up = false, held = false;
    bool pending_down = false, pending_up = false, held_next = false;
  };
  struct Hash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  Control& get(std::string_view name) {
    auto it = controls_.find(name);
    if (it == controls_.end()) it = controls_.emplace(std::string(name), Control{}).first;
    return it->second;
  }
  bool flag(std::string_view name, bool Control::*f) const {
    auto it = controls_.find(name);
    return it != controls_.end() && it->second.*f;
  }
  std::unordered_map<std::string, Control, Hash, std::equal_to<>> controls_;
  Vec2 move_{0.f};
  Vec2 look_{0.f};
  Vec2 turn_{0.f};
  Vec2 pending_turn_{0.f};
  float view_aspect_ = 16.f / 9.f;
};

}  // namespace lw
