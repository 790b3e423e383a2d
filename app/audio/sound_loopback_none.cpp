// Where the OpenAL has no loopback extension (the browser's), nothing renders into memory.
#include "app/audio/sound_device.hpp"

namespace lw {

bool SoundDevice::open_loopback(int) {
  close();
  report("sound: this OpenAL has no ALC_SOFT_loopback; cannot render to memory");
  return false;
}

bool SoundDevice::render(std::span<float>) { return false; }

}  // namespace lw
