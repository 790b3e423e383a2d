/*
 * Exercises the SQLite-backed preferences store from outside, by preparing a file, opening a store
 * on it and then checking values, log lines and the file itself. The fixture gives each test its
 * own folder and one log that gathers lines from every session opened through it, so line counts
 * depend on which opens came before. Sessions that must die or lose rights run in forked children,
 * which report through their exit status because assertions made there would not reach the parent.
 * The last part checks how the default path follows the environment.
 */
#include <sched.h>
#include <signal.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/prefs/prefs_store.hpp"
#include "platform/prefs/sqlite_prefs.hpp"
#include "tests/prefs/prefs_test_support.hpp"

namespace lw {
namespace {

namespace fs = std::filesystem;
using prefs_test::bits;
using prefs_test::from_bits;
using prefs_test::LogCapture;
using prefs_test::TempDir;

// Returns the raw bytes, or an empty string when the file cannot be opened.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Replaces the whole file. The folder must already exist, since opening a stream does not create
// one.
void write_file(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Runs SQL on the file directly, bypassing the store, the way another program or a hand edit would.
void raw_sql(const std::string& path, const std::string& sql) {
  // An ASSERT here leaves only this function, and the calling test carries on with the failure
  // recorded.
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  char* error = nullptr;
  const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
  EXPECT_EQ(rc, SQLITE_OK) << (error ? error : "") << " in: " << sql;
  sqlite3_free(error);
  sqlite3_close(db);
}

// Gives the first column of the first row as text. A failed open, a failed query, no row and NULL
// all give "", so callers compare with a value that is not empty. The file is opened read-only, so
// a missing one is not created by looking at it.
std::string raw_query(const std::string& path, const std::string& sql) {
  sqlite3* db = nullptr;
  std::string out;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW) {
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
      out = text ? text : "";
    }
    // Finalizing a null statement does nothing, so this also serves a failed prepare; closing is
    // needed even when the open failed.
    sqlite3_finalize(stmt);
  }
  sqlite3_close(db);
  return out;
}

// ---------------------------------------------------------------------------------------------
// SQLite backend: the file, its failures, and what the player keeps through them.

class SqlitePrefsTest : public ::testing::Test {
 public:
  std::string path() const { return dir_.file("prefs.sqlite3"); }
  // Every session opened here logs to the same log_, so a test that expects one line counts all
  // its sessions together.
  std::unique_ptr<PrefsStore> open(const SqlitePrefsOptions& options = {}) {
    return open_sqlite_prefs(path(), log_.fn(), options);
  }
  // Fills a closed file with enough rows to span several pages.
  void write_many(int count) {
    // The keys run from key_number_0 to count - 1, each holding its own number. The store closes
    // on return, so callers can then edit the file's bytes directly.
    auto store = open();
    for (int i = 0; i < count; ++i) store->set_int("key_number_" + std::to_string(i), i);
  }

  TempDir dir_;
  LogCapture log_;
};

TEST_F(SqlitePrefsTest, creates_missing_folders_and_a_wal_file_of_ours) {
  const std::string nested = dir_.file("a/b/c/prefs.sqlite3");
  {
    auto store = open_sqlite_prefs(nested, log_.fn());
    store->set_int("k", 1);
  }
  EXPECT_TRUE(log_.lines.empty()) << log_.joined();
  // WAL mode is recorded in the database file, so a separate connection can see it after the store
  // has closed.
  EXPECT_EQ(raw_query(nested, "PRAGMA journal_mode"), "wal");
  EXPECT_EQ(raw_query(nested, "SELECT count(*) FROM prefs"), "1");
}

// Each child opens the store, runs its writes and SIGKILLs itself the moment the last returns.
struct KilledChildCase {
  const char* name;
  std::function<void(PrefsStore&)> before;  // run by an earlier, cleanly closed session
  // Runs in the forked process, which is killed before its store can close.
  std::function<void(PrefsStore&)> child;
  // Runs in the parent, on a store reopened after the kill.
  std::function<void(PrefsStore&)> check;
};

TEST_F(SqlitePrefsTest, writes_survive_a_process_killed_right_after_them) {
  const KilledChildCase cases[] = {
      {"sets",
       [](PrefsStore&) {},
       [](PrefsStore& s) {
         s.set_int("coins", 1234);
         s.set_float("volume", 0.25f);
         s.set_int("coins", 1235);
       },
       [](PrefsStore& s) {
         EXPECT_EQ(s.get_int("coins"), 1235);
         EXPECT_EQ(s.get_float("volume"), 0.25f);
       }},
      {"delete_all_then_set",
       [](PrefsStore& s) {
         s.set_int("old", 1);
         s.set_float("older", 2.0f);
       },
       [](PrefsStore& s) {
         s.delete_all();
         s.set_int("new", 3);
       },
       [](PrefsStore& s) {
         EXPECT_FALSE(s.has_key("old"));
         EXPECT_FALSE(s.has_key("older"));
         EXPECT_EQ(s.get_int("new"), 3);
       }},
  };
  for (const KilledChildCase& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(path());
    // The temporary store closes at the end of this statement, so the parent carries no open
    // SQLite connection into the fork.
    c.before(*open());

    const pid_t pid = ::fork();
    ASSERT_NE(pid, -1);
    if (pid == 0) {
      // No logger is given, because the child has only a copy of the parent's memory and lines
      // added there would be lost.
      auto store = open_sqlite_prefs(path(), nullptr);
      // SIGKILL runs no destructors or exit handlers, so what survives is only what each call had
      // already handed to the system.
      c.child(*store);
      ::kill(::getpid(), SIGKILL);
      ::_exit(99);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    // Accepts only the intended death: a crash, or the exit with 99, would stop the test before
    // the values are checked.
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "child status " << status;
    // The kill left the writes in the log, unmerged: reopening must recover them from there.
    EXPECT_TRUE(fs::exists(path() + "-wal"));

    c.check(*open());
  }
  EXPECT_TRUE(log_.lines.empty()) << log_.joined();
}

struct DamagedFileCase {
  const char* name;
  // Must leave a file at the given path that the store will refuse; the fixture is passed so that
  // a case can start from a genuine file with write_many.
  std::function<void(SqlitePrefsTest&, const std::string& path)> make;
};

// The seed is fixed, so each run tests the same bytes and a failure can be repeated.
std::string pseudo_random_bytes(size_t n) {
  std::mt19937 rng(12345);
  std::string out(n, '\0');
  for (char& c : out) c = static_cast<char>(rng() & 0xFF);
  return out;
}

TEST_F(SqlitePrefsTest, damaged_file_is_moved_aside_and_play_continues) {
  const DamagedFileCase cases[] = {
      {"text_file",
       [](SqlitePrefsTest&, const std::string& p) {
         std::string text;
         for (int i = 0; i < 200; ++i) text += "this is not a database\n";
         write_file(p, text);
       }},
      {"random_bytes", [](SqlitePrefsTest&, const std::string& p) { write_file(p, pseudo_random_bytes(8192)); }},
      {"header_only_rest_garbage",
       [](SqlitePrefsTest&, const std::string& p) {
         // The length is given because the header string ends in a zero byte that belongs to it:
         // 16 + 8176 makes 8192 bytes, or two whole pages of 4096.
         write_file(p, std::string("SQLite format 3\0", 16) + pseudo_random_bytes(8176));
       }},
      {"another_programs_database",
       [](SqlitePrefsTest&, const std::string& p) {
         raw_sql(p, "CREATE TABLE scores (name TEXT, points INTEGER); INSERT INTO scores VALUES ('x', 1);");
       }},
      {"our_table_name_other_columns",
       [](SqlitePrefsTest&, const std::string& p) { raw_sql(p, "CREATE TABLE prefs (k TEXT PRIMARY KEY, v REAL);"); }},
      {"our_schema_from_a_future_version",
       [](SqlitePrefsTest& t, const std::string& p) {
         t.write_many(3);
         // The rows and columns stay intact; the version number alone must make the store refuse
         // the file.
         raw_sql(p, "PRAGMA user_version = 2;");
       }},
      {"damaged_page",
       [](SqlitePrefsTest& t, const std::string& p) {
         t.write_many(600);
         std::string bytes = read_file(p);
         ASSERT_GT(bytes.size(), 4096u * 4);
         // Overwrites bytes 8200 to 12287, which is the third page except for its first eight
         // bytes. The header page is untouched, so the damage shows only when the rest of the file
         // is examined.
         for (size_t i = 4096 * 2 + 8; i < 4096 * 3; ++i) bytes[i] = static_cast<char>(0xA5);
         write_file(p, bytes);
       }},
      {"truncated",
       [](SqlitePrefsTest& t, const std::string& p) {
         t.write_many(600);
         std::string bytes = read_file(p);
         ASSERT_GT(bytes.size(), 4096u * 4);
         write_file(p, std::string_view(bytes).substr(0, bytes.size() / 2));
       }},
      // SQLite reads the missing tail as zeros and its checks pass: 1234 would read as 1024.
      {"cut_by_its_last_byte",
       [](SqlitePrefsTest& t, const std::string& p) {
         t.write_many(3);
         const std::string bytes = read_file(p);
         // The loss is a single low byte: 1234 is 0x04D2, and with its last byte read as zero it
         // becomes 0x0400, or 1024.
         write_file(p, std::string_view(bytes).substr(0, bytes.size() - 1));
       }},
      {"cut_by_its_last_page",
       [](SqlitePrefsTest& t, const std::string& p) {
         t.write_many(600);
         const std::string bytes = read_file(p);
         // What remains is still a whole number of pages, so a test for a partial page would not
         // notice the cut.
         write_file(p, std::string_view(bytes).substr(0, bytes.size() - 4096));
       }},
  };
  for (const DamagedFileCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::error_code ec;
    // Also removes the copy moved aside by the previous case, so every case can expect the number
    // 1.
    fs::remove_all(dir_.path(), ec);
    fs::create_directories(dir_.path());
    c.make(*this, path());
    const std::string damaged = read_file(path());
    // Drops lines from the previous case and from any store used in preparing the file; only the
    // opening below is counted.
    log_.lines.clear();

    auto store = open();
    const std::string moved = path() + ".corrupt-1";
    ASSERT_EQ(log_.lines.size(), 1u) << log_.joined();
    EXPECT_EQ(log_.lines[0].find('\n'), std::string::npos) << log_.lines[0];
    // The space matters: the name of the moved copy begins with the same path, so searching for
    // the path alone would match the copy's name.
    EXPECT_NE(log_.lines[0].find(path() + " "), std::string::npos) << log_.lines[0];
    EXPECT_NE(log_.lines[0].find(moved), std::string::npos) << log_.lines[0];
    // The copy is byte for byte what was found, so trying to open the file changed nothing in it.
    EXPECT_EQ(read_file(moved), damaged);
    // Several cases had this key in the damaged file. The new store starts empty and does not
    // salvage rows.
    EXPECT_FALSE(store->has_key("key_number_1"));

    store->set_int("after", 5);
    // Closed first, because in a plain assignment the new store would open while the old one still
    // held the file.
    store.reset();
    store = open();
    EXPECT_EQ(store->get_int("after"), 5);
    EXPECT_EQ(log_.lines.size(), 1u) << log_.joined();
  }
}

TEST_F(SqlitePrefsTest, moving_aside_never_overwrites_an_earlier_copy) {
  // The first number is taken in advance, so the two files moved below must become 2 and 3.
  write_file(path() + ".corrupt-1", "first");
  write_file(path(), "second, not a database either, but long enough to be read as one");
  // The returned store is dropped at once, which closes the file before the next write replaces
  // it.
  open();
  write_file(path(), "third, also not a database, and again long enough to be read as one");
  open();
  EXPECT_EQ(read_file(path() + ".corrupt-1"), "first");
  EXPECT_EQ(read_file(path() + ".corrupt-2").substr(0, 6), "second");
  EXPECT_EQ(read_file(path() + ".corrupt-3").substr(0, 5), "third");
  EXPECT_EQ(log_.lines.size(), 2u) << log_.joined();
}

TEST_F(SqlitePrefsTest, foreign_database_killed_mid_session_goes_aside_whole) {
  // Another program's session, killed with its writes still in the -wal file beside the database.
  const pid_t pid = ::fork();
  ASSERT_NE(pid, -1);
  if (pid == 0) {
    sqlite3* db = nullptr;
    sqlite3_open(path().c_str(), &db);
    sqlite3_exec(db, "PRAGMA journal_mode = WAL; CREATE TABLE scores (name TEXT); INSERT INTO scores VALUES ('x');",
                 nullptr, nullptr, nullptr);
    ::kill(::getpid(), SIGKILL);
    ::_exit(99);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  // Without this log file the case would not test what it is meant to, so its presence is required
  // before going on.
  ASSERT_TRUE(fs::exists(path() + "-wal"));

  auto store = open();
  ASSERT_EQ(log_.lines.size(), 1u) << log_.joined();
  // Reading this back after a reopen shows that the new file works on its own and is not mixed
  // with the other session's log.
  store->set_int("fresh", 1);
  store.reset();
  EXPECT_EQ(open()->get_int("fresh"), 1);
  EXPECT_EQ(log_.lines.size(), 1u) << log_.joined();
  // The copy aside still holds what the killed session had only written to its log.
  EXPECT_EQ(raw_query(path() + ".corrupt-1", "SELECT count(*) FROM scores"), "1");
}

TEST_F(SqlitePrefsTest, malformed_rows_are_skipped_then_cleared_by_delete_all) {
  {
    auto store = open();
    store->set_int("good", 1);
  }
  // The second column is the kind, 0 for int and 1 for float, and the third is the value or the
  // float's bits. 1099511627776 is 2 to the 40th, far outside int32, and -1 is outside the
  // unsigned 32-bit range of float bits. The last row's key is a BLOB and not text, and the loop
  // below looks for it as "blob".
  raw_sql(path(),
          "INSERT INTO prefs VALUES ('bad_type', 7, 1);"
          "INSERT INTO prefs VALUES ('int_too_big', 0, 1099511627776);"
          "INSERT INTO prefs VALUES ('float_negative_bits', 1, -1);"
          "INSERT INTO prefs VALUES ('text_value', 0, 'abc');"
          "INSERT INTO prefs VALUES ('real_value', 1, 1.5);"
          "INSERT INTO prefs VALUES (x'626c6f62', 0, 1);");
  auto store = open();
  // Checked before the later opens, which share this log and may add lines of their own.
  ASSERT_EQ(log_.lines.size(), 1u) << log_.joined();
  EXPECT_NE(log_.lines[0].find("6 malformed"), std::string::npos) << log_.lines[0];
  EXPECT_EQ(store->get_int("good"), 1);
  for (const char* key : {"bad_type", "int_too_big", "float_negative_bits", "text_value", "real_value", "blob"}) {
    EXPECT_FALSE(store->has_key(key)) << key;
  }
  // A set on a skipped key takes the row over.
  store->set_int("bad_type", 3);
  store.reset();
  EXPECT_EQ(open()->get_int("bad_type"), 3);

  // The table still holds rows that this store skipped on loading, so a count of zero needs the
  // whole table cleared and not just the known keys.
  open()->delete_all();
  EXPECT_EQ(raw_query(path(), "SELECT count(*) FROM prefs"), "0");
}

// Every way the file can refuse writes: the store must keep values in memory for this run and
// say so exactly once, however many writes follow.
struct UnwritableCase {
  const char* name;
  // Prepares whatever the case needs in the given folder and returns the path to open.
  std::function<std::string(const TempDir&)> make_path;
  SqlitePrefsOptions options;
};

TEST_F(SqlitePrefsTest, unwritable_store_keeps_values_in_memory_and_logs_once) {
  const UnwritableCase cases[] = {
      {"folder_blocked_by_a_file",
       [](const TempDir& d) {
         // The path goes through a regular file, so the missing folders cannot be created.
         write_file(d.file("blocker"), "a file where a folder should be");
         return d.file("blocker/sub/prefs.sqlite3");
       },
       {}},
      {"path_is_a_folder", [](const TempDir& d) { return d.path().string(); }, {}},
      {"empty_path", [](const TempDir&) { return std::string(); }, {}},
      {"read_only_file",
       [](const TempDir& d) {
         // Leaves one saved row, which the read-only store loads and which delete_all must then
         // hide in memory.
         open_sqlite_prefs(d.file("ro.sqlite3"), nullptr)->set_int("existing", 1);
         return d.file("ro.sqlite3");
       },
       {.open_read_only = true}},
      {"read_only_missing_file", [](const TempDir& d) { return d.file("none.sqlite3"); }, {.open_read_only = true}},
      {"writes_refused_after_open", [](const TempDir& d) { return d.file("full.sqlite3"); },
       {.refuse_writes_after_open = true}},
  };
  for (const UnwritableCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string p = c.make_path(dir);
    // A log for each case, so that the count of one holds for every case separately.
    LogCapture log;
    auto store = open_sqlite_prefs(p, log.fn(), c.options);
    // Forty sets, then more sets and a delete: the store has to report its first trouble and stay
    // quiet afterwards.
    for (int i = 0; i < 20; ++i) {
      store->set_int("coins", i);
      store->set_float("volume", 0.5f + static_cast<float>(i));
    }
    store->set_int("gone", 1);
    store->delete_all();
    store->set_int("coins", 77);
    store->set_float("volume", -0.0f);

    EXPECT_EQ(store->get_int("coins"), 77);
    EXPECT_EQ(bits(store->get_float("volume")), bits(-0.0f));
    EXPECT_FALSE(store->has_key("gone"));
    EXPECT_FALSE(store->has_key("existing"));
    ASSERT_EQ(log.lines.size(), 1u) << log.joined();
    EXPECT_NE(log.lines[0].find("lost when the game quits"), std::string::npos) << log.lines[0];
    // The line must name the file it concerns; with an empty path there is no name to look for.
    if (!p.empty()) {
      EXPECT_NE(log.lines[0].find(p), std::string::npos) << log.lines[0];
    }
  }
}

TEST_F(SqlitePrefsTest, read_only_file_serves_saved_values_and_keeps_them) {
  {
    auto store = open();
    store->set_int("level", 4);
    store->set_float("volume", 0.5f);
  }
  auto store = open({.open_read_only = true});
  EXPECT_EQ(store->get_int("level"), 4);
  EXPECT_EQ(store->get_float("volume"), 0.5f);
  store->set_int("level", 5);
  EXPECT_EQ(store->get_int("level"), 5);
  store.reset();

  // Opened normally this time, so the 4 comes from the file and the 5 lived only in the read-only
  // session. This open adds no line, and the count below stays at one.
  EXPECT_EQ(open()->get_int("level"), 4);
  ASSERT_EQ(log_.lines.size(), 1u) << log_.joined();
  EXPECT_NE(log_.lines[0].find("read-only"), std::string::npos) << log_.lines[0];
}

// Real permission bits, as a player's machine has them. Root writes through them, so the check
// runs in a child that drops to an unprivileged user first.
TEST_F(SqlitePrefsTest, permission_denied_serves_saved_values_from_memory) {
  struct Case {
    const char* name;
    // The bits set on the database file and on its folder. A folder that refuses writes matters
    // even with a writable file, because SQLite creates its -wal and -shm files beside the
    // database.
    fs::perms file, folder;
  };
  const Case cases[] = {
      {"read_only_file", fs::perms(0444), fs::perms(0777)},
      {"read_only_folder", fs::perms(0666), fs::perms(0555)},
      {"read_only_file_and_folder", fs::perms(0444), fs::perms(0555)},
  };
  // The child's verdict, passed as its exit status. Values after 10 count up, so 11 means the
  // saved value was not loaded and 14 that the log text was wrong.
  enum Exit { kPassed = 0, kNoUnprivilegedUser = 10, kNotLoaded, kNotKept, kLogCount, kLogText };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TempDir dir;
    const std::string p = dir.file("prefs.sqlite3");
    open_sqlite_prefs(p, nullptr)->set_int("level", 4);
    const std::string saved = read_file(p);
    fs::permissions(p, c.file);
    fs::permissions(dir.path(), c.folder);

    const pid_t pid = ::fork();
    ASSERT_NE(pid, -1);
    if (pid == 0) {
      // The group is dropped before the user, because after setuid the process no longer has the
      // right to change its group. A run that is not root skips the switch and is bound by the
      // permission bits already.
      if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(kNoUnprivilegedUser);
      LogCapture log;
      int result = kPassed;
      {
        auto store = open_sqlite_prefs(p, log.fn());
        store->set_int("coins", 9);
        if (store->get_int("level") != 4) result = kNotLoaded;
        else if (store->get_int("coins") != 9) result = kNotKept;
        else if (log.lines.size() != 1) result = kLogCount;
        else if (log.lines[0].find("read-only") == std::string::npos) result = kLogText;
      }
      ::_exit(result);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    // Put back before the checks that may leave the test, so the file can be read again and the
    // folder can be emptied.
    fs::permissions(dir.path(), fs::perms(0700));
    fs::permissions(p, fs::perms(0600));
    ASSERT_TRUE(WIFEXITED(status)) << "child status " << status;
    if (WEXITSTATUS(status) == kNoUnprivilegedUser) GTEST_SKIP() << "cannot drop to an unprivileged user";
    EXPECT_EQ(WEXITSTATUS(status), kPassed);
    // Not one byte of the database changed, although the child set a value.
    EXPECT_EQ(read_file(p), saved);
  }
}

TEST_F(SqlitePrefsTest, writes_before_a_disk_failure_persist_later_ones_do_not) {
  {
    auto store = open();
    store->set_int("before", 1);
  }
  // Opening and loading still work under this option, and the failure starts with the first write.
  auto store = open({.refuse_writes_after_open = true});
  EXPECT_EQ(store->get_int("before"), 1);
  store->set_int("after", 2);
  // Clears the values in memory only; the reopened file below still has "before".
  store->delete_all();
  EXPECT_FALSE(store->has_key("before"));
  store.reset();

  store = open();
  EXPECT_EQ(store->get_int("before"), 1);
  EXPECT_FALSE(store->has_key("after"));
  ASSERT_EQ(log_.lines.size(), 1u) << log_.joined();
  EXPECT_NE(log_.lines[0].find("cannot write"), std::string::npos) << log_.lines[0];
}

// Leaves values both merged into the file and only in its -wal log, as a killed session does.
void save_merged_and_logged(const std::string& path) {
  // The temporary store closes here, which merges "level" into the file. The child's two values
  // then stay in the log, because it is killed before closing.
  open_sqlite_prefs(path, nullptr)->set_int("level", 4);
  const pid_t pid = ::fork();
  if (pid == 0) {
    auto store = open_sqlite_prefs(path, nullptr);
    store->set_int("coins", 1234);
    store->set_float("volume", 0.25f);
    ::kill(::getpid(), SIGKILL);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  // An empty log would mean that only "level" was saved, and the callers' checks would be testing
  // something else.
  ASSERT_GT(fs::file_size(path + "-wal"), 0u);
}

// What a store opened on a file it cannot use for writing must show: every saved value, one
// line saying changes are not kept, and changes that live for this run only.
void expect_saved_values_served_for_this_run(PrefsStore& store, const LogCapture& log) {
  // Expects a file prepared by save_merged_and_logged and a log with no earlier lines. The 1234
  // and 0.25 were only in the -wal file, so these reads prove that the log was read as well as the
  // main file.
  EXPECT_EQ(store.get_int("level"), 4);
  EXPECT_EQ(store.get_int("coins"), 1234);
  EXPECT_EQ(store.get_float("volume"), 0.25f);
  store.set_int("coins", 1);
  store.set_int("fresh", 2);
  EXPECT_EQ(store.get_int("coins"), 1);
  EXPECT_EQ(store.get_int("fresh"), 2);
  ASSERT_EQ(log.lines.size(), 1u) << log.joined();
  EXPECT_NE(log.lines[0].find("lost when the game quits"), std::string::npos) << log.lines[0];
}

TEST_F(SqlitePrefsTest, file_locked_by_another_program_serves_its_saved_values) {
  save_merged_and_logged(path());
  // The other program holds an exclusive lock, which keeps even readers out.
  int ready[2], done[2];
  // The first pipe tells the parent that the lock is held, and the second tells the child when to
  // let go.
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(done), 0);
  const pid_t holder = ::fork();
  ASSERT_NE(holder, -1);
  if (holder == 0) {
    sqlite3* db = nullptr;
    sqlite3_open(path().c_str(), &db);
    // In WAL mode BEGIN EXCLUSIVE still lets readers in; the exclusive locking mode is what keeps
    // them out, so it is set before the file is first used.
    const int rc = sqlite3_exec(db, "PRAGMA locking_mode = EXCLUSIVE; BEGIN EXCLUSIVE; SELECT count(*) FROM prefs;",
                                nullptr, nullptr, nullptr);
    char c = rc == SQLITE_OK ? 'y' : 'n';
    (void)!::write(ready[1], &c, 1);
    (void)!::read(done[0], &c, 1);
    ::_exit(0);
  }
  char c = 0;
  // Blocks until the child has reported, so the store below cannot open ahead of the lock. An 'n'
  // means the lock was not obtained.
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  ASSERT_EQ(c, 'y');
  {
    // The child keeps its lock until it is told to stop, so a longer wait could not succeed and
    // would only slow the test.
    auto store = open({.busy_wait_ms = 50});
    expect_saved_values_served_for_this_run(*store, log_);
    EXPECT_NE(log_.lines[0].find("locked"), std::string::npos) << log_.lines[0];
  }
  (void)!::write(done[1], "x", 1);
  int status = 0;
  // The child must be gone, and its lock with it, before the file is opened again.
  ASSERT_EQ(::waitpid(holder, &status, 0), holder);
  for (int fd : {ready[0], ready[1], done[0], done[1]}) ::close(fd);
  // Nothing of this run reached the file; everything saved before is still there.
  auto again = open();
  EXPECT_EQ(again->get_int("coins"), 1234);
  EXPECT_FALSE(again->has_key("fresh"));
  EXPECT_EQ(log_.lines.size(), 1u) << log_.joined();
}

// Fills the file system holding `dir` until a write is refused.
void fill_up(const fs::path& dir) {
  // Leaves a file named "filler" that the caller removes to make room again. Call it only on a
  // file system of limited size, since it stops only when a write fails.
  std::ofstream out(dir / "filler", std::ios::binary | std::ios::app);
  const std::string chunk(4096, 'f');
  // Each chunk is flushed, because a refused write could otherwise sit unnoticed in the stream's
  // buffer.
  while (out.write(chunk.data(), static_cast<std::streamsize>(chunk.size())) && out.flush()) {
  }
}

// A small file system of its own, filled up, in a mount namespace of a child process so that
// nothing is left mounted whatever happens. Needs the right to mount, else skipped.
TEST_F(SqlitePrefsTest, full_disk_keeps_play_going_with_every_saved_value) {
  // As in the permission test, the child reports by exit status: 10 leads to a skip, and the
  // values after it name the step that failed.
  enum Exit { kPassed = 0, kCannotMount = 10, kWriteNotKept, kWriteLogs, kNotServed, kStartLogs, kEarlierLost, kShmLeft };
  const pid_t pid = ::fork();
  ASSERT_NE(pid, -1);
  if (pid == 0) {
    const std::string mnt = dir_.file("small");
    fs::create_directories(mnt);
    // The new namespace may still share mount events with the old one, so every mount is made
    // private before the tmpfs is added; otherwise it could appear outside the child.
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("tmpfs", mnt.c_str(), "tmpfs", 0, "size=256k") != 0) {
      ::_exit(kCannotMount);
    }
    const std::string p = mnt + "/prefs.sqlite3";
    // The disk fills during play: the write fails, the value stays for the run, one line says so.
    {
      LogCapture log;
      auto store = open_sqlite_prefs(p, log.fn());
      store->set_int("level", 4);
      fill_up(mnt);
      for (int i = 0; i < 5; ++i) store->set_int("coins", 1234 + i);
      // The loop sets 1234 to 1238, and the last value must be readable although the disk had no
      // room.
      if (store->get_int("coins") != 1238) ::_exit(kWriteNotKept);
      if (log.lines.size() != 1 || log.lines[0].find("lost when the game quits") == std::string::npos) {
        ::_exit(kWriteLogs);
      }
    }
    // The disk is full at start, with no -shm file left to reuse: the saved values are still served.
    fs::remove(mnt + "/filler");
    // Opened and closed while there is room, so that the clean close removes the -shm file. The
    // next line makes sure of it, since a leftover would spare the store from creating one on the
    // full disk.
    open_sqlite_prefs(p, nullptr);
    if (fs::exists(p + "-shm")) ::_exit(kShmLeft);
    fill_up(mnt);
    LogCapture log;
    auto store = open_sqlite_prefs(p, log.fn());
    if (store->get_int("level") != 4) ::_exit(kNotServed);
    store->set_int("coins", 1);
    // Covers the whole session: failing to open for writing and the later set together produce one
    // line.
    if (store->get_int("coins") != 1 || log.lines.size() != 1) ::_exit(kStartLogs);
    store.reset();
    fs::remove(mnt + "/filler");
    // With room again the file opens normally and still has the value from before the disk filled.
    if (open_sqlite_prefs(p, nullptr)->get_int("level") != 4) ::_exit(kEarlierLost);
    ::_exit(kPassed);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status)) << "child status " << status;
  if (WEXITSTATUS(status) == kCannotMount) GTEST_SKIP() << "cannot mount a small tmpfs here (needs CAP_SYS_ADMIN)";
  EXPECT_EQ(WEXITSTATUS(status), kPassed);
}

TEST_F(SqlitePrefsTest, relative_name_starting_with_file_colon_is_a_plain_file) {
  const fs::path cwd = fs::current_path();
  // The name must be relative to start with "file:", so the test moves into its own folder. The
  // old one is restored below, before the temporary folder is removed.
  fs::current_path(dir_.path());
  {
    // Read as a URI, this would be an in-memory database that forgets everything.
    auto store = open_sqlite_prefs("file:prefs?mode=memory", log_.fn());
    store->set_int("k", 3);
  }
  EXPECT_EQ(open_sqlite_prefs("file:prefs?mode=memory", log_.fn())->get_int("k"), 3);
  // The whole text, question mark included, is the file's name.
  EXPECT_TRUE(fs::exists(dir_.path() / "file:prefs?mode=memory"));
  fs::current_path(cwd);
  EXPECT_TRUE(log_.lines.empty()) << log_.joined();
}

TEST_F(SqlitePrefsTest, throwing_logger_does_not_escape) {
  write_file(dir_.file("blocker"), "x");
  const LogFn thrower = [](std::string_view) { throw std::runtime_error("logger broke"); };
  std::unique_ptr<PrefsStore> store;
  // The path runs through a regular file, so opening has something to report and the logger does
  // throw. The caller must still get a store that holds values.
  EXPECT_NO_THROW(store = open_sqlite_prefs(dir_.file("blocker/prefs.sqlite3"), thrower));
  ASSERT_NE(store, nullptr);
  EXPECT_NO_THROW(store->set_int("k", 1));
  EXPECT_EQ(store->get_int("k"), 1);
}

// ---------------------------------------------------------------------------------------------

class ScopedEnv {
 public:
  // An empty optional removes the variable, whereas an empty string sets it to nothing; the path
  // test needs both. The old value is copied, because the pointer from getenv may not survive the
  // setenv that follows.
  ScopedEnv(const char* name, const std::optional<std::string>& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) ::setenv(name, value->c_str(), 1);
    else ::unsetenv(name);
  }
  // A variable that did not exist before is removed again, not left empty.
  ~ScopedEnv() {
    if (old_) ::setenv(name_, old_->c_str(), 1);
    else ::unsetenv(name_);
  }
  // A copy would restore the old value a second time, possibly over a newer setting.
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  // Only the pointer is kept, so the name must outlive the object; the callers pass string
  // literals.
  const char* name_;
  std::optional<std::string> old_;
};

TEST(DefaultPrefsPath, follows_xdg_then_home_then_working_folder) {
  struct Case {
    std::optional<std::string> xdg, home;
    std::string expected;
  };
  // A trailing slash is not doubled, and an empty or relative XDG_DATA_HOME is ignored in favour
  // of HOME. An empty HOME counts as unset, and the file then goes into the working folder under a
  // longer name, without a laserwing folder.
  const Case cases[] = {
      {"/data", "/home/u", "/data/laserwing/prefs.sqlite3"},
      {"/data/", "/home/u", "/data/laserwing/prefs.sqlite3"},
      {"", "/home/u", "/home/u/.local/share/laserwing/prefs.sqlite3"},
      {"relative/data", "/home/u", "/home/u/.local/share/laserwing/prefs.sqlite3"},
      {std::nullopt, "/home/u/", "/home/u/.local/share/laserwing/prefs.sqlite3"},
      {std::nullopt, "", "./laserwing-prefs.sqlite3"},
      {std::nullopt, std::nullopt, "./laserwing-prefs.sqlite3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.xdg.value_or("<unset>") + " | " + c.home.value_or("<unset>"));
    // Both variables are restored at the end of each pass, so no case sees the settings of the one
    // before.
    ScopedEnv xdg("XDG_DATA_HOME", c.xdg);
    ScopedEnv home("HOME", c.home);
    EXPECT_EQ(default_prefs_path(), c.expected);
  }
}

}  // namespace
}  // namespace lw
