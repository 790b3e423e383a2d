/*
 * Treats the preferences store as the one source of truth for both look settings. At start the
 * stored pair is read and pushed out; a change from the panel is stored first, then pushed out
 * together with the other setting as stored. Both paths end in the same function, so slider, label
 * and hero get the same values.
 */
#include "content/look_settings.hpp"

#include <algorithm>
#include <cmath>

#include "progress/keys.hpp"

namespace lw {
namespace {
// Nothing a file or an old version stored can stop the view turning: a zero, negative or
// broken value reads as the default, a huge one as the fastest.
float sane_sensitivity(float v) {
  // Written as a negated comparison because NaN fails every comparison. So 0, -2 and NaN give 1,
  // while 0.1 is raised to 0.25 and infinity comes down to 3.
  if (!(v > 0.f) || std::isnan(v)) return LookSettings::kDefaultSensitivity;
  return std::clamp(v, LookSettings::kMinSensitivity, LookSettings::kMaxSensitivity);
}
}  // namespace

float LookSettings::stored_sensitivity() {
  PrefsStore& prefs = runtime().prefs();
  if (!prefs.has_key(progress::kLookSensitivity)) return kDefaultSensitivity;
  return sane_sensitivity(prefs.get_float(progress::kLookSensitivity));
}

bool LookSettings::stored_invert() { return runtime().prefs().get_int(progress::kInvertLookY) != 0; }

void LookSettings::on_start() { show_and_apply(stored_sensitivity(), stored_invert()); }

void LookSettings::SetSensitivity() {
  const float sensitivity = sane_sensitivity(sensitivity_slider->value());
  runtime().prefs().set_float(progress::kLookSensitivity, sensitivity);
  show_and_apply(sensitivity, stored_invert());
}

void LookSettings::ToggleInvertY() {
  // Flips what is stored, not what the hero holds, so the button also works where there is no
  // hero.
  const bool invert = !stored_invert();
  runtime().prefs().set_int(progress::kInvertLookY, invert ? 1 : 0);
  show_and_apply(stored_sensitivity(), invert);
}

void LookSettings::show_and_apply(float sensitivity, bool invert) {
  // Set silently so that showing a value does not count as the player moving the slider.
  if (sensitivity_slider.valid()) sensitivity_slider->set_value_silently(sensitivity);
  if (invert_label.valid()) invert_label->text = invert ? u"Invert Y: On" : u"Invert Y: Off";
  if (hero.valid()) {
    hero->look_sensitivity = sensitivity;
    hero->invert_look_y = invert;
  }
}

void LookSettings::describe(TypeBuilder<LookSettings>& t) {
  using C = LookSettings;
  t.field("hero", &C::hero).field("sensitivity_slider", &C::sensitivity_slider).field("invert_label", &C::invert_label);
  t.handler("SetSensitivity", &C::SetSensitivity).handler("ToggleInvertY", &C::ToggleInvertY);
}

}  // namespace lw
