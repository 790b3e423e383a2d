/*
 * Tests the path from UTF-16 text to placed lines: decoding into code points, measuring with font
 * metrics, breaking into lines, and building the glyph atlas those metrics come from. Decoding,
 * measuring and layout run on tables of cases, the last two with a small made-up font whose sums
 * can be done by hand. The atlas tests share one atlas built from a real font and are skipped when
 * there is none; the error tests need no font.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "app/ui/text.hpp"

namespace lw {
namespace {

struct DecodeCase {
  const char* name;
  std::u16string input;
  std::vector<char32_t> expected;
};

TEST(Utf16Decode, table_of_pairs_and_lone_surrogates) {
  const char32_t R = replacement_char;
  const DecodeCase cases[] = {
      {"empty", u"", {}},
      {"ascii", u"Ab", {U'A', U'b'}},
      {"bmp", u"\u00E9\u0416\u2192", {0xE9, 0x416, 0x2192}},
      {"pair", u"\xD83D\xDE80", {0x1F680}},
      {"pair between letters", u"a\xD83D\xDE80z", {U'a', 0x1F680, U'z'}},
      {"lowest and highest pairs", u"\xD800\xDC00\xDBFF\xDFFF", {0x10000, 0x10FFFF}},
      {"lone high at start", u"\xD83D" u"ab", {R, U'a', U'b'}},
      {"lone high in middle", u"a\xD83D" u"b", {U'a', R, U'b'}},
      {"lone high at end", u"ab\xD83D", {U'a', U'b', R}},
      {"lone low at start", u"\xDE80" u"ab", {R, U'a', U'b'}},
      {"lone low in middle", u"a\xDE80" u"b", {U'a', R, U'b'}},
      {"lone low at end", u"ab\xDE80", {U'a', U'b', R}},
      {"reversed pair", u"\xDE80\xD83D", {R, R}},
      {"two highs then low", u"\xD83D\xD83D\xDE80", {R, 0x1F680}},
      {"high then letter then low", u"\xD83D" u"x\xDE80", {R, U'x', R}},
      {"only a high", u"\xD800", {R}},
      {"replacement char itself", u"\uFFFD", {R}},
  };
  // Reused for all the cases without clearing, so decode_utf16 has to replace the old contents;
  // appending would fail from the third case on.
  std::vector<char32_t> out;
  for (const DecodeCase& c : cases) {
    decode_utf16(c.input, out);
    EXPECT_EQ(out, c.expected) << c.name;
  }
}

TEST(Utf16Decode, cut_pair_does_not_read_past_the_view) {
  // The unit right after the view is the pair's low half: a decoder that peeks past the end
  // would join them into one code point.
  const std::u16string whole = u"ok\xD83D\xDE80";
  // The view covers 'o', 'k' and the high half; the low half still lies in memory at index 3, just
  // outside it.
  const std::u16string_view cut(whole.data(), 3);
  std::vector<char32_t> out;
  decode_utf16(cut, out);
  EXPECT_EQ(out, (std::vector<char32_t>{U'o', U'k', replacement_char}));
  // The indexed overload starts at the high half and moves the index past what it read: one unit
  // for a lone surrogate, so 2 becomes 3, the end of the view.
  std::size_t i = 2;
  EXPECT_EQ(decode_utf16(cut, i), replacement_char);
  EXPECT_EQ(i, 3u);
}

// Hand-made metrics: widths are easy to add up, and U+FFFD is deliberately the widest glyph so
// that drawing a pair as two replacements instead of one shows in the sum.
FontMetrics toy_font() {
  FontMetrics f;
  // Text measured at pixel size 10 has a scale of 1, so advances add up unchanged; at 20 they
  // double.
  f.base_size = 10.0f;
  f.ascent = 8.0f;
  f.descent = 2.0f;
  f.line_height = 12.0f;
  // Kept in ascending code order, the same order the atlas test demands of real metrics.
  for (auto [c, adv] : {std::pair{U' ', 5.0f}, {U'A', 10.0f}, {U'B', 12.0f}, {replacement_char, 20.0f}}) {
    Glyph g;
    g.code = c;
    g.advance = adv;
    f.glyphs.push_back(g);
  }
  return f;
}

struct MeasureCase {
  const char* name;
  std::u16string text;
  float pixel_size;
  float width;
};

TEST(MeasureText, table) {
  const FontMetrics font = toy_font();
  // Widths are sums of advances times pixel_size / 10. "A B" is 10 + 5 + 12 = 27, and "AC" is 10 +
  // 20 = 30 because C has no glyph and takes the replacement's advance. Of "AB\nA\nBBB" the lines
  // are 22, 10 and 36 wide, and the largest counts.
  const MeasureCase cases[] = {
      {"empty", u"", 10, 0},
      {"letters", u"AB", 10, 22},
      {"scaled", u"AB", 20, 44},
      {"space", u"A B", 10, 27},
      {"missing glyph draws replacement", u"AC", 10, 30},
      {"pair outside the atlas is one replacement", u"A\xD83D\xDE80", 10, 30},
      {"lone high at end", u"A\xD83D", 10, 30},
      {"lone low at start", u"\xDE80" u"A", 10, 30},
      {"lone surrogates each draw one", u"\xDE80\xD83D", 10, 40},
      {"widest line counts", u"AB\nA\nBBB", 10, 36},
      {"trailing newline", u"AB\n", 10, 22},
  };
  for (const MeasureCase& c : cases) {
    EXPECT_FLOAT_EQ(measure_text(font, c.text, c.pixel_size), c.width) << c.name;
  }
}

TEST(MeasureText, empty_metrics_measure_zero_and_find_nothing) {
  const FontMetrics empty;
  // With no glyphs there is no replacement to fall back on either, so this is the case where find
  // returns null and measuring and layout must cope with it.
  EXPECT_EQ(empty.find(U'A'), nullptr);
  EXPECT_FLOAT_EQ(measure_text(empty, u"A\xD83D", 16), 0.0f);
  std::vector<TextLine> lines;
  layout_lines(empty, u"A B", 16, 10, lines);
  ASSERT_EQ(lines.size(), 1u);
}

// A max_width of 0 means no limit. The expected lines are the pieces of the text itself, without
// the space or newline at which it was broken.
struct LineCase {
  const char* name;
  std::u16string text;
  float max_width;
  std::vector<std::u16string> lines;
};

TEST(LayoutLines, breaks_at_newlines_and_spaces) {
  const FontMetrics font = toy_font();
  // At size 10, "AA" is 20 wide and "AA AA" is 45: a limit of 50 takes two words, as a third would
  // make 70, and a limit of 25 takes one. "AAAAAA" is 60 wide but has no space to break at. The
  // surrogate pair counts as one replacement, 20 wide, and so fits in 25.
  const LineCase cases[] = {
      {"empty is one empty line", u"", 0, {u""}},
      {"no limit keeps one line", u"AA AA AA", 0, {u"AA AA AA"}},
      {"wraps at the last space that fits", u"AA AA AA", 50, {u"AA AA", u"AA"}},
      {"every word on its own line", u"AA AA AA", 25, {u"AA", u"AA", u"AA"}},
      {"a long word stays whole", u"AAAAAA A", 25, {u"AAAAAA", u"A"}},
      {"newline breaks", u"A\nB", 0, {u"A", u"B"}},
      {"newline then wrap", u"A\nAA AA", 25, {u"A", u"AA", u"AA"}},
      {"pair is not split by a wrap", u"AA \xD83D\xDE80", 25, {u"AA", u"\xD83D\xDE80"}},
  };
  std::vector<TextLine> lines;
  for (const LineCase& c : cases) {
    layout_lines(font, c.text, 10, c.max_width, lines);
    std::vector<std::u16string> got;
    for (const TextLine& l : lines) {
      // Both bounds are asserted before substr uses them: a begin past the end of the text would
      // throw, and an end before begin would wrap round to a huge length.
      ASSERT_LE(l.begin, l.end) << c.name;
      ASSERT_LE(l.end, c.text.size()) << c.name;
      got.emplace_back(c.text.substr(l.begin, l.end - l.begin));
      // Only a line that still holds a space must fit, since it could have been broken there; a
      // single long word may stick out.
      if (c.max_width > 0 && got.back().find(u' ') != std::u16string::npos) {
        EXPECT_LE(l.width, c.max_width) << c.name;
      }
    }
    EXPECT_EQ(got, c.lines) << c.name;
  }
}

TEST(LayoutLines, line_width_matches_measure) {
  const FontMetrics font = toy_font();
  std::vector<TextLine> lines;
  layout_lines(font, u"AB BA\xD83D", 20, 0, lines);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_FLOAT_EQ(lines[0].width, measure_text(font, u"AB BA\xD83D", 20));
}

// The atlas is built once for the suite and stays null if no font is found or building fails.
// SetUp then skips the test, so the test bodies can use atlas_ without checking it.
class FontAtlasTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const std::string path = find_ui_font();
    if (path.empty()) return;
    std::string error;
    auto built = build_font_atlas(path, 32.0f, error);
    if (built) atlas_ = new FontAtlas(std::move(*built));
  }
  static void TearDownTestSuite() {
    delete atlas_;
    atlas_ = nullptr;
  }
  void SetUp() override {
    if (!atlas_) GTEST_SKIP() << "DejaVu Sans not found (install fonts-dejavu-core or set LW_FONT)";
  }
  static FontAtlas* atlas_;
};
FontAtlas* FontAtlasTest::atlas_ = nullptr;

TEST_F(FontAtlasTest, holds_every_script_the_ui_uses) {
  const FontMetrics& m = atlas_->metrics;
  for (char32_t c : {U'A', U'z', U'0', U'\u00E9', U'\u0141', U'\u03A9', U'\u0416', U'\u2192',
                     U'\u2026', U'\u2665', replacement_char}) {
    const Glyph* g = m.find(c);
    ASSERT_NE(g, nullptr);
    // A non-null result is not enough, because find answers with the replacement glyph for
    // characters the atlas lacks; the code shows that the character has a glyph of its own.
    EXPECT_EQ(g->code, c) << "U+" << std::hex << static_cast<unsigned>(c);
  }
  EXPECT_EQ(m.find(U'\u4E00')->code, replacement_char);  // CJK is not in the atlas
  EXPECT_EQ(m.find(0x1F680)->code, replacement_char);
  EXPECT_GT(m.find(U'W')->advance, m.find(U'i')->advance);
  EXPECT_GT(m.line_height, m.ascent);
  EXPECT_TRUE(std::is_sorted(m.glyphs.begin(), m.glyphs.end(),
                             [](const Glyph& a, const Glyph& b) { return a.code < b.code; }));
}

TEST_F(FontAtlasTest, glyph_boxes_lie_inside_the_atlas_and_hold_ink) {
  const FontAtlas& a = *atlas_;
  // One value per pixel, stored row by row; the index computed below as cy * width + cx depends on
  // this.
  ASSERT_EQ(a.pixels.size(), static_cast<std::size_t>(a.width) * static_cast<std::size_t>(a.height));
  for (const Glyph& g : a.metrics.glyphs) {
    ASSERT_GE(g.u0, 0.0f);
    ASSERT_LE(g.u1, 1.0f);
    ASSERT_GE(g.v0, 0.0f);
    ASSERT_LE(g.v1, 1.0f);
  }
  // The middle of a filled glyph's stem is inside the outline: above the edge value 128.
  const Glyph* bar = a.metrics.find(U'|');
  ASSERT_NE(bar, nullptr);
  // Glyph boxes are fractions of the atlas size, so the middle of the box times the width gives a
  // pixel column: 0.26 of 512 is column 133.
  const int cx = static_cast<int>((bar->u0 + bar->u1) * 0.5f * static_cast<float>(a.width));
  const int cy = static_cast<int>((bar->v0 + bar->v1) * 0.5f * static_cast<float>(a.height));
  EXPECT_GT(a.pixels[static_cast<std::size_t>(cy) * static_cast<std::size_t>(a.width) +
                     static_cast<std::size_t>(cx)],
            128);
  EXPECT_EQ(a.metrics.find(U' ')->width, 0.0f);
}

TEST(FontAtlasErrors, missing_or_bad_font_names_the_fix) {
  std::string error;
  EXPECT_FALSE(build_font_atlas("", 32, error));
  EXPECT_NE(error.find("fonts-dejavu-core"), std::string::npos) << error;
  // Cleared before the next call, so that a message left from the last one cannot satisfy the next
  // check.
  error.clear();
  EXPECT_FALSE(build_font_atlas("/nonexistent/font.ttf", 32, error));
  EXPECT_NE(error.find("LW_FONT"), std::string::npos) << error;

  const std::string junk = ::testing::TempDir() + "lw_not_a_font.ttf";
  // The temporary stream is closed at the end of this statement, so the text is on disk before the
  // font builder opens the file.
  std::ofstream(junk) << "this is not a font";
  error.clear();
  EXPECT_FALSE(build_font_atlas(junk, 32, error));
  EXPECT_NE(error.find("not a TrueType font"), std::string::npos) << error;
}

}  // namespace
}  // namespace lw
