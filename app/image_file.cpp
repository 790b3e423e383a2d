/*
 * Checks a bitmap's size against its pixel data, then hands it to stb_image_write, whose
 * implementation is compiled into this source.
 */
#include "app/image_file.hpp"

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

namespace lw {

bool write_png(const std::string& path, const Bitmap& image, std::string& error) {
  const auto expected = static_cast<std::size_t>(image.width) *
                        static_cast<std::size_t>(image.height) * 4;
  // A 2x3 image needs exactly 24 bytes; a shorter buffer would make the writer read past its end.
  if (image.width <= 0 || image.height <= 0 || image.rgba.size() != expected) {
    error = "cannot write '" + path + "': the image is empty or its pixel count does not match " +
            std::to_string(image.width) + "x" + std::to_string(image.height);
    return false;
  }
  if (!stbi_write_png(path.c_str(), image.width, image.height, 4, image.rgba.data(),
                      image.width * 4)) {
    error = "cannot write '" + path + "': check that its folder exists and is writable";
    return false;
  }
  return true;
}

}  // namespace lw
