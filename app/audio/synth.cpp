/*
 * Builds the game's sounds as sample arrays by arithmetic alone. Each synthesize function clamps
 * the rate, gets a zeroed clip from make_clip(), adds notes, drums or its own waveform into it,
 * and ends with normalise(), so amplitudes before that step matter only relative to each other.
 * Pitch is mostly tracked as a phase counted in cycles and summed sample by sample. Noise
 * generators are local to a clip, so no clip depends on which others were made before it.
 */
#include "app/audio/synth.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

namespace lw {
namespace {

// Radians per cycle; phases here are kept in cycles and multiplied by this at the sine.
constexpr float tau = 2.0f * std::numbers::pi_v<float>;

// Note 69 is 440 Hz and each 12 notes double the frequency: 81 gives 880 Hz, 60 about 261.6 Hz.
float midi_hz(int note) { return 440.0f * std::pow(2.0f, static_cast<float>(note - 69) / 12.0f); }

// Deterministic white noise, so every start-up makes the same clips.
struct Noise {
  std::uint32_t state = 0x1234567u;
  float next() {
    // Relies on unsigned 32-bit wrap-around, which the language defines.
    state = state * 1664525u + 1013904223u;
    // Drops the low 8 bits, the least random of such a generator. The remaining 24 fit a float
    // exactly; dividing by 2^23 gives 0 to just under 2, hence a result from -1 up to just under
    // 1.
    return static_cast<float>(state >> 8) / static_cast<float>(1u << 23) - 1.0f;
  }
};

enum class Voice { pluck, bass, brass, bell, soft };

// Takes the phase separately from t because vibrato makes the frequency vary; t only drives the
// fading of overtones. Results may pass 1, since the brass partials alone add up to 2.13, and
// normalise() brings the finished clip back into range.
float voice_sample(Voice v, float phase_cycles, float t) {
  const float p = tau * phase_cycles;
  switch (v) {
    case Voice::pluck:  // marimba-like: the overtone dies faster than the fundamental
      return std::sin(p) + 0.35f * std::sin(2.0f * p) * std::exp(-t * 18.0f) +
             0.12f * std::sin(4.0f * p) * std::exp(-t * 30.0f);
    case Voice::bass: {  // rounded triangle
      // The fraction of the cycle shapes the triangle: 0 gives 1, 0.25 gives 0 and 0.5 gives -1.
      const float f = phase_cycles - std::floor(phase_cycles);
      const float tri = 4.0f * std::abs(f - 0.5f) - 1.0f;
      return 0.7f * tri + 0.3f * std::sin(p);
    }
    case Voice::brass:  // the first odd and even harmonics, bright but not harsh
      return std::sin(p) + 0.5f * std::sin(2.0f * p) + 0.33f * std::sin(3.0f * p) +
             0.2f * std::sin(4.0f * p) + 0.1f * std::sin(5.0f * p);
    // The partials at 2.76 and 5.4 are not whole multiples of the fundamental, which gives the
    // metallic colour; the higher one fades twice as fast.
    case Voice::bell:
      return std::sin(p) + 0.45f * std::sin(2.76f * p) * std::exp(-t * 6.0f) +
             0.25f * std::sin(5.4f * p) * std::exp(-t * 12.0f);
    case Voice::soft:
      return std::sin(p) + 0.2f * std::sin(3.0f * p);
  }
  return 0.0f;
}

// Loudness over a note's life. attack is a divisor in add_note(), so it must not be zero.
struct Envelope {
  float attack = 0.005f;
  float decay_rate = 4.0f;  // exponential decay after the attack, per second
  float release = 0.04f;    // fade at the note's end
};

// Adds a note into buf. When wrap is set, samples past the end continue at the start, which is
// what makes a loop seamless: the tail of the last bar rings into the first.
void add_note(std::vector<float>& buf, int rate, float start, float duration, float hz, float amp,
              Voice voice, Envelope env, bool wrap, float vibrato = 0.0f) {
  const auto n = static_cast<std::int64_t>(buf.size());
  const auto first = static_cast<std::int64_t>(start * static_cast<float>(rate));
  const auto count = static_cast<std::int64_t>(duration * static_cast<float>(rate));
  // Summing frequency step by step keeps the wave continuous while vibrato bends it; double keeps
  // rounding from building up over long notes.
  double phase = 0.0;
  for (std::int64_t k = 0; k < count; ++k) {
    std::int64_t at = first + k;
    if (at >= n) {
      if (!wrap) break;
      // In the 4-second menu loop, a 0.9-second note starting at 3.75 s runs 0.65 s past the end,
      // and that part lands on the loop's first 0.65 s.
      at %= n;
    }
    const float t = static_cast<float>(k) / static_cast<float>(rate);
    // Ramp and decay both count from the note's start and multiply: with attack 0.005 and decay 4,
    // the gain at 0.0025 s is 0.5 * exp(-0.01), about 0.495.
    float e = std::min(t / env.attack, 1.0f) * std::exp(-env.decay_rate * t);
    const float left = duration - t;
    // Fades in a straight line to zero at the note's end, so stopping makes no click. With release
    // 0.04, the factor 0.01 s before the end is a quarter.
    if (left < env.release) e *= std::max(left / env.release, 0.0f);
    // vibrato is a fraction of the pitch: 0.004 swings it 0.4% either way, 5.5 times a second,
    // growing to full depth over the first half second.
    const float f = hz * (1.0f + vibrato * std::sin(tau * 5.5f * t) * std::min(t * 2.0f, 1.0f));
    phase += static_cast<double>(f) / rate;
    buf[static_cast<std::size_t>(at)] += amp * e * voice_sample(voice, static_cast<float>(phase), t);
  }
}

// Scales the whole buffer by one factor, which preserves the balance between notes: a loudest
// sample of 1.6 with peak 0.8 halves everything. Quiet clips are raised the same way. A silent or
// empty buffer returns early, as there is nothing to divide by.
void normalise(std::vector<float>& buf, float peak) {
  float m = 0.0f;
  for (float s : buf) m = std::max(m, std::abs(s));
  if (m <= 0.0f) return;
  const float g = peak / m;
  for (float& s : buf) s *= g;
}

Clip make_clip(std::string_view name, int rate, float seconds, bool loop) {
  Clip c;
  c.name = std::string(name);
  c.sample_rate = rate;
  c.loop = loop;
  // Starts from silence because the note and drum helpers add to what is there.
  c.samples.assign(static_cast<std::size_t>(seconds * static_cast<float>(rate)), 0.0f);
  return c;
}

// A kick drum: a sine swept down quickly.
void add_kick(std::vector<float>& buf, int rate, float start, float amp) {
  const auto n = buf.size();
  double phase = 0.0;
  // Stops after a sixth of a second, when the envelope has fallen to about 0.026. Positions wrap
  // with % n, so buf must not be empty.
  for (int k = 0; k < rate / 6; ++k) {
    const std::size_t at = (static_cast<std::size_t>(start * static_cast<float>(rate)) +
                            static_cast<std::size_t>(k)) % n;
    const float t = static_cast<float>(k) / static_cast<float>(rate);
    // Falls from 155 Hz at the start to about 50.5 Hz after 0.1 s, heading for 45.
    const float hz = 45.0f + 110.0f * std::exp(-t * 30.0f);
    phase += hz / static_cast<double>(rate);
    const float e = std::min(t / 0.002f, 1.0f) * std::exp(-t * 22.0f);
    buf[at] += amp * e * std::sin(tau * static_cast<float>(phase));
  }
}

// Takes the generator by reference, so successive hats continue one noise sequence and differ from
// each other. Each lasts 1/25 s and, like the kick, wraps at the buffer's end.
void add_hat(std::vector<float>& buf, int rate, float start, float amp, Noise& noise) {
  const auto n = buf.size();
  float prev = 0.0f;
  for (int k = 0; k < rate / 25; ++k) {
    const std::size_t at = (static_cast<std::size_t>(start * static_cast<float>(rate)) +
                            static_cast<std::size_t>(k)) % n;
    const float t = static_cast<float>(k) / static_cast<float>(rate);
    const float white = noise.next();
    const float high = white - prev;  // crude high-pass keeps it a tick, not a hiss
    prev = white;
    buf[at] += amp * std::exp(-t * 90.0f) * high;
  }
}

// Rates below this cannot hold the clips' highest notes; also keeps a zero or negative rate from
// reaching the sample-count arithmetic.
int usable_rate(int rate) { return std::clamp(rate, 8000, 192000); }

}  // namespace

Clip synthesize_music_menu(int rate) {
  // The clamped rate is also what the clip records: asking for 0 yields a clip marked 8000 Hz.
  rate = usable_rate(rate);
  // Eight beats at 120 bpm: C, G, Am, F, one chord a second, arpeggiated in eighths.
  constexpr float beat = 0.5f;
  Clip c = make_clip(clips::music_menu, rate, 8 * beat, true);
  // One row of MIDI notes per chord. G and F are written as inversions, so the voices move by
  // small steps between bars.
  const int chords[4][3] = {{60, 64, 67}, {59, 62, 67}, {57, 60, 64}, {57, 60, 65}};
  const int roots[4] = {48, 43, 45, 41};
  const int pattern[8] = {0, 1, 2, 1, 0, 2, 1, 2};
  for (int bar = 0; bar < 4; ++bar) {
    const float t0 = static_cast<float>(bar) * 2 * beat;
    for (int i = 0; i < 4; ++i) {
      // The pattern spans two bars, then repeats. Bar 1, i = 1 reads pattern[5] = 2, so chord note
      // 67, raised an octave to 79.
      const int note = chords[bar][pattern[(bar * 4 + i) % 8]] + 12;
      // Notes start 0.25 s apart but last 0.9 s, so each still rings while the next three begin.
      add_note(c.samples, rate, t0 + static_cast<float>(i) * beat / 2, 0.9f, midi_hz(note), 0.22f,
               Voice::pluck, {0.004f, 4.5f, 0.1f}, true);
    }
    add_note(c.samples, rate, t0, 2 * beat * 0.95f, midi_hz(roots[bar]), 0.35f, Voice::bass,
             {0.01f, 1.2f, 0.12f}, true);
    // A quiet sustained chord under the arpeggio; its slow 0.15 s attack hides the bar's start.
    for (int k = 0; k < 3; ++k) {
      add_note(c.samples, rate, t0, 2 * beat, midi_hz(chords[bar][k]), 0.05f, Voice::soft,
               {0.15f, 0.4f, 0.2f}, true);
    }
  }
  normalise(c.samples, 0.8f);
  return c;
}

Clip synthesize_music_mission(int rate) {
  rate = usable_rate(rate);
  // Eight beats at 140 bpm over Am, F, C, G: pulsing bass, kick on the beat, hats between.
  constexpr float beat = 60.0f / 140.0f;
  Clip c = make_clip(clips::music_mission, rate, 8 * beat, true);
  const int roots[4] = {45, 41, 48, 43};
  // Four lead notes per bar, in order: bar 2, i = 1 plays lead[9], which is 72.
  const int lead[16] = {69, 72, 76, 72, 65, 69, 72, 69, 67, 72, 76, 79, 67, 71, 74, 71};
  Noise noise;
  for (int bar = 0; bar < 4; ++bar) {
    const float t0 = static_cast<float>(bar) * 2 * beat;
    for (int i = 0; i < 4; ++i) {
      const float t = t0 + static_cast<float>(i) * beat / 2;
      // The bass stops at 90% of the eighth note, and that gap makes the pulse; the lead notes
      // last almost a beat and overlap.
      add_note(c.samples, rate, t, beat / 2 * 0.9f, midi_hz(roots[bar]), 0.3f, Voice::bass,
               {0.004f, 3.0f, 0.03f}, true);
      add_note(c.samples, rate, t, beat * 0.9f, midi_hz(lead[bar * 4 + i]), 0.12f, Voice::pluck,
               {0.003f, 6.0f, 0.05f}, true);
    }
    for (int b = 0; b < 2; ++b) {
      const float t = t0 + static_cast<float>(b) * beat;
      add_kick(c.samples, rate, t, 0.6f);
      add_hat(c.samples, rate, t + beat / 2, 0.25f, noise);
    }
  }
  normalise(c.samples, 0.8f);
  return c;
}

Clip synthesize_laser(int rate) {
  rate = usable_rate(rate);
  // Every frequency and the wobble complete whole cycles in the clip's half second, so the loop
  // joins without a click.
  constexpr float seconds = 0.5f;
  Clip c = make_clip(clips::laser, rate, seconds, true);
  const std::size_t n = c.samples.size();
  // Measured from the real sample count, because make_clip() rounds down: at 11025 Hz the clip has
  // 5512 samples, slightly under half a second. Using that length keeps whole cycles in the loop.
  const float len = static_cast<float>(n) / static_cast<float>(rate);
  for (std::size_t k = 0; k < n; ++k) {
    const float t = static_cast<float>(k) / static_cast<float>(rate);
    const float x = t / len;  // 0..1 over the loop
    const float wobble = 0.75f + 0.25f * std::sin(tau * 4.0f * x);
    // The multipliers of x are cycles per loop and must stay whole numbers. 55 and 56 cycles in
    // half a second are 110 and 112 Hz, which beat against each other once per loop.
    float s = std::sin(tau * 55.0f * x) + 0.6f * std::sin(tau * 56.0f * x) +
              0.5f * std::sin(tau * 110.0f * x) + 0.3f * std::sin(tau * 165.0f * x) +
              0.12f * std::sin(tau * 440.0f * x + 0.7f * std::sin(tau * 8.0f * x));
    c.samples[k] = wobble * s;
  }
  normalise(c.samples, 0.7f);
  return c;
}

Clip synthesize_explosion(int rate) {
  rate = usable_rate(rate);
  Clip c = make_clip(clips::explosion, rate, 1.4f, false);
  Noise noise;
  float low = 0.0f, lower = 0.0f;
  double phase = 0.0;
  for (std::size_t k = 0; k < c.samples.size(); ++k) {
    const float t = static_cast<float>(k) / static_cast<float>(rate);
    // A falling cutoff turns the first crack into a rumble.
    const float cutoff = 200.0f + 5000.0f * std::exp(-t * 7.0f);
    // Turns the cutoff into a one-pole filter step. At 44100 Hz it is about 0.52 at the start,
    // letting the crack through, and about 0.03 after one second.
    const float a = 1.0f - std::exp(-tau * cutoff / static_cast<float>(rate));
    low += a * (noise.next() - low);
    // A second pass through the same filter makes the roll-off steeper.
    lower += a * (low - lower);
    const float env = std::min(t / 0.004f, 1.0f) * std::exp(-t * 3.2f);
    const float hz = 30.0f + 60.0f * std::exp(-t * 6.0f);
    phase += hz / static_cast<double>(rate);
    const float thump = std::sin(tau * static_cast<float>(phase)) * std::exp(-t * 5.0f);
    // tanh squashes the loud opening into a dense, distorted burst and keeps it within -1 to 1,
    // while the quiet tail passes almost unchanged.
    c.samples[k] = std::tanh(2.5f * (env * lower * 2.0f + 0.8f * thump));
  }
  const std::size_t fade = static_cast<std::size_t>(rate) / 20;
  for (std::size_t k = 0; k < fade; ++k) {
    // Walks back from the end: k = 0 silences the last sample, and the gain rises over 1/20 s, so
    // the rumble does not end in a click. The 1.4 s clip is longer than the fade at every usable
    // rate.
    c.samples[c.samples.size() - 1 - k] *= static_cast<float>(k) / static_cast<float>(fade);
  }
  normalise(c.samples, 0.9f);
  return c;
}

Clip synthesize_ring(int rate) {
  rate = usable_rate(rate);
  Clip c = make_clip(clips::ring, rate, 0.9f, false);
  // Two bells seven semitones apart, the second 0.07 s later. They end at 0.85 and 0.87 s, inside
  // the 0.9 s clip, so nothing is cut without wrapping.
  add_note(c.samples, rate, 0.0f, 0.85f, midi_hz(88), 0.5f, Voice::bell, {0.002f, 5.0f, 0.1f}, false);
  add_note(c.samples, rate, 0.07f, 0.8f, midi_hz(95), 0.45f, Voice::bell, {0.002f, 4.5f, 0.1f}, false);
  normalise(c.samples, 0.85f);
  return c;
}

Clip synthesize_click(int rate) {
  rate = usable_rate(rate);
  Clip c = make_clip(clips::click, rate, 0.05f, false);
  Noise noise;
  for (std::size_t k = 0; k < c.samples.size(); ++k) {
    const float t = static_cast<float>(k) / static_cast<float>(rate);
    // Reaches full level within half a millisecond; by the clip's end the decay is down to about
    // 0.0003, so no closing fade is needed.
    const float e = std::min(t / 0.0005f, 1.0f) * std::exp(-t * 160.0f);
    c.samples[k] = e * (std::sin(tau * 1800.0f * t) + 0.3f * std::sin(tau * 3100.0f * t) +
                        0.15f * noise.next());
  }
  normalise(c.samples, 0.8f);
  return c;
}

Clip synthesize_complete(int rate) {
  rate = usable_rate(rate);
  Clip c = make_clip(clips::complete, rate, 1.7f, false);
  const int run[3] = {72, 76, 79};
  for (int i = 0; i < 3; ++i) {
    // Notes start 0.13 s apart and last 0.16 s, so each fades out under the next one's start. The
    // third ends at 0.42 s, exactly when the chord enters.
    add_note(c.samples, rate, 0.13f * static_cast<float>(i), 0.16f, midi_hz(run[i]), 0.3f,
             Voice::brass, {0.01f, 2.0f, 0.03f}, false);
  }
  // The held chord repeats the run's three notes and adds the octave, 84. It ends at 1.67 s, just
  // inside the 1.7 s clip.
  for (int note : {72, 76, 79, 84}) {
    add_note(c.samples, rate, 0.42f, 1.25f, midi_hz(note), 0.22f, Voice::brass,
             {0.015f, 1.6f, 0.35f}, false, 0.004f);
  }
  add_note(c.samples, rate, 0.42f, 1.2f, midi_hz(48), 0.3f, Voice::bass, {0.01f, 1.5f, 0.3f}, false);
  normalise(c.samples, 0.85f);
  return c;
}

Clip synthesize_fail(int rate) {
  rate = usable_rate(rate);
  Clip c = make_clip(clips::fail, rate, 1.6f, false);
  const int fall[3] = {67, 66, 65};
  for (int i = 0; i < 3; ++i) {
    add_note(c.samples, rate, 0.26f * static_cast<float>(i), 0.28f, midi_hz(fall[i]), 0.3f,
             Voice::brass, {0.02f, 1.5f, 0.05f}, false);
  }
  // Continues the semitone fall 67, 66, 65 down to a held 64, starting at 0.78 s, the next 0.26 s
  // step. Its 2% vibrato is five times as deep as that of the complete clip.
  add_note(c.samples, rate, 0.78f, 0.8f, midi_hz(64), 0.32f, Voice::brass, {0.02f, 1.2f, 0.3f},
           false, 0.02f);
  add_note(c.samples, rate, 0.78f, 0.8f, midi_hz(40), 0.25f, Voice::bass, {0.02f, 1.5f, 0.3f}, false);
  normalise(c.samples, 0.85f);
  return c;
}

// Passes the rate on unclamped, as each function clamps it for itself.
std::vector<Clip> synthesize_all_clips(int sample_rate) {
  std::vector<Clip> out;
  out.push_back(synthesize_music_menu(sample_rate));
  out.push_back(synthesize_music_mission(sample_rate));
  out.push_back(synthesize_laser(sample_rate));
  out.push_back(synthesize_explosion(sample_rate));
  out.push_back(synthesize_ring(sample_rate));
  out.push_back(synthesize_click(sample_rate));
  out.push_back(synthesize_complete(sample_rate));
  out.push_back(synthesize_fail(sample_rate));
  return out;
}

// The result points into the caller's set, so it lasts only as long as those clips stay in place.
// It is null when no name matches, and the first match wins.
const Clip* find_clip(std::span<const Clip> set, std::string_view name) {
  for (const Clip& c : set) {
    if (c.name == name) return &c;
  }
  return nullptr;
}

}  // namespace lw
