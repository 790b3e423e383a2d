#pragma once
// Reading the current frame back from GL into an Bitmap (rows top first). Needs a current context;
// call before the buffer swap.

#include "app/image_file.hpp"

namespace lw {

// Reads a width x height frame from framebuffer (0: the window's back buffer).
bool read_framebuffer(unsigned framebuffer, int width, int height, Bitmap& out);

}  // namespace lw
