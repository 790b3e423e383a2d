#pragma once
// What turns a bare Runtime into the game: every game module's component types, and the folder
// the scene files come from. Shared by the driver, the autopilot and the windowed app.

#include <string>
#include <vector>

#include "platform/reflect.hpp"

namespace lw {

class Runtime;

// Registers the mission, menu, audio and content components.
void register_game_types(TypeRegistry& types);

// The content folder (the one holding scenes/): `option` (--content) when given, else
// $LASERWING_CONTENT, else the folder compiled in at build time when it exists, else content/
// beside the executable (or beside its folder). `argv0` locates the executable.
std::string find_content_dir(const std::string& option, const char* argv0);

// Registers every scene file of `content_dir`/scenes. Returns the number of scenes found.
size_t add_game_scenes(Runtime& runtime, const std::string& content_dir);

// The scene the game starts in.
inline constexpr const char* kLaunchScene = "Splash";

}  // namespace lw
