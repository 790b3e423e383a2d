// lw_font_atlas: builds the UI's glyph atlas from a TrueType font and writes it to a file, for
// front doors that load it instead of building it at start (the browser page).
// usage: lw_font_atlas OUTPUT [FONT.ttf]   (the font defaults to the one the desktop finds)
#include <cstdio>
#include <string>

#include "app/ui/font_atlas_file.hpp"
#include "app/ui/text.hpp"

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: lw_font_atlas OUTPUT [FONT.ttf]\n");
    return 2;
  }
  const std::string font = argc == 3 ? argv[2] : lw::find_ui_font();
  std::string error;
  const auto atlas = lw::build_font_atlas(font, lw::ui_font_base_size, error);
  if (!atlas || !lw::save_font_atlas(argv[1], *atlas, error)) {
    std::fprintf(stderr, "lw_font_atlas: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
