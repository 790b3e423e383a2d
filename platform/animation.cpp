/*
 * Boolean parameters sit in two parallel vectors searched linearly by name, and the state's clock
 * advances by each frame's game time.
 */
#include "platform/animation.hpp"

#include "platform/runtime.hpp"

namespace lw {

void Animator::set_bool(std::string_view name, bool value) {
  for (size_t i = 0; i < bool_names.size(); ++i) {
    if (bool_names[i] == name) {
      // Registration exposes the names alone, so values can be fewer; the missing ones become
      // false first.
      if (i >= bool_values.size()) bool_values.resize(bool_names.size(), false);
      bool_values[i] = value;
      return;
    }
  }
  bool_names.emplace_back(name);
  bool_values.resize(bool_names.size(), false);
  bool_values.back() = value;
}

bool Animator::get_bool(std::string_view name) const {
  for (size_t i = 0; i < bool_names.size() && i < bool_values.size(); ++i) {
    if (bool_names[i] == name) return bool_values[i];
  }
  return false;
}

void Animator::on_update() { state_time += runtime().delta_time(); }

}  // namespace lw
