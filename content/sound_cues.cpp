#include "content/sound_cues.hpp"

#include "audio/volume_settings.hpp"

namespace lw {

void SoundCue::on_enable() {
  if (on == "show") Play();
}

void SoundCue::on_disable() {
  // Only the object's own flag counts: hiding an ancestor (a level switched off) or unloading
  // the scene clears no ring of its own, and must stay silent.
  if (on == "hide" && !object().active_self()) Play();
}

void SoundCue::Play() {
  if (stop.valid()) stop->stop();
  if (clip.empty()) return;
  if (SoundManagerGamePlay* player = SoundManagerGamePlay::instance.get()) player->PlaySound(clip);
}

void SoundCue::describe(TypeBuilder<SoundCue>& t) {
  t.field("clip", &SoundCue::clip).field("on", &SoundCue::on).field("stop", &SoundCue::stop);
  t.handler("Play", &SoundCue::Play);
}

}  // namespace lw
