// Preferences store against the floors it sits on: a cached read against a bare unordered_map
// lookup, a committed write against a bare prepared SQLite upsert on the same kind of file.

#include <sqlite3.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <unordered_map>
#include <vector>

#include <benchmark/benchmark.h>

#include "platform/prefs/prefs_store.hpp"

namespace {

namespace fs = std::filesystem;

class TempDir {
 public:
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "lw_prefs_bench_XXXXXX").string();
    if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~TempDir() {
    std::error_code ec;
    if (!path_.empty()) fs::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  bool ok() const { return !path_.empty(); }
  std::string file(const char* name) const { return (path_ / name).string(); }

 private:
  fs::path path_;
};

// Key names of the length and shape the game uses.
std::vector<std::string> make_keys() {
  std::vector<std::string> keys;
  for (int i = 0; i < 64; ++i) keys.push_back("LevelCompleted_" + std::to_string(i));
  return keys;
}

void BM_unordered_map_find(benchmark::State& state) {
  const std::vector<std::string> keys = make_keys();
  std::unordered_map<std::string, int32_t> map;
  for (size_t i = 0; i < keys.size(); ++i) map.emplace(keys[i], static_cast<int32_t>(i));
  size_t i = 0;
  for (auto _ : state) {
    auto it = map.find(keys[i]);
    benchmark::DoNotOptimize(it == map.end() ? 0 : it->second);
    i = (i + 1) % keys.size();
  }
}
BENCHMARK(BM_unordered_map_find);

void BM_cached_get_int(benchmark::State& state) {
  TempDir dir;
  if (!dir.ok()) return state.SkipWithError("no temp folder");
  const std::vector<std::string> keys = make_keys();
  auto store = lw::open_sqlite_prefs(dir.file("prefs.sqlite3"), nullptr);
  for (size_t i = 0; i < keys.size(); ++i) store->set_int(keys[i], static_cast<int32_t>(i));
  // The game passes string_view, usually from literals; views of the same strings keep the
  // comparison about the lookup, not about where the characters live.
  std::vector<std::string_view> views(keys.begin(), keys.end());
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(store->get_int(views[i]));
    i = (i + 1) % views.size();
  }
}
BENCHMARK(BM_cached_get_int);

// The floor: the same table, journal and sync settings the store uses, nothing else.
void BM_bare_sqlite_upsert(benchmark::State& state) {
  TempDir dir;
  if (!dir.ok()) return state.SkipWithError("no temp folder");
  sqlite3* db = nullptr;
  if (sqlite3_open(dir.file("bare.sqlite3").c_str(), &db) != SQLITE_OK) {
    sqlite3_close(db);
    return state.SkipWithError("cannot open");
  }
  sqlite3_exec(db,
               "PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL;"
               "CREATE TABLE prefs (key TEXT PRIMARY KEY NOT NULL, type INTEGER NOT NULL, value INTEGER NOT NULL)"
               " WITHOUT ROWID;",
               nullptr, nullptr, nullptr);
  sqlite3_stmt* stmt = nullptr;
  sqlite3_prepare_v3(db,
                     "INSERT INTO prefs (key, type, value) VALUES (?1, ?2, ?3) "
                     "ON CONFLICT (key) DO UPDATE SET type = excluded.type, value = excluded.value",
                     -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
  const std::string key = "HighScore";
  int32_t value = 0;
  for (auto _ : state) {
    sqlite3_bind_text64(stmt, 1, key.data(), key.size(), SQLITE_STATIC, SQLITE_UTF8);
    sqlite3_bind_int64(stmt, 2, 0);
    sqlite3_bind_int64(stmt, 3, ++value);
    if (sqlite3_step(stmt) != SQLITE_DONE) state.SkipWithError("step failed");
    sqlite3_reset(stmt);
  }
  sqlite3_finalize(stmt);
  sqlite3_close(db);
}
BENCHMARK(BM_bare_sqlite_upsert);

void BM_committed_set_int(benchmark::State& state) {
  TempDir dir;
  if (!dir.ok()) return state.SkipWithError("no temp folder");
  bool failed = false;
  auto store = lw::open_sqlite_prefs(dir.file("prefs.sqlite3"), [&failed](std::string_view) { failed = true; });
  int32_t value = 0;
  // A new value every time: the store skips writes of what it already holds.
  for (auto _ : state) store->set_int("HighScore", ++value);
  if (failed) state.SkipWithError("the store fell back to memory");
}
BENCHMARK(BM_committed_set_int);

}  // namespace

BENCHMARK_MAIN();
