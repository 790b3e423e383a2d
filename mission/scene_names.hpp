#pragma once
// Scene names the mission components load by name. They must match the scene files' stems.

#include <string_view>

namespace lw::mission {
inline constexpr std::string_view kMissionScene = "environment";
inline constexpr std::string_view kMainMenuScene = "Main_Menu";
}  // namespace lw::mission
