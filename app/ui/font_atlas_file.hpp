#pragma once
// A glyph atlas built ahead of time and kept in a file, so a front door can skip building it at
// start (the browser page does: the file is smaller than the font and costs no start-up time).
// Pure: standard library only. Reading never trusts the file: every size and count is checked
// against what is really there before anything is read.

#include <optional>
#include <string>

#include "app/ui/text.hpp"

namespace lw {

// Writes atlas to path. False with a reason in error.
bool save_font_atlas(const std::string& path, const FontAtlas& atlas, std::string& error);

// Reads an atlas written by save_font_atlas. Nothing, with a reason that names the file and what
// to do, when it is missing, cut short, from another version or inconsistent.
std::optional<FontAtlas> load_font_atlas(const std::string& path, std::string& error);

}  // namespace lw
