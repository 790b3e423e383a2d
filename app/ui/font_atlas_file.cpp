/*
 * Serialises a glyph atlas to one flat binary block and reads it back. The saver builds the whole
 * file in memory as a 40-byte header, 40 bytes for each glyph and then the raw pixels, and writes
 * it in one go. The loader reads the file into one buffer and walks it with a cursor in the same
 * field order, so a change to one side needs the same change to the other and a new version. The
 * cursor checks no bounds: the loader must compare the buffer's length with the header first.
 */
#include "app/ui/font_atlas_file.hpp"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <vector>

namespace lw {
namespace {

// "LWFA", then a version; everything little-endian, floats as their IEEE bits.
constexpr char magic[4] = {'L', 'W', 'F', 'A'};
constexpr std::uint32_t version = 1;
constexpr std::uint32_t max_side = 8192;
constexpr std::uint32_t max_glyphs = 1u << 20;
constexpr std::size_t header_bytes = 4 + 4 + 5 * 4 + 3 * 4;
constexpr std::size_t glyph_bytes = 10 * 4;

void put_u32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  // Low byte first whatever the host's byte order: 0x01020304 is stored as 04 03 02 01.
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

void put_f32(std::vector<std::uint8_t>& out, float f) {
  std::uint32_t v = 0;
  std::memcpy(&v, &f, sizeof v);
  put_u32(out, v);
}

// Borrows the buffer, which must outlive it. Each read moves `at` by four bytes, so the order of
// calls decides which field a value lands in.
struct Reader {
  const std::vector<std::uint8_t>& data;
  std::size_t at = 0;

  std::uint32_t u32() {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(data[at + static_cast<std::size_t>(i)]) << (8 * i);
    at += 4;
    return v;
  }
  float f32() {
    const std::uint32_t v = u32();
    float f = 0.0f;
    std::memcpy(&f, &v, sizeof f);
    return f;
  }
};

}  // namespace

bool save_font_atlas(const std::string& path, const FontAtlas& atlas, std::string& error) {
  // The signs are tested first, so the casts in the size product cannot turn a negative side into
  // a huge one.
  if (atlas.width <= 0 || atlas.height <= 0 ||
      atlas.pixels.size() != static_cast<std::size_t>(atlas.width) * static_cast<std::size_t>(atlas.height)) {
    error = "the atlas to save has " + std::to_string(atlas.pixels.size()) + " pixels for " +
            std::to_string(atlas.width) + "x" + std::to_string(atlas.height);
    return false;
  }
  std::vector<std::uint8_t> out(magic, magic + 4);
  put_u32(out, version);
  const FontMetrics& m = atlas.metrics;
  for (float f : {m.base_size, m.ascent, m.descent, m.line_height, atlas.sdf_spread}) put_f32(out, f);
  put_u32(out, static_cast<std::uint32_t>(atlas.width));
  put_u32(out, static_cast<std::uint32_t>(atlas.height));
  put_u32(out, static_cast<std::uint32_t>(m.glyphs.size()));
  for (const Glyph& g : m.glyphs) {
    put_u32(out, static_cast<std::uint32_t>(g.code));
    for (float f : {g.advance, g.x0, g.y0, g.width, g.height, g.u0, g.v0, g.u1, g.v1}) put_f32(out, f);
  }
  out.insert(out.end(), atlas.pixels.begin(), atlas.pixels.end());
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
  // Closing flushes what is still buffered, so the test below also catches a write that fails only
  // at the end.
  file.close();
  if (!file) {
    error = "cannot write the font atlas '" + path + "'";
    return false;
  }
  return true;
}

std::optional<FontAtlas> load_font_atlas(const std::string& path, std::string& error) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    error = "cannot open the font atlas '" + path + "': build it again (lw_font_atlas)";
    return std::nullopt;
  }
  // In one read: the page loads this before its first frame.
  file.seekg(0, std::ios::end);
  const std::streamoff size = file.tellg();
  file.seekg(0, std::ios::beg);
  // A failed tellg gives -1 and an empty buffer; that and a failed read both end in the "is not a
  // font atlas" error below.
  std::vector<std::uint8_t> data(size > 0 ? static_cast<std::size_t>(size) : 0);
  if (size > 0 && !file.read(reinterpret_cast<char*>(data.data()), size)) data.clear();
  const auto broken = [&](const std::string& why) {
    error = "the font atlas '" + path + "' " + why + ": build it again (lw_font_atlas)";
    return std::nullopt;
  };
  if (data.size() < header_bytes || std::memcmp(data.data(), magic, 4) != 0) return broken("is not a font atlas");
  Reader in{data, 4};
  if (const std::uint32_t v = in.u32(); v != version) {
    return broken("has version " + std::to_string(v) + ", this build reads " + std::to_string(version));
  }
  FontAtlas atlas;
  FontMetrics& m = atlas.metrics;
  m.base_size = in.f32();
  m.ascent = in.f32();
  m.descent = in.f32();
  m.line_height = in.f32();
  atlas.sdf_spread = in.f32();
  const std::uint32_t width = in.u32(), height = in.u32(), count = in.u32();
  // Bounding the sides and the count before multiplying keeps `expected` near 109 million at most,
  // which fits even a 32-bit size_t.
  if (width == 0 || height == 0 || width > max_side || height > max_side) {
    return broken("claims a size of " + std::to_string(width) + "x" + std::to_string(height));
  }
  if (count > max_glyphs) return broken("claims " + std::to_string(count) + " glyphs");
  // Two glyphs and a 64x64 image need 40 + 80 + 4096 = 4216 bytes. The match must be exact, so
  // trailing bytes are refused too, and the glyph reads below cannot run past the end.
  const std::size_t expected = header_bytes + std::size_t{count} * glyph_bytes + std::size_t{width} * height;
  if (data.size() != expected) {
    return broken("holds " + std::to_string(data.size()) + " bytes where its header promises " +
                  std::to_string(expected));
  }
  for (float f : {m.base_size, m.ascent, m.descent, m.line_height, atlas.sdf_spread}) {
    if (!std::isfinite(f)) return broken("has a metric that is not a number");
  }
  // Text measuring and layout divide by the base size.
  if (!(m.base_size > 0.0f)) return broken("has no base size");
  m.glyphs.resize(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    Glyph& g = m.glyphs[i];
    g.code = static_cast<char32_t>(in.u32());
    float* fields[] = {&g.advance, &g.x0, &g.y0, &g.width, &g.height, &g.u0, &g.v0, &g.u1, &g.v1};
    for (float* f : fields) *f = in.f32();
    // Must come before the range test: a NaN compares false both ways and would pass it.
    for (float* f : fields) {
      if (!std::isfinite(*f)) return broken("has a glyph box that is not a number");
    }
    for (float uv : {g.u0, g.v0, g.u1, g.v1}) {
      if (uv < 0.0f || uv > 1.0f) return broken("has a glyph outside its pixels");
    }
    // Strictly rising codes also rule out duplicates; the binary search in find depends on this
    // order.
    if (i > 0 && !(m.glyphs[i - 1].code < g.code)) return broken("has glyphs out of order");
  }
  if (m.find(replacement_char) == nullptr || m.find(replacement_char)->code != replacement_char) {
    return broken("has no U+FFFD glyph");
  }
  atlas.width = static_cast<int>(width);
  atlas.height = static_cast<int>(height);
  // The cursor now stands just past the last glyph, so the rest is exactly width * height bytes.
  atlas.pixels.assign(data.begin() + static_cast<std::ptrdiff_t>(in.at), data.end());
  return atlas;
}

}  // namespace lw
