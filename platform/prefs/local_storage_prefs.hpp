#pragma once
// Internal to platform/prefs, for its tests: the browser store over localStorage, built only for
// the web. The game opens it through open_game_prefs in prefs_store.hpp.

#include <string>

#include "platform/prefs/prefs_store.hpp"

namespace lw {

// Keys live in items named `prefix` + the encoded key, so several stores (a test's, the game's)
// share one origin's storage without meeting. Every set and delete_all reaches the storage before
// it returns. Storage that cannot be read (blocked by the browser, absent) or that refuses a write
// (full) is reported once through `log`; the store then keeps working in memory for this visit.
// Never throws, never crashes.
std::unique_ptr<PrefsStore> open_local_storage_prefs(const std::string& prefix, LogFn log,
                                                    const PrefsFaults& faults = {});

}  // namespace lw
