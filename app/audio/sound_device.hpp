#pragma once
// The sound card end of the audio model: OpenAL Soft playing the synthesised clips, on caller-
// numbered sources plus a pool for overlapping one-shots. When no device opens, every call is a
// silent no-op and the failure is logged once, so the game runs on without sound.
// Hazard: OpenAL has one current context per process; open one SoundDevice at a time.

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/audio/synth.hpp"

namespace lw {

class SoundDevice {
 public:
  using LogFn = std::function<void(std::string_view)>;

  // log receives one line per problem; by default lines go to stderr.
  explicit SoundDevice(LogFn log = {});
  ~SoundDevice();
  SoundDevice(const SoundDevice&) = delete;
  SoundDevice& operator=(const SoundDevice&) = delete;

  // The named output device, or the default one. False when none opens: the caller runs
  // silent, and the first such failure is logged.
  bool open(const char* device_name = nullptr);
  // A device that renders its mix into memory through render() instead of a sound card
  // (ALC_SOFT_loopback), stereo float at sample_rate. False when the extension is missing.
  bool open_loopback(int sample_rate);
  bool is_open() const { return device_ != nullptr; }
  bool is_loopback() const { return loopback_; }
  void close();

  // Uploads clips, replacing any loaded before. Call after open; a no-op when closed.
  void load_clips(std::span<const Clip> clips);

  // Master volume: scales everything. Negative and non-finite values count as 0.
  void set_listener_gain(float gain);

  // Source id is the caller's own number. Playing on a busy id replaces what it played.
  void play(std::uint64_t id, std::string_view clip, bool loop, float gain);
  void stop(std::uint64_t id);
  void set_gain(std::uint64_t id, float gain);
  bool is_playing(std::uint64_t id) const;

  // Fire and forget; several overlap. When all pool voices are busy the oldest is cut.
  void one_shot(std::string_view clip, float gain);
  // One-shots that started on a voice since the device opened (tests: did the sound arrive).
  std::size_t one_shots_started() const { return one_shots_started_; }

  // Loopback only: mixes frames of interleaved stereo into out (size = 2 * frames).
  bool render(std::span<float> out);

 private:
  struct Source {
    std::uint64_t id;
    unsigned al_source;
  };
  struct Buffer {
    std::string name;
    unsigned al_buffer;
  };

  bool finish_open(const char* what);
  unsigned buffer_for(std::string_view clip);
  unsigned source_for(std::uint64_t id);
  void report(std::string_view line);
  void delete_sources_and_buffers();

  LogFn log_;
  void* device_ = nullptr;   // ALCdevice*
  void* context_ = nullptr;  // ALCcontext*
  bool loopback_ = false;
  bool said_silent_ = false;
  void* render_fn_ = nullptr;
  std::vector<Source> sources_;
  std::vector<unsigned> pool_;
  std::size_t pool_next_ = 0;
  std::size_t one_shots_started_ = 0;
  std::vector<Buffer> buffers_;
  std::vector<std::string> unknown_reported_;
};

}  // namespace lw
