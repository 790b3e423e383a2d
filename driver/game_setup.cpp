/*
 * Prepares a bare Runtime for the game: fills its type table with the components of four modules,
 * works out which folder holds the scene files, and registers those files. The folder search
 * reports no failure itself, so a wrong folder shows only when the caller finds no scenes in it.
 */
#include "driver/game_setup.hpp"

#include <cstdlib>
#include <filesystem>

#include "platform/runtime.hpp"

#include "audio/audio_types.hpp"
#include "content/content_types.hpp"
#include "frontend/frontend_types.hpp"
#include "mission/mission_types.hpp"

#ifndef LW_CONTENT_DIR
#define LW_CONTENT_DIR ""
#endif

namespace lw {

void register_game_types(TypeRegistry& types) {
  register_mission_types(types);
  register_frontend_types(types);
  register_audio_types(types);
  register_content_types(types);
}

namespace {
namespace fs = std::filesystem;

// The error_code overload turns an unreadable path into false instead of an exception.
bool has_scenes(const fs::path& dir) {
  std::error_code ec;
  return fs::is_directory(dir / "scenes", ec);
}

fs::path executable_folder(const char* argv0) {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  // Without /proc, the program's path is resolved against the current directory.
  if (ec && argv0 && *argv0) exe = fs::absolute(argv0, ec);
  return exe.parent_path();
}
}  // namespace

std::string find_content_dir(const std::string& option, const char* argv0) {
  // An explicit option or environment value is returned unchecked, so a mistyped folder is not
  // silently replaced by another candidate.
  if (!option.empty()) return option;
  if (const char* env = std::getenv("LASERWING_CONTENT"); env && *env) return env;
  const fs::path built_in = LW_CONTENT_DIR;
  if (!built_in.empty() && has_scenes(built_in)) return built_in.string();
  const fs::path exe_dir = executable_folder(argv0);
  for (const fs::path& candidate : {exe_dir / "content", exe_dir.parent_path() / "content"}) {
    if (has_scenes(candidate)) return candidate.string();
  }
  // Nothing found: name the last place looked, so the error the caller prints is useful.
  return (exe_dir.parent_path() / "content").string();
}

size_t add_game_scenes(Runtime& runtime, const std::string& content_dir) {
  const size_t before = runtime.scene_names().size();
  runtime.add_scene_folder((fs::path(content_dir) / "scenes").string());
  return runtime.scene_names().size() - before;
}

}  // namespace lw
