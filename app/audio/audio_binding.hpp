#pragma once
// Plays the audio model through the sound device: after each step it reads the runtime's new
// audio events (play, stop, one-shot per source; it never clears them), keeps every playing source's gain at its source's volume
// and the listener gain at the master volume. A source that is gone falls silent.

#include <cstdint>
#include <vector>

#include "app/audio/sound_device.hpp"
#include "platform/audio.hpp"
#include "platform/handle.hpp"

namespace lw {

class Runtime;

class AudioBinding {
 public:
  explicit AudioBinding(SoundDevice& device) : device_(device) {}
  void update(Runtime& runtime);

 private:
  SoundDevice& device_;
  AudioCursor cursor_;
  bool joined_ = false;
  std::vector<detail::HandleId> playing_;
};

}  // namespace lw
