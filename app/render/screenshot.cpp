/*
 * Copies a framebuffer's pixels into a bitmap, flips the rows in place and forces alpha to opaque.
 */
#include "app/render/screenshot.hpp"

#include <GLES3/gl3.h>

#include <algorithm>

namespace lw {

// After a GL error out is already resized and still unflipped, so use it only on true; framebuffer
// stays bound for reading.
bool read_framebuffer(unsigned framebuffer, int width, int height, Bitmap& out) {
  if (width <= 0 || height <= 0) return false;
  out.width = width;
  out.height = height;
  const std::size_t row = static_cast<std::size_t>(width) * 4;
  out.rgba.resize(row * static_cast<std::size_t>(height));
  glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, out.rgba.data());
  if (glGetError() != GL_NO_ERROR) return false;
  // GL's rows start at the bottom.
  for (int y = 0; y < height / 2; ++y) {
    // With height 5, rows 0 and 1 trade places with 4 and 3, and row 2 stays.
    auto top = out.rgba.begin() + static_cast<std::ptrdiff_t>(row) * y;
    auto bottom = out.rgba.begin() + static_cast<std::ptrdiff_t>(row) * (height - 1 - y);
    std::swap_ranges(top, top + static_cast<std::ptrdiff_t>(row), bottom);
  }
  // Drawing may have left alpha below 1; a screenshot is opaque.
  for (std::size_t i = 3; i < out.rgba.size(); i += 4) out.rgba[i] = 255;
  return true;
}

}  // namespace lw
