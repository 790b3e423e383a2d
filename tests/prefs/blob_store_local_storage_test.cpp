// The browser's blob backend: items under a prefix of their own, beside the preferences' items
// but never among them; a full storage fails the write and keeps the old blob; an item that is
// not base64 text is a failed read.
#include <emscripten.h>

#include "platform/prefs/prefs_store.hpp"
#include "tests/prefs/blob_store_test_support.hpp"

namespace lw::blob_test {
namespace {

class LocalStorageMedium final : public BlobMedium {
 public:
  LocalStorageMedium() : prefix_("lw_blobs_" + std::to_string(++count_) + "/") {}
  std::unique_ptr<BlobStore> open() override { return open_game_blobs(prefix_); }

 private:
  static inline int count_ = 0;
  std::string prefix_;
};

EM_JS(void, lw_test_set_item, (const char* name, const char* value), {
  globalThis.localStorage.setItem(UTF8ToString(name), UTF8ToString(value));
});

TEST(LocalStorageBlobs, a_full_storage_fails_the_write_and_keeps_the_old_blob) {
  auto s = open_game_blobs("lw_blobs_full/");
  std::string error;
  ASSERT_TRUE(s->write("ghost_1_0", "old", error)) << error;
  EM_ASM({
    globalThis.lwSavedQuota = globalThis.localStorage.quotaBytes;
    globalThis.localStorage.quotaBytes = 0;
  });
  EXPECT_FALSE(s->write("ghost_1_0", "new", error));
  EM_ASM({ globalThis.localStorage.quotaBytes = globalThis.lwSavedQuota; });
  EXPECT_NE(error.find("QuotaExceededError"), std::string::npos) << error;
  EXPECT_EQ(s->read("ghost_1_0", 100).bytes, "old");
}

TEST(LocalStorageBlobs, an_item_that_is_not_base64_is_a_failed_read_and_the_game_prefix_is_not_the_preferences) {
  lw_test_set_item("lw_blobs_bad/ghost_1_0", "not base64!");
  auto s = open_game_blobs("lw_blobs_bad/");
  const BlobRead r = s->read("ghost_1_0", 100);
  EXPECT_EQ(r.status, BlobRead::Status::failed);
  EXPECT_NE(r.error.find("base64"), std::string::npos) << r.error;
  // The preferences store owns every item under its prefix (and removes them on a reset).
  EXPECT_NE(std::string(kGameBlobsPrefix).rfind(kGamePrefsPrefix, 0), 0u);
}

}  // namespace

std::vector<std::pair<std::string, std::function<std::unique_ptr<BlobMedium>()>>> persistent_blob_media() {
  return {{"LocalStorage", [] { return std::unique_ptr<BlobMedium>(new LocalStorageMedium); }}};
}

}  // namespace lw::blob_test
