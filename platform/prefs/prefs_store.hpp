#pragma once
// Preferences store: the flat, persistent key-value table of int32 and float values that holds the
// player's progress and settings. Relies on the standard library only; the SQLite backend lives
// behind open_sqlite_prefs, the browser one behind open_game_prefs on the web. No call here may
// throw or crash: a broken disk costs persistence, not play.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace lw {

// One plain log line, without a trailing newline.
using LogFn = std::function<void(std::string_view line)>;

// Keys are case-sensitive byte strings (the empty key is a key too). A key holds one value of one
// type; writing it with the other type replaces both. Not thread-safe: use from one thread.
class PrefsStore {
 public:
  virtual ~PrefsStore() = default;
  // 0 when the key was never written or was last written as a float.
  virtual int32_t get_int(std::string_view key) = 0;
  // 0.0f when the key was never written or was last written as an int. Bit-exact otherwise.
  virtual float get_float(std::string_view key) = 0;
  virtual void set_int(std::string_view key, int32_t value) = 0;
  // Any bit pattern round-trips, including -0.0f, denormals, infinities and NaN payloads.
  virtual void set_float(std::string_view key, float value) = 0;
  // True whichever type the key was written with.
  virtual bool has_key(std::string_view key) = 0;
  virtual void delete_all() = 0;
};

// Lives only as long as the object: for tests and for runs that must leave no trace.
std::unique_ptr<PrefsStore> make_memory_prefs();

// The store the game keeps its progress in on this platform; the one place that choice is made
// (the build compiles one of its two definitions). Natively an SQLite file at `location` (empty:
// default_prefs_path()); in the browser localStorage items whose names start with `location`
// (empty: kGamePrefsPrefix). Never throws; a storage it cannot use is reported once through
// `log`, and the store keeps working in memory.
struct PrefsFaults {
  // For tests: once open and loaded, the storage refuses every write, as a full disk or a full
  // browser storage would; the first set afterwards meets the error.
  bool refuse_writes_after_open = false;
};
std::unique_ptr<PrefsStore> open_game_prefs(const std::string& location, LogFn log, const PrefsFaults& faults = {});
inline constexpr const char* kGamePrefsPrefix = "laserwing/";

// Opens (creating folders and file as needed) an SQLite-backed store. Never throws, never crashes.
// Every set and delete_all is committed before it returns. A damaged file is moved aside to
// `<path>.corrupt-<n>` and a fresh one started; a store that cannot be written keeps working in
// memory for this run. Either is reported once through `log`, which may be empty.
std::unique_ptr<PrefsStore> open_sqlite_prefs(const std::string& path, LogFn log);

// The user's data directory: $XDG_DATA_HOME/laserwing/prefs.sqlite3, else
// $HOME/.local/share/laserwing/prefs.sqlite3, else ./laserwing-prefs.sqlite3.
std::string default_prefs_path();

}  // namespace lw
