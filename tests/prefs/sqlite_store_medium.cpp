// The native build's persistent store for the store contract: an SQLite file in a fresh folder.
#include "tests/prefs/prefs_test_support.hpp"

namespace lw::prefs_test {
namespace {

class SqliteMedium final : public StoreMedium {
 public:
  std::unique_ptr<PrefsStore> open(LogFn log) override { return open_sqlite_prefs(dir_.file("prefs.sqlite3"), std::move(log)); }

 private:
  TempDir dir_;
};

}  // namespace

std::vector<PersistentStore> persistent_stores() {
  return {{"Sqlite", [] { return std::make_unique<SqliteMedium>(); }}};
}

}  // namespace lw::prefs_test
