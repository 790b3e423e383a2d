// The native blob backend: files beside the preferences file, written whole or not at all.
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "tests/prefs/blob_store_test_support.hpp"
#include "tests/prefs/prefs_test_support.hpp"

namespace lw::blob_test {
namespace {

namespace fs = std::filesystem;
using prefs_test::TempDir;

// The directory belongs to the medium and not to a store, so blobs written through one store are
// still there for the next one opened. The prefix ends in a dot because blob names are appended to
// it directly.
class FileMedium final : public BlobMedium {
 public:
  std::unique_ptr<BlobStore> open() override { return open_file_blobs(dir_.file("prefs.sqlite3.")); }

 private:
  TempDir dir_;
};

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened reads as an empty string, so a missing blob fails the comparison
  // below.
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(FileBlobs, sit_beside_the_preferences_file_and_leave_no_temporary_file) {
  TempDir dir;
  // Takes the preferences path without the trailing dot that open_file_blobs is given; the file
  // still ends up as prefs.sqlite3.ghost_2_4.
  auto s = open_game_blobs(dir.file("prefs.sqlite3"));
  std::string error;
  ASSERT_TRUE(s->write("ghost_2_4", "path", error)) << error;
  EXPECT_EQ(read_file(dir.file("prefs.sqlite3.ghost_2_4")), "path");
  size_t files = 0;
  for (const auto& e : fs::directory_iterator(dir.path())) files += e.is_regular_file() ? 1 : 0;
  // A leftover .tmp file would make this 2.
  EXPECT_EQ(files, 1u);
}

TEST(FileBlobs, a_failing_write_says_why_and_keeps_the_old_blob) {
  TempDir dir;
  auto s = open_file_blobs(dir.file("p."));
  std::string error;
  ASSERT_TRUE(s->write("ghost_1_0", "old", error)) << error;
  // A folder where the temporary file must go: the write cannot even start.
  fs::create_directory(dir.file("p.ghost_1_0.tmp"));
  EXPECT_FALSE(s->write("ghost_1_0", "new", error));
  EXPECT_NE(error.find("p.ghost_1_0"), std::string::npos) << error;
  EXPECT_EQ(s->read("ghost_1_0", 100).bytes, "old");
  // A prefix under a plain file: no folder can be made there.
  std::ofstream(dir.file("plain")) << "x";
  auto under_file = open_file_blobs(dir.file("plain/p."));
  EXPECT_FALSE(under_file->write("ghost_1_0", "new", error));
  EXPECT_FALSE(error.empty());
  // A path that leads through a plain file cannot hold a blob, so the read is absent and not
  // failed.
  EXPECT_EQ(under_file->read("ghost_1_0", 100).status, BlobRead::Status::absent);
}

TEST(FileBlobs, an_unreadable_blob_is_a_failed_read_not_an_absent_one) {
  // Permission bits do not stop root, so the chmod below would have no effect on the read.
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
  TempDir dir;
  auto s = open_file_blobs(dir.file("p."));
  std::string error;
  ASSERT_TRUE(s->write("ghost_1_0", "x", error)) << error;
  ::chmod(dir.file("p.ghost_1_0").c_str(), 0);
  EXPECT_EQ(s->read("ghost_1_0", 100).status, BlobRead::Status::failed);
}

}  // namespace

// Stands outside the unnamed namespace so that the shared contract tests can link to it. Each call
// of the factory makes a new medium with a directory of its own.
std::vector<std::pair<std::string, std::function<std::unique_ptr<BlobMedium>()>>> persistent_blob_media() {
  return {{"Files", [] { return std::unique_ptr<BlobMedium>(new FileMedium); }}};
}

}  // namespace lw::blob_test
