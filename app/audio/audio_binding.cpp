#include "app/audio/audio_binding.hpp"

#include <algorithm>

#include "platform/audio.hpp"
#include "platform/runtime.hpp"

namespace lw {
namespace {

std::uint64_t device_id(detail::HandleId id) {
  return (static_cast<std::uint64_t>(id.slot) << 32) | id.generation;
}

}  // namespace

void AudioBinding::update(Runtime& runtime) {
  AudioModel& model = runtime.audio();
  for (const AudioEvent& e : model.events) {
    const std::uint64_t id = device_id(e.source);
    switch (e.kind) {
      case AudioEvent::Kind::play:
        device_.play(id, e.clip, e.loop, e.volume);
        if (std::find(playing_.begin(), playing_.end(), e.source) == playing_.end()) {
          playing_.push_back(e.source);
        }
        break;
      case AudioEvent::Kind::stop:
        device_.stop(id);
        playing_.erase(std::remove(playing_.begin(), playing_.end(), e.source), playing_.end());
        break;
      case AudioEvent::Kind::one_shot:
        device_.one_shot(e.clip, e.volume);
        break;
    }
  }
  // Drained even without a device, or the list would grow for the whole session.
  model.events.clear();

  for (auto it = playing_.begin(); it != playing_.end();) {
    const Ref<AudioSource> src = Ref<AudioSource>::from_id(*it);
    if (AudioSource* s = src.get()) {
      device_.set_gain(device_id(*it), s->volume());
      ++it;
    } else {
      device_.stop(device_id(*it));
      it = playing_.erase(it);
    }
  }
  device_.set_listener_gain(model.listener_volume);
}

}  // namespace lw
