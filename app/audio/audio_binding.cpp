/*
 * Brings the sound device into step with the runtime's audio model on each update. The first call
 * picks up sources that already play, then new events start and stop sounds, and a last pass over
 * playing_ refreshes gains. playing_ links the steps: it holds the ids that the last pass still
 * has to follow.
 */
#include "app/audio/audio_binding.hpp"

#include <algorithm>

#include "platform/audio.hpp"
#include "platform/runtime.hpp"

namespace lw {
void AudioBinding::update(Runtime& runtime) {
  AudioModel& model = runtime.audio();
  if (!joined_) {
    // Joining a running game (after a headless autoplay, say): the sources already playing
    // were started by events cleared long ago.
    joined_ = true;
    if (Scene* scene = runtime.scene()) {
      scene->for_each_object([&](SceneObject& o) {
        for (const auto& c : o.components()) {
          const auto* s = dynamic_cast<const AudioSource*>(c.get());
          if (!s || !s->playing()) continue;  // a play still queued replays it once: harmless
          device_.play(s->handle_id().to_u64(), s->clip, s->loop, s->volume());
          playing_.push_back(s->handle_id());
        }
      });
    }
  }
  for (const AudioEvent& e : cursor_.take(model)) {
    const std::uint64_t id = e.source.to_u64();
    switch (e.kind) {
      case AudioEvent::Kind::play:
        device_.play(id, e.clip, e.loop, e.volume);
        // A source played again while listed keeps its single entry.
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

  // Runs after the events, so a source's current volume overrides the one its play event carried.
  // erase() returns the next iterator, so only the live branch advances.
  for (auto it = playing_.begin(); it != playing_.end();) {
    const Ref<AudioSource> src = Ref<AudioSource>::from_id(*it);
    if (AudioSource* s = src.get()) {
      device_.set_gain(it->to_u64(), s->volume());
      ++it;
    } else {
      device_.stop(it->to_u64());
      it = playing_.erase(it);
    }
  }
  device_.set_listener_gain(model.listener_volume);
}

}  // namespace lw
