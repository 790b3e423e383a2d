/*
 * Saves a small font atlas to disk, loads it back and compares it bit for bit, then damages the
 * saved bytes and expects the loader to refuse them with a message that tells why. The damage is
 * made in memory on a copy of a good file and written over the same path, so the tests depend on
 * the byte offsets of the format. Each test works in its own temporary directory, which is removed
 * afterwards.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "app/ui/font_atlas_file.hpp"

namespace lw {
namespace {

// A tiny atlas with odd values: the file must give back every bit.
FontAtlas small_atlas() {
  // The parts must agree with each other or the loader refuses them: 4 * 2 = 8 pixels, glyph codes
  // in rising order, texture coordinates within 0 to 1 and a replacement glyph present. The 'A'
  // spans u 0 to 0.75 of 4 pixels, which is its width of 3.
  FontAtlas a;
  a.width = 4;
  a.height = 2;
  a.pixels = {0, 1, 127, 128, 200, 254, 255, 3};
  a.sdf_spread = 4.5f;
  a.metrics.base_size = 32.0f;
  a.metrics.ascent = 29.7f;
  a.metrics.descent = 7.3f;
  a.metrics.line_height = 37.25f;
  a.metrics.glyphs = {
      {U' ', 10.1f, 0, 0, 0, 0, 0, 0, 0, 0},
      {U'A', 21.5f, -1.0f, -23.0f, 3.0f, 2.0f, 0.0f, 0.0f, 0.75f, 1.0f},
      {replacement_char, 30.0f, 0.5f, -20.0f, 1.0f, 1.0f, 0.75f, 0.5f, 1.0f, 1.0f},
  };
  return a;
}

std::vector<std::uint8_t> read_all(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_all(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void put_u32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
  // Writes the low byte first, over bytes that must already exist: the value 2 at offset 4 becomes
  // 02 00 00 00 in bytes 4 to 7.
  for (int i = 0; i < 4; ++i) b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}

void put_f32(std::vector<std::uint8_t>& b, std::size_t at, float f) {
  std::uint32_t v = 0;
  // Copies the bits unchanged, so a NaN reaches the file as a NaN.
  std::memcpy(&v, &f, sizeof v);
  put_u32(b, at, v);
}

class FontAtlasFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // The test's name is part of the directory, so tests running side by side do not overwrite
    // each other's file.
    dir_ = std::filesystem::temp_directory_path() /
           ("lw_atlas_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    std::filesystem::create_directories(dir_);
    path_ = (dir_ / "ui.lwatlas").string();
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::filesystem::path dir_;
  std::string path_;
};

TEST_F(FontAtlasFile, gives_back_every_value_bit_exact) {
  const FontAtlas a = small_atlas();
  std::string error;
  ASSERT_TRUE(save_font_atlas(path_, a, error)) << error;
  const auto b = load_font_atlas(path_, error);
  ASSERT_TRUE(b) << error;
  EXPECT_EQ(b->width, a.width);
  EXPECT_EQ(b->height, a.height);
  EXPECT_EQ(b->pixels, a.pixels);
  EXPECT_EQ(b->sdf_spread, a.sdf_spread);
  EXPECT_EQ(b->metrics.base_size, a.metrics.base_size);
  EXPECT_EQ(b->metrics.ascent, a.metrics.ascent);
  EXPECT_EQ(b->metrics.descent, a.metrics.descent);
  EXPECT_EQ(b->metrics.line_height, a.metrics.line_height);
  ASSERT_EQ(b->metrics.glyphs.size(), a.metrics.glyphs.size());
  for (std::size_t i = 0; i < a.metrics.glyphs.size(); ++i) {
    const Glyph& x = a.metrics.glyphs[i];
    const Glyph& y = b->metrics.glyphs[i];
    // Compares bits rather than values, so 0.0 and -0.0 would count as different.
    EXPECT_EQ(std::memcmp(&x, &y, sizeof x), 0) << "glyph " << i;
  }
  EXPECT_EQ(b->metrics.find(U'Z')->code, replacement_char);
}

TEST_F(FontAtlasFile, every_cut_short_file_is_refused) {
  std::string error;
  ASSERT_TRUE(save_font_atlas(path_, small_atlas(), error)) << error;
  const std::vector<std::uint8_t> whole = read_all(path_);
  // Every length from 0, an empty file, up to one byte short of the whole is tried, so a cut
  // inside the header, the glyphs or the pixels is covered.
  for (std::size_t n = 0; n < whole.size(); ++n) {
    write_all(path_, {whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(n)});
    error.clear();
    EXPECT_FALSE(load_font_atlas(path_, error)) << n << " bytes";
    EXPECT_NE(error.find(path_), std::string::npos) << error;
  }
}

TEST_F(FontAtlasFile, inconsistent_files_are_refused_with_the_reason) {
  std::string error;
  ASSERT_TRUE(save_font_atlas(path_, small_atlas(), error)) << error;
  const std::vector<std::uint8_t> good = read_all(path_);
  // Offsets: magic 0, version 4, metrics 8..28, width 28, height 32, glyph count 36, glyphs 40
  // (40 bytes each: code, advance, x0, y0, width, height, u0, v0, u1, v1), then pixels.
  constexpr std::size_t glyph0 = 40, glyph_size = 40;
  struct Case {
    const char* name;
    std::function<void(std::vector<std::uint8_t>&)> spoil;
    const char* says;
  };
  // Each entry breaks one rule and leaves the rest intact. A count of 4 glyphs needs 40 + 4 * 40 +
  // 8 = 208 bytes where the file has 168. Offset 40 + 40 + 32 is u1 of the 'A'. Making the first
  // code 'B' puts it after 'A', while 'C' in the last glyph keeps the order and only loses the
  // replacement.
  const Case cases[] = {
      {"another file", [](auto& b) { b[0] = 'P'; }, "is not a font atlas"},
      {"another version", [](auto& b) { put_u32(b, 4, 2); }, "version 2"},
      {"a huge width", [](auto& b) { put_u32(b, 28, 1u << 30); }, "claims a size"},
      {"no height", [](auto& b) { put_u32(b, 32, 0); }, "claims a size"},
      {"more glyphs than bytes", [](auto& b) { put_u32(b, 36, 4); }, "header promises"},
      {"an absurd glyph count", [](auto& b) { put_u32(b, 36, 0xFFFFFFFFu); }, "claims"},
      {"a byte too many", [](auto& b) { b.push_back(0); }, "header promises"},
      {"a NaN metric", [](auto& b) { put_f32(b, 12, std::numeric_limits<float>::quiet_NaN()); }, "not a number"},
      {"a glyph past the pixels", [](auto& b) { put_f32(b, glyph0 + glyph_size + 32, 1.5f); }, "outside"},
      {"glyphs out of order", [](auto& b) { put_u32(b, glyph0, 'B'); }, "out of order"},
      {"no replacement glyph", [](auto& b) { put_u32(b, glyph0 + 2 * glyph_size, 'C'); }, "U+FFFD"},
  };
  for (const Case& c : cases) {
    // A fresh copy for each case keeps one case's damage out of the next.
    std::vector<std::uint8_t> bytes = good;
    c.spoil(bytes);
    write_all(path_, bytes);
    error.clear();
    EXPECT_FALSE(load_font_atlas(path_, error)) << c.name;
    EXPECT_NE(error.find(c.says), std::string::npos) << c.name << ": " << error;
  }
  error.clear();
  EXPECT_FALSE(load_font_atlas((dir_ / "missing.lwatlas").string(), error));
  EXPECT_NE(error.find("cannot open"), std::string::npos) << error;
}

}  // namespace
}  // namespace lw
