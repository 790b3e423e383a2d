#pragma once
// LookSettings: the player's look sensitivity and invert-Y. Keeps them in the preferences store
// under keys of our own, shows them on a settings panel (a slider and a toggle button's label)
// and hands them to the hero's controller, which applies them to every look input alike:
// mouse, finger, stick. On a menu there is no hero; the store and the panel still agree.

#include "content/hero_controller.hpp"
#include "platform/runtime.hpp"
#include "platform/ui.hpp"

namespace lw {

class LookSettings : public Component {
  LW_COMPONENT(LookSettings)
 public:
  static constexpr float kMinSensitivity = 0.25f, kMaxSensitivity = 3.f, kDefaultSensitivity = 1.f;

  Ref<HeroController> hero;       // optional
  Ref<Slider> sensitivity_slider; // optional: shows and sets the sensitivity
  Ref<Text> invert_label;         // optional: says whether up and down are swapped

  void on_start() override;
  // Slider change: stores the slider's value and applies it.
  void SetSensitivity();
  // Button: swaps up and down looking, stores it and applies it.
  void ToggleInvertY();

  // What the store holds, made sane: a missing, non-finite or out-of-range sensitivity reads
  // as the default or the nearest limit.
  float stored_sensitivity();
  bool stored_invert();

  static void describe(TypeBuilder<LookSettings>& t);

 private:
  void show_and_apply(float sensitivity, bool invert);
};

}  // namespace lw
