// Native builds keep the game's preferences in an SQLite file.
#include "platform/prefs/sqlite_prefs.hpp"

namespace lw {

std::unique_ptr<PrefsStore> open_game_prefs(const std::string& location, LogFn log, const PrefsFaults& faults) {
  SqlitePrefsOptions options;
  options.refuse_writes_after_open = faults.refuse_writes_after_open;
  return open_sqlite_prefs(location.empty() ? default_prefs_path() : location, std::move(log), options);
}

}  // namespace lw
