#pragma once
// Input model: named on-screen controls and the hero controller's axes. The app or the driver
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

  void release_all() {
    for (auto& [name, c] : controls_) {
      if (c.held_next) {
        c.pending_up = true;
        c.held_next = false;
      }
    }
    move_ = look_ = Vec2{0.f};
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
};

}  // namespace lw
