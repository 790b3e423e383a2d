#pragma once
// The game's sound clips, synthesised in code at start-up: no asset files. Pure: float samples in
// memory, mono, within [-1, 1]; the sound device uploads them. Loops are rendered with notes that
// wrap around the loop's end, so the seam is inaudible.

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace lw {

struct Clip {
  std::string name;
  int sample_rate = 44100;
  bool loop = false;  // meant to be played looping
  std::vector<float> samples;

  float seconds() const { return static_cast<float>(samples.size()) / static_cast<float>(sample_rate); }
};

namespace clips {
inline constexpr std::string_view music_menu = "music_menu";
inline constexpr std::string_view music_mission = "music_mission";
inline constexpr std::string_view laser = "laser";
inline constexpr std::string_view explosion = "explosion";
inline constexpr std::string_view ring = "ring";
inline constexpr std::string_view click = "click";
inline constexpr std::string_view complete = "complete";
inline constexpr std::string_view fail = "fail";
}  // namespace clips

Clip synthesize_music_menu(int sample_rate);
Clip synthesize_music_mission(int sample_rate);
Clip synthesize_laser(int sample_rate);
Clip synthesize_explosion(int sample_rate);
Clip synthesize_ring(int sample_rate);
Clip synthesize_click(int sample_rate);
Clip synthesize_complete(int sample_rate);
Clip synthesize_fail(int sample_rate);

// All of the above, in the order of the names in clips::.
std::vector<Clip> synthesize_all_clips(int sample_rate = 44100);

const Clip* find_clip(std::span<const Clip> set, std::string_view name);

}  // namespace lw
