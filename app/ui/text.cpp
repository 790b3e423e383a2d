/*
 * Turns a font file into a signed-distance atlas and uses the resulting metrics to measure and
 * wrap UTF-16 text. Building rasterises each available code point, packs the bitmaps on shelves,
 * then copies them into one image and records their boxes. Measuring and wrapping decode one code
 * point at a time, look up its advance and add it to a pen width in base-size pixels, scaling to
 * the requested size only for results. Both rest on the glyph table being sorted by code, because
 * lookup is a binary search.
 */
#include "app/ui/text.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include <stb/stb_truetype.h>

namespace lw {

char32_t decode_utf16(std::u16string_view text, std::size_t& i) {
  const char16_t u = text[i++];
  if (u < 0xD800 || u > 0xDFFF) return u;
  // Only a high surrogate can start a pair. The second unit is consumed only if it completes the
  // pair, so an ordinary character after a lone surrogate is still decoded on its own.
  if (u <= 0xDBFF && i < text.size()) {
    const char16_t low = text[i];
    if (low >= 0xDC00 && low <= 0xDFFF) {
      ++i;
      // Each half carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
      return 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (low - 0xDC00);
    }
  }
  return replacement_char;
}

void decode_utf16(std::u16string_view text, std::vector<char32_t>& out) {
  out.clear();
  // No step in the loop header: the decoder itself moves i by one or two units.
  for (std::size_t i = 0; i < text.size();) out.push_back(decode_utf16(text, i));
}

// The result points into `glyphs`, so it is valid only until that vector changes.
const Glyph* FontMetrics::find(char32_t c) const {
  const auto by_code = [](const Glyph& g, char32_t code) { return g.code < code; };
  auto it = std::lower_bound(glyphs.begin(), glyphs.end(), c, by_code);
  if (it != glyphs.end() && it->code == c) return &*it;
  it = std::lower_bound(glyphs.begin(), glyphs.end(), replacement_char, by_code);
  if (it != glyphs.end() && it->code == replacement_char) return &*it;
  return nullptr;
}

namespace {

float advance_of(const FontMetrics& font, char32_t c) {
  const Glyph* g = font.find(c);
  return g ? g->advance : 0.0f;
}

}  // namespace

float measure_text(const FontMetrics& font, std::u16string_view text, float pixel_size) {
  if (font.base_size <= 0.0f) return 0.0f;
  float widest = 0.0f, line = 0.0f;
  for (std::size_t i = 0; i < text.size();) {
    const char32_t c = decode_utf16(text, i);
    if (c == U'\n') {
      widest = std::max(widest, line);
      line = 0.0f;
      continue;
    }
    line += advance_of(font, c);
  }
  // Takes in the last line, which has no '\n' to close it. With a base size of 32, advances of 20
  // and 12 at 16 pixels give 32 * 16 / 32 = 16.
  return std::max(widest, line) * pixel_size / font.base_size;
}

// Makes one pass and remembers only the latest space as a possible break. The last line is pushed
// after the loop, so empty text gives one empty line and a final '\n' gives an empty line after
// it.
void layout_lines(const FontMetrics& font, std::u16string_view text, float pixel_size,
                  float max_width, std::vector<TextLine>& out) {
  out.clear();
  const float scale = font.base_size > 0.0f ? pixel_size / font.base_size : 0.0f;
  // The limit is converted to base-size pixels to compare with unscaled advances: 100 pixels at
  // scale 0.5 become 200. Zero means no wrapping, and the floor on scale avoids a division by
  // zero.
  const float limit = max_width > 0.0f ? max_width / std::max(scale, 1e-6f) : 0.0f;

  TextLine line;
  float width = 0.0f;
  // The last space seen on this line, where it may be broken: units and width before it.
  std::size_t break_at = std::u16string_view::npos;
  float width_at_break = 0.0f;

  for (std::size_t i = 0; i < text.size();) {
    const std::size_t start = i;
    const char32_t c = decode_utf16(text, i);
    if (c == U'\n') {
      out.push_back({line.begin, start, width * scale});
      line.begin = i;
      width = 0.0f;
      break_at = std::u16string_view::npos;
      continue;
    }
    const float adv = advance_of(font, c);
    // A space never forces a break itself. With letters 10 wide, a space of 5 and a limit of 40,
    // "aa bb" overflows at the last b (35 + 10): the first line is units 0 to 2, width 20, and the
    // next starts at unit 3 with 35 - 20 - 5 = 10 already used.
    if (limit > 0.0f && c != U' ' && width + adv > limit && break_at != std::u16string_view::npos) {
      out.push_back({line.begin, break_at, width_at_break * scale});
      // The new line starts after the space; what followed it moves down with the pen.
      const float moved = width - width_at_break - advance_of(font, U' ');
      line.begin = break_at + 1;
      width = std::max(moved, 0.0f);
      // The old space belongs to the finished line; until another is seen, a long word runs on
      // unbroken.
      break_at = std::u16string_view::npos;
    }
    if (c == U' ') {
      // Recorded before the space's advance is added, so the line's width leaves out the space it
      // breaks at.
      break_at = start;
      width_at_break = width;
    }
    width += adv;
  }
  out.push_back({line.begin, text.size(), width * scale});
}

// Ranges must not overlap: a code listed twice would be baked twice, and the file loader refuses
// repeated codes.
std::vector<CodeRange> atlas_ranges() {
  return {
      {0x20, 0x7E},     // ASCII
      {0xA0, 0xFF},     // Latin-1
      {0x100, 0x17F},   // Latin Extended-A
      {0x370, 0x3FF},   // Greek
      {0x400, 0x4FF},   // Cyrillic
      {0x2010, 0x205E}, // punctuation: dashes, quotes, bullets, ellipsis
      {0x20AC, 0x20AC}, // euro sign
      {0x2122, 0x2122}, // trade mark
      {0x2190, 0x21FF}, // arrows
      {0x2600, 0x2609}, // sun, cloud, stars
      {0x2660, 0x2667}, // card suits: hearts for lives
      {0x2690, 0x269C}, // gear, flags, atom: settings and markers
      {0x2713, 0x2717}, // check and cross marks
      {0xFFFD, 0xFFFD},
  };
}

std::string find_ui_font() {
  // A set LW_FONT is final: if it cannot be opened the result is empty, with no fall back to the
  // list below.
  if (const char* env = std::getenv("LW_FONT"); env && *env) {
    return std::ifstream(env).good() ? std::string(env) : std::string();
  }
  const char* const candidates[] = {
      "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
      "/usr/share/fonts/TTF/DejaVuSans.ttf",
      "/usr/share/fonts/dejavu/DejaVuSans.ttf",
      "/usr/local/share/fonts/DejaVuSans.ttf",
  };
  for (const char* path : candidates) {
    if (std::ifstream(path).good()) return path;
  }
  return {};
}

namespace {

// Rows of glyphs, left to right, each row as tall as its tallest glyph.
struct ShelfPacker {
  int width;
  int x = 0, y = 0, row_height = 0;
  std::pair<int, int> place(int w, int h) {
    // In a 1024-wide atlas, a glyph 40 wide at x = 1000 would end at 1040, so it opens a new row.
    // The extra pixel added to x and y keeps neighbours apart.
    if (x + w > width) {
      x = 0;
      y += row_height + 1;
      row_height = 0;
    }
    const std::pair<int, int> at{x, y};
    x += w + 1;
    row_height = std::max(row_height, h);
    return at;
  }
};

// Holds a rendered glyph until every size is known and the atlas can be laid out.
struct GlyphBitmap {
  char32_t code;
  float advance, x0, y0;
  int w, h;
  std::vector<std::uint8_t> pixels;
};

}  // namespace

std::optional<FontAtlas> build_font_atlas(const std::string& font_path, float base_size,
                                          std::string& error) {
  if (font_path.empty()) {
    error = "no UI font found: install DejaVu Sans (Debian package fonts-dejavu-core) or set "
            "LW_FONT to a .ttf file";
    return std::nullopt;
  }
  std::ifstream in(font_path, std::ios::binary);
  if (!in) {
    error = "cannot open the UI font '" + font_path +
            "': install fonts-dejavu-core or set LW_FONT to a readable .ttf file";
    return std::nullopt;
  }
  const std::vector<unsigned char> data{std::istreambuf_iterator<char>(in),
                                        std::istreambuf_iterator<char>()};
  // stb_truetype keeps a pointer to the font bytes rather than a copy, so `data` must stay alive
  // and unchanged as long as `info` is used.
  stbtt_fontinfo info;
  const int offset = data.empty() ? -1 : stbtt_GetFontOffsetForIndex(data.data(), 0);
  if (offset < 0 || !stbtt_InitFont(&info, data.data(), offset)) {
    error = "'" + font_path + "' is not a TrueType font: point LW_FONT at a .ttf file";
    return std::nullopt;
  }

  FontAtlas atlas;
  const float scale = stbtt_ScaleForMappingEmToPixels(&info, base_size);
  int ascent = 0, descent = 0, gap = 0;
  stbtt_GetFontVMetrics(&info, &ascent, &descent, &gap);
  atlas.metrics.base_size = base_size;
  atlas.metrics.ascent = static_cast<float>(ascent) * scale;
  // stb_truetype gives descent as a negative number below the baseline; it is flipped here because
  // FontMetrics stores it as positive.
  atlas.metrics.descent = static_cast<float>(-descent) * scale;
  atlas.metrics.line_height = static_cast<float>(ascent - descent + gap) * scale;

  const int pad = static_cast<int>(std::ceil(atlas.sdf_spread));
  // With a spread of 4 this is 32 levels a pixel: 4 pixels outside the edge gives 128 - 4 * 32 =
  // 0. The padding leaves room for that whole fall-off.
  const float dist_scale = 128.0f / atlas.sdf_spread;

  std::vector<GlyphBitmap> bitmaps;
  for (const CodeRange& r : atlas_ranges()) {
    for (char32_t c = r.first; c <= r.last; ++c) {
      const int glyph = stbtt_FindGlyphIndex(&info, static_cast<int>(c));
      if (glyph == 0) continue;  // not in the font: drawn as U+FFFD
      int adv = 0, lsb = 0;
      stbtt_GetGlyphHMetrics(&info, glyph, &adv, &lsb);
      GlyphBitmap b{c, static_cast<float>(adv) * scale, 0, 0, 0, 0, {}};
      int xoff = 0, yoff = 0;
      unsigned char* sdf = stbtt_GetGlyphSDF(&info, scale, glyph, pad, 128, dist_scale, &b.w,
                                             &b.h, &xoff, &yoff);
      // The pixels are copied so the library's buffer can be freed at once. A glyph without a
      // bitmap still enters the list, since its advance moves the pen.
      if (sdf) {
        b.pixels.assign(sdf, sdf + static_cast<std::size_t>(b.w) * static_cast<std::size_t>(b.h));
        stbtt_FreeSDF(sdf, nullptr);
        b.x0 = static_cast<float>(xoff);
        b.y0 = static_cast<float>(yoff);
      } else {
        b.w = b.h = 0;  // blank glyphs such as the space have no outline
      }
      bitmaps.push_back(std::move(b));
    }
  }
  if (std::none_of(bitmaps.begin(), bitmaps.end(),
                   [](const GlyphBitmap& b) { return b.code == replacement_char; })) {
    error = "the UI font '" + font_path + "' has no U+FFFD glyph; use DejaVu Sans";
    return std::nullopt;
  }

  // Tallest first packs shelves tightly.
  std::vector<std::size_t> order(bitmaps.size());
  // Sorts indices, not bitmaps, so at[i] still belongs to bitmaps[i] when the pixels are copied.
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(),
            [&](std::size_t a, std::size_t b) { return bitmaps[a].h > bitmaps[b].h; });
  atlas.width = 1024;
  ShelfPacker packer{atlas.width};
  std::vector<std::pair<int, int>> at(bitmaps.size());
  for (std::size_t i : order) {
    // Blank glyphs take no room on the shelves; their empty box sits at the origin.
    at[i] = bitmaps[i].w > 0 ? packer.place(bitmaps[i].w, bitmaps[i].h) : std::pair{0, 0};
  }
  const int used = packer.y + packer.row_height + 1;
  // Doubles from 64 until the shelves fit, so 300 used rows give a height of 512.
  atlas.height = 64;
  while (atlas.height < used) atlas.height *= 2;
  atlas.pixels.assign(static_cast<std::size_t>(atlas.width) * static_cast<std::size_t>(atlas.height), 0);

  const float iw = 1.0f / static_cast<float>(atlas.width);
  const float ih = 1.0f / static_cast<float>(atlas.height);
  for (std::size_t i = 0; i < bitmaps.size(); ++i) {
    const GlyphBitmap& b = bitmaps[i];
    const auto [px, py] = at[i];
    // Copied row by row because the bitmap's rows are b.w apart and the atlas' rows atlas.width
    // apart.
    for (int row = 0; row < b.h; ++row) {
      std::copy_n(b.pixels.begin() + static_cast<std::ptrdiff_t>(row) * b.w, b.w,
                  atlas.pixels.begin() + static_cast<std::ptrdiff_t>(py + row) * atlas.width + px);
    }
    Glyph g;
    g.code = b.code;
    g.advance = b.advance;
    g.x0 = b.x0;
    g.y0 = b.y0;
    g.width = static_cast<float>(b.w);
    g.height = static_cast<float>(b.h);
    // Pixel edges become fractions of the atlas: x = 256 and width 32 in 1024 give u0 = 0.25 and
    // u1 = 0.28125.
    g.u0 = static_cast<float>(px) * iw;
    g.v0 = static_cast<float>(py) * ih;
    g.u1 = static_cast<float>(px + b.w) * iw;
    g.v1 = static_cast<float>(py + b.h) * ih;
    atlas.metrics.glyphs.push_back(g);
  }
  // Guarantees the order find needs, however atlas_ranges lists its ranges.
  std::sort(atlas.metrics.glyphs.begin(), atlas.metrics.glyphs.end(),
            [](const Glyph& a, const Glyph& b) { return a.code < b.code; });
  return atlas;
}

}  // namespace lw
