#pragma once
// RGBA8 images in memory and as PNG files (stb_image_write). No GL: reading pixels back from a
// framebuffer lives in render/screenshot.hpp.

#include <cstdint>
#include <string>
#include <vector>

namespace lw {

struct Bitmap {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgba;  // row 0 at the top

  const std::uint8_t* pixel(int x, int y) const {
    return rgba.data() + (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                          static_cast<std::size_t>(x)) * 4;
  }
};

// Writes image as a PNG; false with a reason in error when the image is empty or malformed or the
// file cannot be written.
bool write_png(const std::string& path, const Bitmap& image, std::string& error);

}  // namespace lw
