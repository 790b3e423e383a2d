#pragma once
// Animation model: a controller with boolean parameters by name and a current state that can
// be started by name at once, without blending. The renderer poses a model from both.

#include <string>
#include <string_view>
#include <vector>

#include "platform/component.hpp"

namespace lw {

class Animator : public Component {
  LW_COMPONENT(Animator)
 public:
  std::string state = "idle";
  std::vector<std::string> bool_names;  // parameters the controller declares
  std::vector<bool> bool_values;

  // Unknown names are added: a controller answers every name it is given.
  void set_bool(std::string_view name, bool value);
  bool get_bool(std::string_view name) const;
  // Starts `state_name` at once; its time restarts at 0.
  void play(std::string_view state_name) {
    state = state_name;
    state_time = 0.f;
  }
  float state_time = 0.f;  // seconds of game time in the current state

  void on_update() override;
};

}  // namespace lw
