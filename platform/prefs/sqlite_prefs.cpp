// The SQLite backend: one WITHOUT ROWID table of (key, type, value), WAL journal, one autocommit
// upsert per write. Reads never touch the file: the cache loaded at open is the truth.

#include "platform/prefs/sqlite_prefs.hpp"

#include <fcntl.h>
#include <sqlite3.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/prefs/prefs_cache.hpp"

namespace lw {
namespace {

namespace fs = std::filesystem;
using prefs_detail::PrefsCache;
using prefs_detail::PrefType;
using prefs_detail::PrefValue;

// Marks the file as ours in its header ("LWPF"); a database without it is someone else's.
constexpr int64_t kApplicationId = 0x4C575046;
constexpr int64_t kSchemaVersion = 1;

constexpr const char* kCreateSchema =
    "BEGIN IMMEDIATE;"
    "CREATE TABLE IF NOT EXISTS prefs ("
    "  key TEXT PRIMARY KEY NOT NULL, type INTEGER NOT NULL, value INTEGER NOT NULL"
    ") WITHOUT ROWID;"
    "PRAGMA application_id = 1280790598;"
    "PRAGMA user_version = 1;"
    "COMMIT;";
static_assert(kApplicationId == 1280790598);
static_assert(kSchemaVersion == 1);

constexpr const char* kUpsert =
    "INSERT INTO prefs (key, type, value) VALUES (?1, ?2, ?3) "
    "ON CONFLICT (key) DO UPDATE SET type = excluded.type, value = excluded.value";
constexpr const char* kDeleteAll = "DELETE FROM prefs";

struct DbCloser {
  // close_v2 defers until every statement is finalized, so member destruction order is free.
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
struct StmtFinalizer {
  void operator()(sqlite3_stmt* stmt) const { sqlite3_finalize(stmt); }
};
using DbPtr = std::unique_ptr<sqlite3, DbCloser>;
using StmtPtr = std::unique_ptr<sqlite3_stmt, StmtFinalizer>;

// Only these mean the bytes themselves are bad. Anything else (locked, unreadable folder, I/O
// error) may pass, and moving a healthy file aside for it would throw the player's progress away.
bool is_damage(int rc) {
  const int primary = rc & 0xff;
  return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB || primary == SQLITE_FORMAT;
}

// This SQLite build reads names starting with "file:" as URIs, whose options (mode=ro, ...)
// would then come from the path.
std::string sqlite_name(const std::string& path) {
  return path.rfind("file:", 0) == 0 ? "./" + path : path;
}

// Errors that say we may not write here, as opposed to the file being bad or busy.
bool is_denied(int rc) {
  const int primary = rc & 0xff;
  return primary == SQLITE_READONLY || primary == SQLITE_CANTOPEN || primary == SQLITE_PERM;
}

// Reads the file as a snapshot that no one changes: no locks, no -shm, no -wal.
std::string immutable_uri(const std::string& path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string uri = "file:";
  for (const char c : path) {
    const auto u = static_cast<unsigned char>(c);
    if (std::isalnum(u) || c == '/' || c == '-' || c == '.' || c == '_' || c == '~') {
      uri += c;
    } else {
      uri += '%';
      uri += kHex[u >> 4];
      uri += kHex[u & 0xF];
    }
  }
  return uri + "?immutable=1";
}

// Returns 0 or an errno value; EEXIST when `to` is taken.
int rename_no_replace(const std::string& from, const std::string& to) {
#ifdef RENAME_NOREPLACE
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
#endif
  // Filesystems without RENAME_NOREPLACE: check, then rename; racy only against ourselves.
  std::error_code ec;
  if (fs::exists(fs::symlink_status(to, ec))) return EEXIST;
  return std::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

// Moves `path` to the first free `<path>.corrupt-<n>`. Fills `moved_to`, or `error` on failure.
bool move_aside(const std::string& path, std::string& moved_to, std::string& error) {
  for (int n = 1; n <= 9999; ++n) {
    std::string target = path + ".corrupt-" + std::to_string(n);
    const int err = rename_no_replace(path, target);
    if (err == EEXIST) continue;
    if (err != 0) {
      error = std::strerror(err);
      return false;
    }
    // The logs belong to the damaged file: keep them with its copy, which is otherwise missing
    // their pages, rather than leave SQLite to discard them beside the fresh file.
    std::error_code ec;
    for (const char* suffix : {"-wal", "-journal"}) {
      const std::string log = path + suffix;
      if (!fs::exists(fs::symlink_status(log, ec))) continue;
      if (rename_no_replace(log, target + suffix) != 0) fs::remove(log, ec);
    }
    fs::remove(path + "-shm", ec);
    moved_to = std::move(target);
    return true;
  }
  error = "every name up to .corrupt-9999 is taken";
  return false;
}

class SqlitePrefs final : public PrefsStore {
 public:
  SqlitePrefs(std::string path, LogFn log) : path_(std::move(path)), log_(std::move(log)) {}

  void open(const SqlitePrefsOptions& options);

  int32_t get_int(std::string_view key) override {
    const PrefValue* v = cache_.find(key);
    return v ? v->as_int() : 0;
  }
  float get_float(std::string_view key) override {
    const PrefValue* v = cache_.find(key);
    return v ? v->as_float() : 0.0f;
  }
  void set_int(std::string_view key, int32_t value) override { set(key, PrefValue::of_int(value)); }
  void set_float(std::string_view key, float value) override { set(key, PrefValue::of_float(value)); }
  bool has_key(std::string_view key) override { return cache_.find(key) != nullptr; }
  void delete_all() override;

 private:
  // ReadOnly keeps what was loaded; Unavailable starts empty rather than with a partial read.
  enum class Verdict { Ok, Damaged, ReadOnly, Unavailable };
  // For Damaged, `detail` is the cause alone; otherwise a whole clause naming the file.
  struct Outcome {
    Verdict verdict = Verdict::Ok;
    std::string detail;
    int rc = SQLITE_OK;
  };

  Outcome attach(const SqlitePrefsOptions& options, bool snapshot);
  Outcome check_and_prepare_schema(bool read_only);
  Outcome load_rows();
  Outcome failure(int rc, std::string_view what);
  void set(std::string_view key, PrefValue value);
  bool step_write(sqlite3_stmt* stmt);
  void close_db();
  void continue_in_memory(const std::string& reason);
  void log_line(std::string line) noexcept;

  std::string path_;
  LogFn log_;
  PrefsCache cache_;
  DbPtr db_;
  StmtPtr upsert_;
  StmtPtr delete_all_;
  bool memory_only_reported_ = false;
};

void SqlitePrefs::log_line(std::string line) noexcept {
  if (!log_) return;
  // SQLite's quick check answers span lines, and paths may hold anything: keep it one line.
  for (char& c : line) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
  }
  // A throwing logger must not take the store down with it.
  try {
    log_(line);
  } catch (...) {
  }
}

void SqlitePrefs::close_db() {
  upsert_.reset();
  delete_all_.reset();
  db_.reset();
}

void SqlitePrefs::continue_in_memory(const std::string& reason) {
  close_db();
  if (memory_only_reported_) return;
  memory_only_reported_ = true;
  log_line("prefs: " + reason + "; preferences changed in this run will be lost when the game quits");
}

SqlitePrefs::Outcome SqlitePrefs::failure(int rc, std::string_view what) {
  std::string cause = db_ ? sqlite3_errmsg(db_.get()) : sqlite3_errstr(rc);
  if (is_damage(rc)) return {Verdict::Damaged, std::move(cause), rc};
  return {Verdict::Unavailable, std::string(what) + " " + path_ + " (" + cause + ")", rc};
}

void SqlitePrefs::open(const SqlitePrefsOptions& options) {
  if (path_.empty() || path_.find('\0') != std::string::npos) {
    continue_in_memory("cannot use the file name \"" + path_ + "\" (empty, or holds a NUL byte)");
    return;
  }
  if (!options.open_read_only) {
    const fs::path dir = fs::path(path_).parent_path();
    std::error_code ec;
    if (!dir.empty()) fs::create_directories(dir, ec);
    if (ec) {
      continue_in_memory("cannot create folder " + dir.string() + " for " + path_ + " (" + ec.message() + ")");
      return;
    }
  }

  Outcome outcome = attach(options, false);
  if (outcome.verdict == Verdict::Damaged) {
    close_db();
    cache_.clear();
    std::string moved_to;
    std::string error;
    if (!move_aside(path_, moved_to, error)) {
      continue_in_memory(path_ + " is damaged or not a preferences file (" + outcome.detail +
                         ") and could not be moved aside (" + error + ")");
      return;
    }
    log_line("prefs: " + path_ + " is damaged or not a preferences file (" + outcome.detail + "); moved it to " +
             moved_to + " and started with fresh preferences in its place");
    outcome = attach(options, false);
    if (outcome.verdict == Verdict::Damaged) {
      outcome.detail = "cannot start fresh preferences at " + path_ + " (" + outcome.detail + ")";
    }
  }
  if (outcome.verdict == Verdict::Unavailable && is_denied(outcome.rc)) {
    // SQLite cannot even read a WAL file whose folder refuses it the -shm file; an immutable
    // read still brings back the saved values for this run.
    close_db();
    cache_.clear();
    if (Outcome snapshot = attach(options, true); snapshot.verdict == Verdict::ReadOnly) outcome = std::move(snapshot);
  }
  if (outcome.verdict != Verdict::Ok) {
    if (outcome.verdict != Verdict::ReadOnly) cache_.clear();
    continue_in_memory(outcome.detail);
    return;
  }
  if (options.refuse_writes_after_open) sqlite3_exec(db_.get(), "PRAGMA query_only = ON", nullptr, nullptr, nullptr);
}

SqlitePrefs::Outcome SqlitePrefs::attach(const SqlitePrefsOptions& options, bool snapshot) {
  int flags = options.open_read_only ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
  if (snapshot) flags = SQLITE_OPEN_READONLY | SQLITE_OPEN_URI;
  const std::string name = snapshot ? immutable_uri(path_) : sqlite_name(path_);
  sqlite3* raw = nullptr;
  const int rc = sqlite3_open_v2(name.c_str(), &raw, flags, nullptr);
  db_.reset(raw);
  if (rc != SQLITE_OK) return failure(rc, "cannot open");
  sqlite3_extended_result_codes(db_.get(), 1);
  // Another copy of the game may hold the write lock for a moment; wait rather than fail.
  sqlite3_busy_timeout(db_.get(), 2000);

  // Without write permission SQLite quietly opens read-only instead of failing.
  const bool read_only = sqlite3_db_readonly(db_.get(), "main") == 1;

  if (Outcome o = check_and_prepare_schema(read_only); o.verdict != Verdict::Ok) return o;
  if (Outcome o = load_rows(); o.verdict != Verdict::Ok) return o;
  if (read_only) return {Verdict::ReadOnly, "cannot write " + path_ + " (read-only file or folder)"};

  for (auto [sql, slot] : {std::pair{kUpsert, &upsert_}, std::pair{kDeleteAll, &delete_all_}}) {
    sqlite3_stmt* stmt = nullptr;
    const int prc = sqlite3_prepare_v3(db_.get(), sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
    slot->reset(stmt);
    if (prc != SQLITE_OK) return failure(prc, "cannot prepare writes to");
  }
  return {};
}

SqlitePrefs::Outcome SqlitePrefs::check_and_prepare_schema(bool read_only) {
  sqlite3* db = db_.get();
  // Collects column 0 of every row as text; returns the SQLite code of the first error.
  auto rows = [db](const char* sql, std::vector<std::string>& out) {
    sqlite3_stmt* raw = nullptr;
    int rc = sqlite3_prepare_v2(db, sql, -1, &raw, nullptr);
    StmtPtr stmt(raw);
    if (rc != SQLITE_OK) return rc;
    while ((rc = sqlite3_step(raw)) == SQLITE_ROW) {
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(raw, 0));
      out.emplace_back(text ? text : "");
    }
    return rc == SQLITE_DONE ? SQLITE_OK : rc;
  };

  // The first read of a file that is not a database already fails here, with SQLITE_NOTADB.
  std::vector<std::string> check;
  if (int rc = rows("PRAGMA quick_check", check); rc != SQLITE_OK) return failure(rc, "cannot check");
  if (check.empty() || check.front() != "ok") {
    return {Verdict::Damaged, "quick check: " + (check.empty() ? std::string("no answer") : check.front())};
  }

  std::vector<std::string> objects, app_id, version, columns;
  if (int rc = rows("SELECT type || ' ' || name FROM sqlite_master ORDER BY 1", objects); rc != SQLITE_OK) {
    return failure(rc, "cannot read the schema of");
  }
  if (int rc = rows("PRAGMA application_id", app_id); rc != SQLITE_OK) return failure(rc, "cannot read");
  if (int rc = rows("PRAGMA user_version", version); rc != SQLITE_OK) return failure(rc, "cannot read");
  if (int rc = rows("SELECT name FROM pragma_table_info('prefs') ORDER BY cid", columns); rc != SQLITE_OK) {
    return failure(rc, "cannot read the schema of");
  }
  const std::string ours_id = std::to_string(kApplicationId);
  const std::string id = app_id.empty() ? "0" : app_id.front();

  if (objects.empty() && (id == "0" || id == ours_id)) {
    if (read_only) return {Verdict::Unavailable, path_ + " is read-only and holds no preferences yet"};
    // Set outside any transaction, and before the first table, so the whole file is born in WAL.
    std::vector<std::string> mode;
    if (int rc = rows("PRAGMA journal_mode = WAL", mode); rc != SQLITE_OK) return failure(rc, "cannot set up");
    char* message = nullptr;
    const int rc = sqlite3_exec(db, kCreateSchema, nullptr, nullptr, &message);
    if (rc != SQLITE_OK) {
      std::string detail = "cannot set up " + path_ + " (" + (message ? message : sqlite3_errstr(rc)) + ")";
      sqlite3_free(message);
      sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
      return {is_damage(rc) ? Verdict::Damaged : Verdict::Unavailable, std::move(detail)};
    }
  } else {
    const bool ours = id == ours_id && !version.empty() && version.front() == std::to_string(kSchemaVersion) &&
                      objects == std::vector<std::string>{"table prefs"} &&
                      columns == std::vector<std::string>{"key", "type", "value"};
    if (!ours) return {Verdict::Damaged, "its tables are not the ones this game writes"};
    if (!read_only) {
      std::vector<std::string> mode;
      if (int rc = rows("PRAGMA journal_mode = WAL", mode); rc != SQLITE_OK) return failure(rc, "cannot set up");
    }
  }
  // WAL with NORMAL commits without fsync: a killed process loses nothing, a power cut may lose
  // the last writes but never damages the file, and no set stalls a frame on the disk.
  sqlite3_exec(db, "PRAGMA synchronous = NORMAL", nullptr, nullptr, nullptr);
  return {};
}

SqlitePrefs::Outcome SqlitePrefs::load_rows() {
  sqlite3_stmt* raw = nullptr;
  int rc = sqlite3_prepare_v2(db_.get(), "SELECT key, type, value FROM prefs", -1, &raw, nullptr);
  StmtPtr stmt(raw);
  if (rc != SQLITE_OK) return failure(rc, "cannot read");
  size_t skipped = 0;
  while ((rc = sqlite3_step(raw)) == SQLITE_ROW) {
    // Rows edited by hand can hold anything; take only what this code could have written.
    // Types first: reading a column converts it, after which its type reads as undefined.
    const bool typed = sqlite3_column_type(raw, 0) == SQLITE_TEXT && sqlite3_column_type(raw, 1) == SQLITE_INTEGER &&
                       sqlite3_column_type(raw, 2) == SQLITE_INTEGER;
    const int64_t type = typed ? sqlite3_column_int64(raw, 1) : -1;
    const int64_t value = typed ? sqlite3_column_int64(raw, 2) : 0;
    const bool well_formed =
        typed &&
        ((type == static_cast<int64_t>(PrefType::Int) && value >= std::numeric_limits<int32_t>::min() &&
          value <= std::numeric_limits<int32_t>::max()) ||
         (type == static_cast<int64_t>(PrefType::Float) && value >= 0 &&
          value <= std::numeric_limits<uint32_t>::max()));
    if (!well_formed) {
      ++skipped;
      continue;
    }
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(raw, 0));
    const int bytes = sqlite3_column_bytes(raw, 0);
    const std::string_view key = text ? std::string_view(text, static_cast<size_t>(bytes)) : std::string_view();
    cache_.set(key, PrefValue{static_cast<PrefType>(type), static_cast<uint32_t>(value)});
  }
  if (rc != SQLITE_DONE) return failure(rc, "cannot read");
  if (skipped > 0) {
    log_line("prefs: ignored " + std::to_string(skipped) + " malformed entries in " + path_);
  }
  return {};
}

bool SqlitePrefs::step_write(sqlite3_stmt* stmt) {
  const int rc = sqlite3_step(stmt);
  if (rc == SQLITE_DONE) {
    sqlite3_reset(stmt);
    return true;
  }
  std::string detail = "cannot write " + path_ + " (" + sqlite3_errmsg(db_.get()) + ")";
  sqlite3_reset(stmt);
  continue_in_memory(detail);
  return false;
}

void SqlitePrefs::set(std::string_view key, PrefValue value) {
  if (!cache_.set(key, value) || !upsert_) return;
  sqlite3_stmt* stmt = upsert_.get();
  // An empty string_view may carry a null pointer, which SQLite would bind as NULL, not "".
  const char* data = key.data() ? key.data() : "";
  // Careful: a failed bind may leave the previous call's key pointer bound, long since dangling.
  if (const int rc = sqlite3_bind_text64(stmt, 1, data, key.size(), SQLITE_STATIC, SQLITE_UTF8); rc != SQLITE_OK) {
    sqlite3_clear_bindings(stmt);
    continue_in_memory("cannot write " + path_ + " (key of " + std::to_string(key.size()) +
                       " bytes: " + sqlite3_errstr(rc) + ")");
    return;
  }
  sqlite3_bind_int64(stmt, 2, static_cast<int64_t>(value.type));
  sqlite3_bind_int64(stmt, 3, value.type == PrefType::Int ? static_cast<int64_t>(value.as_int())
                                                          : static_cast<int64_t>(value.bits));
  step_write(stmt);
}

void SqlitePrefs::delete_all() {
  cache_.clear();
  // Runs even when the cache was empty: rows skipped as malformed at load must go too.
  if (delete_all_) step_write(delete_all_.get());
}

}  // namespace

std::unique_ptr<PrefsStore> open_sqlite_prefs(const std::string& path, LogFn log, const SqlitePrefsOptions& options) {
  try {
    auto store = std::make_unique<SqlitePrefs>(path, std::move(log));
    store->open(options);
    return store;
  } catch (...) {
    // Only allocation throws on the way; a memory store still lets the game start.
    try {
      return make_memory_prefs();
    } catch (...) {
      return nullptr;
    }
  }
}

std::unique_ptr<PrefsStore> open_sqlite_prefs(const std::string& path, LogFn log) {
  return open_sqlite_prefs(path, std::move(log), SqlitePrefsOptions{});
}

}  // namespace lw
