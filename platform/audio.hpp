#pragma once
// Audio model: sources on scene objects (volume 0..1, clip by name, loop, one-shots that
// overlap) and the master listener volume. No device here: sources append events that readers
// (OpenAL in the app, the driver's recorder, tests) copy out; only the Runtime's step clears them.

#include <algorithm>
#include <cstdint>
#include <span>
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
  uint64_t seq = 0;  // raise order since the start, for readers' cursors
};

// One queue, any number of readers. Runtime::step clears, as its first act, the events raised
// before the previous step ended; so after a step the queue holds everything raised since the
// step before it: between frames (a player's tap) and during the frame. A reader never clears:
// it keeps an AudioCursor and reads after each step (or more often; it sees each event once).
struct AudioModel {
  float listener_volume = 1.f;
  std::vector<AudioEvent> events;
  uint64_t next_seq = 0;
  uint64_t clear_below = 0;  // the next step clears events older than this

  void raise(AudioEvent e) {
    e.seq = next_seq++;
    events.push_back(std::move(e));
  }
  // The step's clearing point; only Runtime calls these.
  void begin_frame() {
    std::erase_if(events, [&](const AudioEvent& e) { return e.seq < clear_below; });
  }
  void end_frame() { clear_below = next_seq; }
};

// A reader's place in the audio queue: take() returns the events it has not seen yet. An event
// cleared before it was read (the reader skipped a whole step) is lost for that reader.
class AudioCursor {
 public:
  std::span<const AudioEvent> take(const AudioModel& m) {
    size_t from = m.events.size();
    while (from > 0 && m.events[from - 1].seq >= next_) --from;
    next_ = m.next_seq;
    return std::span<const AudioEvent>(m.events).subspan(from);
  }

 private:
  uint64_t next_ = 0;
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
