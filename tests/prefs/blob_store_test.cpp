// The blob store's contract, run against memory and the persistent backend of this build (files
// natively, localStorage on the web): what is written reads back byte for byte, also after the
// game starts again; an absent blob is absent; an oversized one or a bad name is refused.
#include "tests/prefs/blob_store_test_support.hpp"

namespace lw::blob_test {
namespace {

struct Backend {
  std::string name;
  std::function<std::unique_ptr<BlobMedium>()> make;
};

class MemoryMedium final : public BlobMedium {
 public:
  std::unique_ptr<BlobStore> open() override {
    // Memory lives as long as its store: "starting again" is the same store.
    if (!store_) store_ = make_memory_blobs();
    return std::make_unique<Borrowed>(*store_);
  }

 private:
  struct Borrowed final : BlobStore {
    explicit Borrowed(BlobStore& s) : s_(s) {}
    BlobRead read(std::string_view n, size_t max) override { return s_.read(n, max); }
    bool write(std::string_view n, std::string_view b, std::string& e) override { return s_.write(n, b, e); }
    BlobStore& s_;
  };
  std::unique_ptr<BlobStore> store_;
};

void PrintTo(const Backend& b, std::ostream* os) { *os << b.name; }

std::vector<Backend> backends() {
  std::vector<Backend> out{{"Memory", [] { return std::unique_ptr<BlobMedium>(new MemoryMedium); }}};
  for (auto& b : persistent_blob_media()) out.push_back({b.first, b.second});
  return out;
}

class BlobContract : public ::testing::TestWithParam<Backend> {};

TEST_P(BlobContract, written_bytes_read_back_exactly_also_after_a_restart_and_an_overwrite) {
  auto medium = GetParam().make();
  std::string every_byte;
  for (int i = 0; i < 256; ++i) every_byte += static_cast<char>(i);
  every_byte += std::string(3, '\0');  // a length that is not a multiple of three
  std::string error;
  {
    auto s = medium->open();
    EXPECT_EQ(s->read("ghost_1_2", 1000).status, BlobRead::Status::absent);
    ASSERT_TRUE(s->write("ghost_1_2", "old", error)) << error;
    ASSERT_TRUE(s->write("ghost_1_2", every_byte, error)) << error;
    ASSERT_TRUE(s->write("empty", "", error)) << error;
  }
  auto s = medium->open();
  const BlobRead r = s->read("ghost_1_2", every_byte.size());
  ASSERT_EQ(r.status, BlobRead::Status::ok) << r.error;
  EXPECT_EQ(r.bytes, every_byte);
  const BlobRead e = s->read("empty", 10);
  EXPECT_EQ(e.status, BlobRead::Status::ok) << e.error;
  EXPECT_EQ(e.bytes, "");
  EXPECT_EQ(s->read("ghost_1_3", 1000).status, BlobRead::Status::absent);
}

TEST_P(BlobContract, refuses_an_oversized_blob_and_names_that_could_escape) {
  auto medium = GetParam().make();
  auto s = medium->open();
  std::string error;
  ASSERT_TRUE(s->write("big", std::string(301, 'x'), error)) << error;
  const BlobRead r = s->read("big", 300);
  EXPECT_EQ(r.status, BlobRead::Status::failed);
  EXPECT_NE(r.error.find("larger than 300 bytes"), std::string::npos) << r.error;
  EXPECT_TRUE(r.bytes.empty());
  EXPECT_EQ(s->read("big", 301).status, BlobRead::Status::ok);
  for (const char* bad : {"", "../prefs", "a/b", "a b", "dot.name"}) {
    EXPECT_FALSE(s->write(bad, "x", error)) << bad;
    EXPECT_EQ(s->read(bad, 10).status, BlobRead::Status::failed) << bad;
  }
  EXPECT_FALSE(s->write(std::string(65, 'a'), "x", error));
}

INSTANTIATE_TEST_SUITE_P(Backends, BlobContract, ::testing::ValuesIn(backends()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace lw::blob_test
