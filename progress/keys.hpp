#pragma once
// The keys of the preferences store, spelled once for every component, and the choice of a
// mode's unlock key. Keys are case-sensitive.

#include <cstdint>
#include <string>
#include <string_view>

namespace lw::progress {

inline constexpr std::string_view kCoins = "Coins";
inline constexpr std::string_view kNextLevel = "nextlevel";
inline constexpr std::string_view kMode = "Mode";
inline constexpr std::string_view kCurrentLevel = "CurrentLevel";
inline constexpr std::string_view kLevelModeNumberOne = "LevelModeNumberOne";
inline constexpr std::string_view kLevelModeNumberTwo = "LevelModeNumberTwo";
inline constexpr std::string_view kLevelModeNumberThree = "LevelModeNumberThree";
inline constexpr std::string_view kMusicVolume = "musicVolume";
inline constexpr std::string_view kFirstPlay = "FirstPlay";
inline constexpr std::string_view kBackgroundPref = "BackgroundPref";
inline constexpr std::string_view kSoundEffectsPref = "SoundEffectsPref";
// The player's look settings (float multiplier; int 0 or 1), ours beside the game's own keys.
inline constexpr std::string_view kLookSensitivity = "LookSensitivity";
inline constexpr std::string_view kInvertLookY = "InvertLookY";
// 1 hides the best run's ghost on ring courses (int; absent or 0: it shows).
inline constexpr std::string_view kHideGhost = "HideGhost";

// The three unlock keys, in the order the level list seeds them.
inline constexpr std::string_view kUnlockKeys[] = {kLevelModeNumberOne, kLevelModeNumberTwo, kLevelModeNumberThree};

// Each key by the type it is stored as, for tools that write keys by name.
inline constexpr std::string_view kIntKeys[] = {kCoins, kNextLevel, kMode, kCurrentLevel, kLevelModeNumberOne,
                                                kLevelModeNumberTwo, kLevelModeNumberThree, kFirstPlay, kInvertLookY,
                                                kHideGhost};
inline constexpr std::string_view kFloatKeys[] = {kMusicVolume, kBackgroundPref, kSoundEffectsPref, kLookSensitivity};

// Mode 1, 2, 3 select their unlock key; any other mode selects none (empty view).
constexpr std::string_view unlock_key_for_mode(int32_t mode) {
  switch (mode) {
    case 1: return kLevelModeNumberOne;
    case 2: return kLevelModeNumberTwo;
    case 3: return kLevelModeNumberThree;
    default: return {};
  }
}

}  // namespace lw::progress

// Keys of our own, beside the game's: a level's best time in seconds (float; absent reads 0,
// no time yet) and its stars (int32 1 to 3; absent reads 0, not completed), per mode and level.
namespace lw::progress {

inline constexpr std::string_view kBestTimePrefix = "BestTime_";
inline constexpr std::string_view kStarsPrefix = "Stars_";

// "BestTime_<mode>_<level>", for example "BestTime_2_5".
inline std::string best_time_key(int32_t mode, int32_t level) {
  return std::string(kBestTimePrefix) + std::to_string(mode) + "_" + std::to_string(level);
}
inline std::string stars_key(int32_t mode, int32_t level) {
  return std::string(kStarsPrefix) + std::to_string(mode) + "_" + std::to_string(level);
}

}  // namespace lw::progress
