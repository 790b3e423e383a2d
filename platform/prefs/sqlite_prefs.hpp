#pragma once
// Internal to platform/prefs, for its tests and benchmark: open_sqlite_prefs with knobs that
// reproduce storage failures on demand. The game calls the two-argument form in prefs_store.hpp.

#include <string>

#include "platform/prefs/prefs_store.hpp"

namespace lw {

struct SqlitePrefsOptions {
  // Opens the file without write access, as a write-protected file would be. Needed because
  // tests run as root, and root writes through permission bits.
  bool open_read_only = false;
  // Once the file is open and loaded, the connection refuses every write, as a full or failing
  // disk would: the first set afterwards meets the error.
  bool refuse_writes_after_open = false;
  // How long to wait for another program's lock before giving up on the file.
  int busy_wait_ms = 2000;
};

std::unique_ptr<PrefsStore> open_sqlite_prefs(const std::string& path, LogFn log,
                                              const SqlitePrefsOptions& options);

}  // namespace lw
