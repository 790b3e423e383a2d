// The web build keeps the game's preferences in the browser's localStorage.
#include "platform/prefs/local_storage_prefs.hpp"

namespace lw {

std::unique_ptr<PrefsStore> open_game_prefs(const std::string& location, LogFn log, const PrefsFaults& faults) {
  return open_local_storage_prefs(location.empty() ? kGamePrefsPrefix : location, std::move(log), faults);
}

}  // namespace lw
