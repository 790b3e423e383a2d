/*
 * Plays named clips through OpenAL. Opening a device leads to finish_open(), which makes the
 * context current and fills the one-shot pool; load_clips() then turns samples into named buffers.
 * A play looks up its buffer by clip name and its source by the caller's id, while one-shots
 * borrow a pool voice instead. The AL calls act on the current context, so teardown deletes
 * sources and buffers before letting go of it.
 */
#include "app/audio/sound_device.hpp"

#include <AL/al.h>
#include <AL/alc.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#if defined(__unix__) && !defined(__EMSCRIPTEN__)
#include <fcntl.h>
#include <unistd.h>
#define LW_QUIET_STDERR 1
#endif

namespace lw {
namespace {

// Upper limit on overlapping one-shots: with 12 still playing, the 13th takes over a busy voice.
constexpr std::size_t one_shot_voices = 12;

ALCdevice* as_device(void* p) { return static_cast<ALCdevice*>(p); }

// The finite test has to come first: std::max(NaN, 0.0f) would return the NaN.
float sane_gain(float g) { return std::isfinite(g) ? std::max(g, 0.0f) : 0.0f; }

void setup_flat_source(ALuint s) {
  // Sounds are not placed in space: no distance fall-off, no panning.
  alSourcei(s, AL_SOURCE_RELATIVE, AL_TRUE);
  // The position is relative to the listener, so the origin puts the sound exactly where the
  // listener is.
  alSource3f(s, AL_POSITION, 0.0f, 0.0f, 0.0f);
  alSourcef(s, AL_ROLLOFF_FACTOR, 0.0f);
}

// While it lives, what the process writes to standard error goes nowhere. Opening a device on
// a machine with no sound card makes the sound libraries print a page of their own errors; the
// game says it once, in its own words, and nothing else runs while the device opens.
class QuietStderr {
 public:
  QuietStderr() {
#ifdef LW_QUIET_STDERR
    // Text buffered before the switch still belongs on the real standard error, so it is flushed
    // out first.
    std::fflush(stderr);
    saved_ = dup(STDERR_FILENO);
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    // Redirects only when the original was saved; without that copy the destructor could not
    // restore it.
    if (saved_ >= 0 && null >= 0) dup2(null, STDERR_FILENO);
    if (null >= 0) ::close(null);
#endif
  }
  ~QuietStderr() {
#ifdef LW_QUIET_STDERR
    // Flushes while the redirect still holds, so text buffered in the meantime does not surface
    // after the restore.
    std::fflush(stderr);
    if (saved_ >= 0) {
      dup2(saved_, STDERR_FILENO);
      ::close(saved_);
    }
#endif
  }
  // A copy would restore and close the same saved descriptor a second time.
  QuietStderr(const QuietStderr&) = delete;
  QuietStderr& operator=(const QuietStderr&) = delete;

 private:
#ifdef LW_QUIET_STDERR
  int saved_ = -1;
#endif
};

}  // namespace

SoundDevice::SoundDevice(LogFn log) : log_(std::move(log)) {}

SoundDevice::~SoundDevice() { close(); }

void SoundDevice::report(std::string_view line) {
  if (log_) {
    log_(line);
  } else {
    // A string_view need not end in a null, so the length goes in as the precision.
    std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
  }
}

bool SoundDevice::open(const char* device_name) {
  // Reopening drops the old context with its buffers, so clips have to be loaded again afterwards.
  close();
  {
    // The inner scope ends the silence before report() runs; otherwise the default log line would
    // vanish too.
    const QuietStderr quiet;
    device_ = alcOpenDevice(device_name);
  }
  if (!device_) {
    // close() leaves this flag alone, so repeated attempts on one object log the failure once.
    if (!said_silent_) {
      report("sound: no audio device could be opened; running silent");
      said_silent_ = true;
    }
    return false;
  }
  return finish_open("the audio device");
}

// Shared last stage of both ways to open; device_ must already be set. Each failure goes through
// close(), which leaves is_open() false.
bool SoundDevice::finish_open(const char* what) {
  // The loopback path arrives with a context made from its own attributes, which is kept.
  if (!context_) context_ = alcCreateContext(as_device(device_), nullptr);
  if (!context_ || !alcMakeContextCurrent(static_cast<ALCcontext*>(context_))) {
    report(std::string("sound: ") + what + " opened but no context could be made; running silent");
    close();
    return false;
  }
  alDistanceModel(AL_NONE);
  alListenerf(AL_GAIN, 1.0f);
  pool_.resize(one_shot_voices, 0);
  alGenSources(static_cast<ALsizei>(pool_.size()), pool_.data());
  if (alGetError() != AL_NO_ERROR) {
    report(std::string("sound: ") + what + " cannot make sources; running silent");
    // No sources were generated, so the pool is emptied before close() could try to delete its
    // entries.
    pool_.clear();
    close();
    return false;
  }
  for (ALuint s : pool_) setup_flat_source(s);
  return true;
}

// Needs the context still current. Sources go before buffers because OpenAL refuses to delete a
// buffer that a source still holds.
void SoundDevice::delete_sources_and_buffers() {
  for (const Source& s : sources_) alDeleteSources(1, &s.al_source);
  sources_.clear();
  if (!pool_.empty()) alDeleteSources(static_cast<ALsizei>(pool_.size()), pool_.data());
  pool_.clear();
  pool_next_ = 0;
  for (const Buffer& b : buffers_) alDeleteBuffers(1, &b.al_buffer);
  buffers_.clear();
}

// Works inwards out: AL objects, context, then device, since a device with a live context cannot
// be closed. The null checks make a second call harmless.
void SoundDevice::close() {
  if (context_) {
    delete_sources_and_buffers();
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(static_cast<ALCcontext*>(context_));
    context_ = nullptr;
  }
  if (device_) {
    alcCloseDevice(as_device(device_));
    device_ = nullptr;
  }
  loopback_ = false;
  render_fn_ = nullptr;
}

void SoundDevice::load_clips(std::span<const Clip> clips) {
  if (!is_open()) return;
  // Sources hold buffers; stop and detach them first or the buffers cannot be deleted.
  for (const Source& s : sources_) {
    alSourceStop(s.al_source);
    alSourcei(s.al_source, AL_BUFFER, 0);
  }
  for (ALuint s : pool_) {
    alSourceStop(s);
    alSourcei(s, AL_BUFFER, 0);
  }
  // The sources keep their ids, but whatever was playing stays silent until it is played again.
  for (const Buffer& b : buffers_) alDeleteBuffers(1, &b.al_buffer);
  buffers_.clear();

  std::vector<std::int16_t> pcm;
  for (const Clip& c : clips) {
    if (c.samples.empty() || c.sample_rate <= 0) {
      report("sound: clip '" + c.name + "' is empty; it will not play");
      continue;
    }
    // 16-bit rather than float: every OpenAL, the browser's included, takes it.
    pcm.resize(c.samples.size());
    // Clamping before scaling keeps the cast in range: 1.0 becomes 32767, -1.0 becomes -32767, and
    // 3.0 is treated as 1.0.
    std::transform(c.samples.begin(), c.samples.end(), pcm.begin(), [](float s) {
      return static_cast<std::int16_t>(std::lround(std::clamp(s, -1.0f, 1.0f) * 32767.0f));
    });
    ALuint buf = 0;
    alGenBuffers(1, &buf);
    // The size is in bytes, so 22050 samples pass 44100. OpenAL copies the data, which lets pcm be
    // reused for the next clip.
    alBufferData(buf, AL_FORMAT_MONO16, pcm.data(),
                 static_cast<ALsizei>(pcm.size() * sizeof(std::int16_t)), c.sample_rate);
    // Reading the error also clears it, so one rejected clip does not make the next look rejected.
    if (alGetError() != AL_NO_ERROR) {
      alDeleteBuffers(1, &buf);
      report("sound: clip '" + c.name + "' could not be uploaded");
      continue;
    }
    buffers_.push_back({c.name, buf});
  }
}

// Returns 0 for an unknown name, which OpenAL never gives to a real buffer. Each unknown name is
// logged once, so a repeated request does not flood the log.
unsigned SoundDevice::buffer_for(std::string_view clip) {
  for (const Buffer& b : buffers_) {
    if (b.name == clip) return b.al_buffer;
  }
  if (std::find(unknown_reported_.begin(), unknown_reported_.end(), clip) ==
      unknown_reported_.end()) {
    unknown_reported_.emplace_back(clip);
    report("sound: no clip named '" + std::string(clip) + "'; load it with load_clips first");
  }
  return 0;
}

// Creates the source on an id's first play and keeps it until close(); stop() merely silences it,
// and a later play reuses it. Returns 0 when none can be made.
unsigned SoundDevice::source_for(std::uint64_t id) {
  for (const Source& s : sources_) {
    if (s.id == id) return s.al_source;
  }
  ALuint src = 0;
  alGenSources(1, &src);
  if (alGetError() != AL_NO_ERROR) {
    report("sound: out of sources; source " + std::to_string(id) + " stays silent");
    return 0;
  }
  setup_flat_source(src);
  sources_.push_back({id, src});
  return src;
}

void SoundDevice::set_listener_gain(float gain) {
  if (is_open()) alListenerf(AL_GAIN, sane_gain(gain));
}

void SoundDevice::play(std::uint64_t id, std::string_view clip, bool loop, float gain) {
  if (!is_open()) return;
  // The clip is looked up first, so an unknown name leaves the id's current sound running and
  // creates no source.
  const ALuint buf = buffer_for(clip);
  if (!buf) return;
  const ALuint src = source_for(id);
  if (!src) return;
  // OpenAL rejects a new buffer on a source that is playing, so the stop must come before the
  // attach.
  alSourceStop(src);
  alSourcei(src, AL_BUFFER, static_cast<ALint>(buf));
  alSourcei(src, AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
  alSourcef(src, AL_GAIN, sane_gain(gain));
  alSourcePlay(src);
}

void SoundDevice::stop(std::uint64_t id) {
  if (!is_open()) return;
  for (const Source& s : sources_) {
    if (s.id == id) alSourceStop(s.al_source);
  }
}

void SoundDevice::set_gain(std::uint64_t id, float gain) {
  if (!is_open()) return;
  for (const Source& s : sources_) {
    if (s.id == id) alSourcef(s.al_source, AL_GAIN, sane_gain(gain));
  }
}

bool SoundDevice::is_playing(std::uint64_t id) const {
  if (!is_open()) return false;
  for (const Source& s : sources_) {
    if (s.id != id) continue;
    // Starts as stopped, so a query that writes nothing reads as not playing.
    ALint state = AL_STOPPED;
    alGetSourcei(s.al_source, AL_SOURCE_STATE, &state);
    return state == AL_PLAYING;
  }
  return false;
}

void SoundDevice::one_shot(std::string_view clip, float gain) {
  if (!is_open() || pool_.empty()) return;
  const ALuint buf = buffer_for(clip);
  if (!buf) return;
  // A free voice if there is one; otherwise the next in turn, which is the one started longest ago.
  ALuint chosen = 0;
  // Searches from pool_next_ and wraps round. With pool_next_ at 11 and voice 11 busy, k = 1 tries
  // voice 0; if that is free it is chosen and pool_next_ becomes 1.
  for (std::size_t k = 0; k < pool_.size() && !chosen; ++k) {
    const std::size_t at = (pool_next_ + k) % pool_.size();
    ALint state = AL_STOPPED;
    alGetSourcei(pool_[at], AL_SOURCE_STATE, &state);
    if (state != AL_PLAYING) {
      chosen = pool_[at];
      pool_next_ = (at + 1) % pool_.size();
    }
  }
  if (!chosen) {
    chosen = pool_[pool_next_];
    pool_next_ = (pool_next_ + 1) % pool_.size();
  }
  alSourceStop(chosen);
  alSourcei(chosen, AL_BUFFER, static_cast<ALint>(buf));
  alSourcei(chosen, AL_LOOPING, AL_FALSE);
  alSourcef(chosen, AL_GAIN, sane_gain(gain));
  alSourcePlay(chosen);
  ++one_shots_started_;
}

}  // namespace lw
