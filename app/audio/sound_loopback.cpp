// Rendering the mix into memory through OpenAL Soft's ALC_SOFT_loopback, for tests that check
// what would reach the speakers. Builds where <AL/alext.h> exists; sound_loopback_none.cpp
// stands in where the OpenAL has no such extension (the browser's).
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <string>

#include "app/audio/sound_device.hpp"

namespace lw {
namespace {

ALCdevice* as_device(void* p) { return static_cast<ALCdevice*>(p); }

}  // namespace

bool SoundDevice::open_loopback(int sample_rate) {
  close();
  if (sample_rate <= 0) {
    report("sound: loopback sample rate must be positive, got " + std::to_string(sample_rate));
    return false;
  }
  if (!alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback")) {
    report("sound: this OpenAL has no ALC_SOFT_loopback; cannot render to memory");
    return false;
  }
  auto open_fn = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(
      alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
  auto supported_fn = reinterpret_cast<LPALCISRENDERFORMATSUPPORTEDSOFT>(
      alcGetProcAddress(nullptr, "alcIsRenderFormatSupportedSOFT"));
  render_fn_ = reinterpret_cast<void*>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
  if (!open_fn || !supported_fn || !render_fn_) {
    report("sound: ALC_SOFT_loopback is advertised but its functions are missing");
    return false;
  }
  device_ = open_fn(nullptr);
  if (!device_) {
    report("sound: the loopback device did not open");
    return false;
  }
  if (!supported_fn(as_device(device_), sample_rate, ALC_STEREO_SOFT, ALC_FLOAT_SOFT)) {
    report("sound: loopback cannot render stereo float at " + std::to_string(sample_rate) + " Hz");
    alcCloseDevice(as_device(device_));
    device_ = nullptr;
    return false;
  }
  const ALCint attrs[] = {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT,
                          ALC_FORMAT_TYPE_SOFT,     ALC_FLOAT_SOFT,
                          ALC_FREQUENCY,            sample_rate,
                          ALC_HRTF_SOFT,            ALC_FALSE,
                          // The limiter would bend loud mixes and hide gain errors in tests.
                          ALC_OUTPUT_LIMITER_SOFT,  ALC_FALSE,
                          0};
  context_ = alcCreateContext(as_device(device_), attrs);
  loopback_ = true;
  return finish_open("the loopback device");
}

bool SoundDevice::render(std::span<float> out) {
  if (!loopback_ || !render_fn_ || out.size() % 2 != 0) return false;
  auto fn = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(render_fn_);
  fn(as_device(device_), out.data(), static_cast<ALCsizei>(out.size() / 2));
  return true;
}

}  // namespace lw
