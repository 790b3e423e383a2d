#pragma once
// The game's vocabulary: every name that the components, the scene files and the front doors
// must spell alike, spelled once here and used by name everywhere else. The preferences keys
// live beside it in progress/keys.hpp, included here so one include brings the whole set.
// Every name is case-sensitive and compared exactly; a scene file that spells one differently
// simply does not match.

#include <string_view>

#include "progress/keys.hpp"

namespace lw::vocab {

// Scenes loaded by name; each one is the stem of a scene file.
namespace scenes {
inline constexpr std::string_view kLaunch = "Splash";  // the scene that carries `Splash`
inline constexpr std::string_view kMainMenu = "Main_Menu";
inline constexpr std::string_view kLevelSelection = "Level_Selection";
inline constexpr std::string_view kMission = "environment";
}  // namespace scenes

// Tags on scene objects that the mission logic tests.
namespace tags {
inline constexpr std::string_view kRing = "ring";
inline constexpr std::string_view kComplete = "complete";  // the course's finish
inline constexpr std::string_view kEnemy = "enemy";
}  // namespace tags

// On-screen controls, reported by name through the input model.
namespace controls {
inline constexpr std::string_view kFly = "Fly";
inline constexpr std::string_view kLazer = "Lazer";
}  // namespace controls

// The hero's animator: boolean parameters and the one state started by name.
namespace anim {
inline constexpr std::string_view kLaser = "laser";
inline constexpr std::string_view kComplete = "complete";
inline constexpr std::string_view kWalk = "walk";
inline constexpr std::string_view kFly = "fly";
inline constexpr std::string_view kDance = "Dance";
}  // namespace anim

// Command words of the mission's `AllButtonHandlerFunction`. "setting" and "Setting" differ
// only by case and do different things: the first opens the settings over the game, the second
// comes from the pause panel and closes it too.
namespace mission_commands {
inline constexpr std::u16string_view kResume = u"resume";
inline constexpr std::u16string_view kPause = u"pause";
inline constexpr std::u16string_view kRestart = u"restart";
inline constexpr std::u16string_view kHome = u"home";
inline constexpr std::u16string_view kNext = u"next";
inline constexpr std::u16string_view kNextLevel = u"nextlevel";
inline constexpr std::u16string_view kSetting = u"setting";
inline constexpr std::u16string_view kSettingFromPause = u"Setting";
inline constexpr std::u16string_view kSettingBack = u"Settingback";
inline constexpr std::u16string_view kExit = u"exit";
inline constexpr std::u16string_view kBack = u"back";
}  // namespace mission_commands

// Command words of the main menu's `AlllButtonHandler`. Words the menu's buttons carry but that
// do nothing ("enablemodenextbutton", "RateUs", "MoreGames", "PrivacyPolicy") are not listed:
// every word not here does nothing.
namespace menu_commands {
inline constexpr std::u16string_view kPlay = u"play";
inline constexpr std::u16string_view kBack = u"back";
inline constexpr std::u16string_view kModeBack = u"modeback";
inline constexpr std::u16string_view kExit = u"exit";
inline constexpr std::u16string_view kBackToMain = u"backtomain";
inline constexpr std::u16string_view kBackToMode = u"backtomode";
inline constexpr std::u16string_view kGoToLevelSelection = u"gotolevelselection";
inline constexpr std::u16string_view kStages = u"stages";
inline constexpr std::u16string_view kSettings = u"settings";
}  // namespace menu_commands

}  // namespace lw::vocab
