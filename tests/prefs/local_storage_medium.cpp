// The web build's persistent store for the store contract: the page's localStorage (under node,
// the stand-in the test harness provides), under a prefix of its own for each test.
#include <string>

#include "platform/prefs/local_storage_prefs.hpp"
#include "tests/prefs/prefs_test_support.hpp"

namespace lw::prefs_test {
namespace {

class LocalStorageMedium final : public StoreMedium {
 public:
  LocalStorageMedium() : prefix_("lw_contract_" + std::to_string(++count_) + "/") {}
  ~LocalStorageMedium() override { open_local_storage_prefs(prefix_, nullptr)->delete_all(); }
  std::unique_ptr<PrefsStore> open(LogFn log) override { return open_local_storage_prefs(prefix_, std::move(log)); }

 private:
  static inline int count_ = 0;
  std::string prefix_;
};

}  // namespace

std::vector<PersistentStore> persistent_stores() {
  return {{"LocalStorage", [] { return std::make_unique<LocalStorageMedium>(); }}};
}

}  // namespace lw::prefs_test
