// The SQLite backend: one WITHOUT ROWID table of (key, type, value), WAL journal, one autocommit
// upsert per write. Reads never touch the file: the cache loaded at open is the truth.

#include "platform/prefs/sqlite_prefs.hpp"

#include <fcntl.h>
#include <sqlite3.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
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
// Files up to this many pages get the full integrity check at open (a few milliseconds).
constexpr long long kFullCheckPages = 1024;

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

uint32_t be32(const unsigned char* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}

// The page size a database header declares, or 0 when it declares none SQLite could have written.
uint32_t header_page_size(const unsigned char* header) {
  const uint32_t raw = (uint32_t{header[16]} << 8) | header[17];
  const uint32_t size = raw == 1 ? 65536 : raw;
  return size >= 512 && (size & (size - 1)) == 0 ? size : 0;
}

bool read_whole(const std::string& path, std::string& out) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  out.clear();
  char buf[16384];
  size_t n = 0;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  const bool ok = !std::ferror(f);
  std::fclose(f);
  return ok;
}

// The checksum the write-ahead log chains through its header and frames.
void wal_checksum(const unsigned char* data, size_t n, bool big_endian, uint32_t& s0, uint32_t& s1) {
  for (size_t i = 0; i + 8 <= n; i += 8) {
    uint32_t x0 = 0, x1 = 0;
    if (big_endian) {
      x0 = be32(data + i);
      x1 = be32(data + i + 4);
    } else {
      x0 = uint32_t{data[i]} | uint32_t{data[i + 1]} << 8 | uint32_t{data[i + 2]} << 16 | uint32_t{data[i + 3]} << 24;
      x1 = uint32_t{data[i + 4]} | uint32_t{data[i + 5]} << 8 | uint32_t{data[i + 6]} << 16 |
           uint32_t{data[i + 7]} << 24;
    }
    s0 += x0 + s1;
    s1 += x1 + s0;
  }
}

// The database as its committed state stands on disk: the file's pages with every committed
// frame of its -wal file laid over them, the way SQLite's own recovery reads it. Takes no lock
// and writes nothing, so it serves when the file is busy, the disk full, or the folder refuses
// the -shm file. False (with `why`) when the bytes cannot be read or make no database.
bool committed_image(const std::string& path, std::string& image, std::string& why) {
  if (!read_whole(path, image)) {
    why = std::strerror(errno);
    return false;
  }
  if (image.size() < 100) {
    why = "too short to be a database";
    return false;
  }
  const auto* header = reinterpret_cast<const unsigned char*>(image.data());
  const uint32_t page = header_page_size(header);
  if (page == 0 || image.size() % page != 0) {
    why = "no whole pages";
    return false;
  }
  std::string wal;
  if (read_whole(path + "-wal", wal) && wal.size() >= 32) {
    const auto* w = reinterpret_cast<const unsigned char*>(wal.data());
    const uint32_t magic = be32(w);
    const bool big = magic == 0x377f0683;
    uint32_t s0 = 0, s1 = 0;
    wal_checksum(w, 24, big, s0, s1);
    const bool header_ok = (magic & 0xFFFFFFFE) == 0x377f0682 && be32(w + 8) == page && s0 == be32(w + 24) &&
                           s1 == be32(w + 28);
    std::string pages = image;
    for (size_t at = 32; header_ok && at + 24 + page <= wal.size(); at += 24 + page) {
      const unsigned char* frame = w + at;
      if (std::memcmp(frame + 8, w + 16, 8) != 0) break;  // salts of an earlier generation of the log
      wal_checksum(frame, 8, big, s0, s1);
      wal_checksum(frame + 24, page, big, s0, s1);
      if (s0 != be32(frame + 16) || s1 != be32(frame + 20)) break;
      const uint32_t pgno = be32(frame);
      if (pgno == 0) break;
      const size_t offset = size_t{pgno - 1} * page;
      if (pages.size() < offset + page) pages.resize(offset + page, '\0');
      pages.replace(offset, page, wal, at + 24, page);
      // Only a commit frame (it carries the database size) makes what precedes it count.
      if (const uint32_t commit_size = be32(frame + 4); commit_size != 0) {
        pages.resize(size_t{commit_size} * page, '\0');
        image = pages;
      }
    }
  }
  // An in-memory copy keeps no log: mark it as a rollback-journal database.
  image[18] = 1;
  image[19] = 1;
  return true;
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

class SqlitePrefs final : public prefs_detail::CachedPrefsStore {
 public:
  SqlitePrefs(std::string path, LogFn log) : path_(std::move(path)), log_(std::move(log)) {}

  void open(const SqlitePrefsOptions& options);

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
  Outcome check_size();
  Outcome attach_image();
  Outcome check_and_prepare_schema(bool read_only);
  Outcome load_rows();
  Outcome failure(int rc, std::string_view what);
  void store(std::string_view key, PrefValue value) override;
  bool step_write(sqlite3_stmt* stmt);
  void close_db();
  void continue_in_memory(const std::string& reason);
  void log_line(std::string line) noexcept;

  std::string path_;
  LogFn log_;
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
  if (outcome.verdict == Verdict::Unavailable) {
    // Busy, an I/O error, a full disk, a folder that refuses the -shm file: none of these says
    // the saved values are bad, so they are read from the bytes on disk and served for this run.
    close_db();
    cache_.clear();
    if (Outcome snapshot = attach(options, true); snapshot.verdict == Verdict::ReadOnly) {
      snapshot.detail = is_denied(outcome.rc) ? "cannot write " + path_ + " (read-only file or folder)"
                                              : outcome.detail + "; its saved values were read as they stand";
      outcome = std::move(snapshot);
    }
  }
  if (outcome.verdict != Verdict::Ok) {
    if (outcome.verdict != Verdict::ReadOnly) cache_.clear();
    continue_in_memory(outcome.detail);
    return;
  }
  if (options.refuse_writes_after_open) sqlite3_exec(db_.get(), "PRAGMA query_only = ON", nullptr, nullptr, nullptr);
}

SqlitePrefs::Outcome SqlitePrefs::attach(const SqlitePrefsOptions& options, bool snapshot) {
  if (snapshot) return attach_image();
  if (Outcome o = check_size(); o.verdict != Verdict::Ok) return o;
  const int flags = options.open_read_only ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
  const std::string name = sqlite_name(path_);
  sqlite3* raw = nullptr;
  const int rc = sqlite3_open_v2(name.c_str(), &raw, flags, nullptr);
  db_.reset(raw);
  if (rc != SQLITE_OK) return failure(rc, "cannot open");
  sqlite3_extended_result_codes(db_.get(), 1);
  // Another copy of the game may hold the write lock for a moment; wait rather than fail.
  sqlite3_busy_timeout(db_.get(), options.busy_wait_ms);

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

SqlitePrefs::Outcome SqlitePrefs::check_size() {
  // SQLite reads a missing tail as zeros: a file cut inside its last page would quietly change
  // the values stored there, so the cut is caught here, before anything is read.
  std::FILE* f = std::fopen(path_.c_str(), "rb");
  if (!f) return {};  // missing or unreadable: opening says which
  unsigned char header[100];
  const size_t got = std::fread(header, 1, sizeof header, f);
  std::fclose(f);
  std::error_code ec;
  const auto size = fs::file_size(path_, ec);
  if (ec || got == 0) return {};
  if (got < sizeof header) return {Verdict::Damaged, "shorter than a database header"};
  if (std::memcmp(header, "SQLite format 3", 16) != 0) return {};  // the schema check names it
  const uint32_t page = header_page_size(header);
  if (page == 0) return {Verdict::Damaged, "its header declares no valid page size"};
  if (size % page != 0) {
    return {Verdict::Damaged, "it ends inside a page (" + std::to_string(size) + " bytes in pages of " +
                                  std::to_string(page) + ")"};
  }
  // The header's page count is the truth only once the log is merged: while it holds frames, a
  // merge cut short may have written the header before the pages.
  const auto wal = fs::file_size(path_ + "-wal", ec);
  const bool merged = ec || wal == 0;
  const uint32_t counted = be32(header + 28);
  if (merged && counted != 0 && be32(header + 24) == be32(header + 92) && uint64_t{counted} * page > size) {
    return {Verdict::Damaged, "it holds " + std::to_string(size / page) + " of the " + std::to_string(counted) +
                                  " pages its header counts"};
  }
  return {};
}

SqlitePrefs::Outcome SqlitePrefs::attach_image() {
  std::string image, why;
  if (!committed_image(path_, image, why)) return {Verdict::Unavailable, "cannot read " + path_ + " (" + why + ")"};
  sqlite3* raw = nullptr;
  int rc = sqlite3_open_v2(":memory:", &raw, SQLITE_OPEN_READWRITE, nullptr);
  db_.reset(raw);
  if (rc != SQLITE_OK) return failure(rc, "cannot read");
  auto* bytes = static_cast<unsigned char*>(sqlite3_malloc64(image.size()));
  if (!bytes) return failure(SQLITE_NOMEM, "cannot read");
  std::memcpy(bytes, image.data(), image.size());
  rc = sqlite3_deserialize(db_.get(), "main", bytes, static_cast<sqlite3_int64>(image.size()),
                           static_cast<sqlite3_int64>(image.size()),
                           SQLITE_DESERIALIZE_FREEONCLOSE | SQLITE_DESERIALIZE_READONLY);
  if (rc != SQLITE_OK) return failure(rc, "cannot read");
  sqlite3_extended_result_codes(db_.get(), 1);
  Outcome o = check_and_prepare_schema(true);
  // A copy taken while another program writes may be torn: it proves nothing about the file.
  if (o.verdict == Verdict::Damaged) return {Verdict::Unavailable, "cannot read " + path_ + " (" + o.detail + ")"};
  if (o.verdict != Verdict::Ok) return o;
  if (o = load_rows(); o.verdict != Verdict::Ok) return o;
  return {Verdict::ReadOnly, {}};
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
  // A preferences file is a few pages, so the full check (indexes against tables too) costs
  // little; only a file grown far past what this game writes gets the quick one.
  std::vector<std::string> pages;
  if (int rc = rows("PRAGMA page_count", pages); rc != SQLITE_OK) return failure(rc, "cannot check");
  const bool small = !pages.empty() && std::atoll(pages.front().c_str()) <= kFullCheckPages;
  std::vector<std::string> check;
  if (int rc = rows(small ? "PRAGMA integrity_check(1)" : "PRAGMA quick_check(1)", check); rc != SQLITE_OK) {
    return failure(rc, "cannot check");
  }
  if (check.empty() || check.front() != "ok") {
    return {Verdict::Damaged, "integrity check: " + (check.empty() ? std::string("no answer") : check.front())};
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

void SqlitePrefs::store(std::string_view key, PrefValue value) {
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
