/*
 * Turns calls on a source into events on the runtime's audio queue, each carrying the source's
 * volume and loop flag at that moment.
 */
#include "platform/audio.hpp"

#include "platform/runtime.hpp"

namespace lw {

void AudioSource::raise(AudioEvent::Kind kind, const std::string& c) {
  runtime().audio().raise(AudioEvent{kind, handle_id(), c, volume_, loop});
}

void AudioSource::play() {
  playing_ = true;
  raise(AudioEvent::Kind::play, clip);
}

void AudioSource::stop() {
  if (!playing_) return;
  playing_ = false;
  raise(AudioEvent::Kind::stop, clip);
}

// Leaves playing_ untouched, so a later stop() raises nothing for it.
void AudioSource::play_one_shot(const std::string& one_shot_clip) { raise(AudioEvent::Kind::one_shot, one_shot_clip); }

void AudioSource::on_enable() {
  if (play_on_start && !clip.empty()) play();
}

void AudioSource::on_disable() { stop(); }

}  // namespace lw
