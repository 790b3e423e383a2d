#pragma once
// SoundCue: plays a one-shot clip through the mission's SoundManagerGamePlay when its object is
// shown, or when the object itself is hidden (a ring passed). Optionally stops another source
// at the same moment. Cosmetic: before the sound player's first frame, or in a scene without
// one, a cue stays silent instead of logging a fault.

#include <string>

#include "platform/audio.hpp"
#include "platform/runtime.hpp"

namespace lw {

class SoundCue : public Component {
  LW_COMPONENT(SoundCue)
 public:
  std::string clip;         // empty: no one-shot
  std::string on = "show";  // "show" or "hide"
  Ref<AudioSource> stop;    // optional: stopped when the cue fires

  void on_enable() override;
  void on_disable() override;
  // Fires the cue at once (also a handler, for buttons).
  void Play();

  static void describe(TypeBuilder<SoundCue>& t);
};

}  // namespace lw
