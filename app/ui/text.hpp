#pragma once
// Text for the UI pass: UTF-16 decoding, glyph metrics, measuring and line layout (all pure), and
// the glyph atlas built once at start from a TrueType font with stb_truetype (CPU pixels only;
// the renderer uploads them). Never reads outside the text it is given, whatever its contents.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lw {

inline constexpr char32_t replacement_char = 0xFFFD;

// Decodes the code point starting at unit i (i < text.size()) and moves i past it. A valid
// surrogate pair is one code point; a lone high or low surrogate yields U+FFFD and consumes one
// unit, so a string cut in the middle of a pair still decodes to its end and no further.
char32_t decode_utf16(std::u16string_view text, std::size_t& i);

// Appends every code point of text to out (cleared first).
void decode_utf16(std::u16string_view text, std::vector<char32_t>& out);

// One glyph at the atlas' base size, in pixels, y down from the baseline.
struct Glyph {
  char32_t code = 0;
  float advance = 0.0f;
  float x0 = 0.0f, y0 = 0.0f;  // top-left of the bitmap relative to the pen on the baseline
  float width = 0.0f, height = 0.0f;
  float u0 = 0.0f, v0 = 0.0f, u1 = 0.0f, v1 = 0.0f;  // atlas texture coordinates
};

// What layout needs of a font: glyphs sorted by code, including U+FFFD, at base_size pixels.
struct FontMetrics {
  float base_size = 32.0f;
  float ascent = 0.0f;       // above the baseline, positive
  float descent = 0.0f;      // below the baseline, positive
  float line_height = 0.0f;  // baseline to baseline
  std::vector<Glyph> glyphs;

  // The glyph for c, or the one for U+FFFD when the font or atlas lacks c. Null only when the
  // table has neither (an empty FontMetrics).
  const Glyph* find(char32_t c) const;
};

// Width in pixels of the widest line of text at pixel_size ('\n' breaks lines).
float measure_text(const FontMetrics& font, std::u16string_view text, float pixel_size);

struct TextLine {
  std::size_t begin = 0, end = 0;  // units of the text, end exclusive, without the break itself
  float width = 0.0f;
};

// Splits text into lines at '\n' and, when max_width > 0, at spaces so that no line is wider
// than max_width (a single word wider than that stays whole on its own line).
void layout_lines(const FontMetrics& font, std::u16string_view text, float pixel_size,
                  float max_width, std::vector<TextLine>& out);

// A single-channel signed-distance atlas: 128 on the glyph edge, more inside.
struct FontAtlas {
  FontMetrics metrics;
  int width = 0, height = 0;
  std::vector<std::uint8_t> pixels;  // width * height, row 0 at the top
  float sdf_spread = 4.0f;           // base-size pixels from the edge to 0 or 255
};

// The code point ranges the atlas holds: ASCII, Latin-1, Latin Extended-A, Greek, Cyrillic,
// general punctuation, arrows and U+FFFD.
struct CodeRange {
  char32_t first, last;
};
std::vector<CodeRange> atlas_ranges();

// Looks the UI font up: LW_FONT from the environment when set, otherwise the usual places of
// DejaVu Sans. Empty when none exists.
std::string find_ui_font();

// The size glyphs are rendered at in the UI's atlas; text of other sizes scales its distances.
inline constexpr float ui_font_base_size = 32.0f;

// Builds the atlas from a font file. On failure returns nothing and error says why and how to fix.
std::optional<FontAtlas> build_font_atlas(const std::string& font_path, float base_size,
                                          std::string& error);

}  // namespace lw
