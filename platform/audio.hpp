#pragma once
// Audio model: sources on scene objects (volume 0..1, clip by name, loop, one-shots that
// overlap) and the master listener volume. No device here: sources append events that a
// device (OpenAL in the app, a recorder in tests and the driver) drains each frame.

#include <string>
#include <vector>

#include "platform/component.hpp"

namespace lw {

struct AudioEvent {
  enum class Kind { play, stop, one_shot };
  Kind kind;
  detail::HandleId source;
  std::string clip;
  float volume;  // the source's volume when the event was raised
  bool loop;
};

struct AudioModel {
  float listener_volume = 1.f;
  std::vector<AudioEvent> events;  // since the device last drained them
};

class AudioSource : public Component {
  LW_COMPONENT(AudioSource)
 public:
  std::string clip;
  bool loop = false;
  bool play_on_start = false;

  float volume() const { return volume_; }
  // Clamped to 0..1; NaN (from a damaged store, say) reads as silence.
  void set_volume(float v) { volume_ = v >= 0.f ? (v <= 1.f ? v : 1.f) : 0.f; }
  bool playing() const { return playing_; }
  void play();
  void stop();
  void play_one_shot(const std::string& one_shot_clip);

  void on_enable() override;
  void on_disable() override;

 private:
  void raise(AudioEvent::Kind kind, const std::string& c);
  float volume_ = 1.f;
  bool playing_ = false;
};

}  // namespace lw
