#pragma once
// Conversions between UTF-8 (files, logs, JSON) and the 16-bit text units that labels hold.
// Invalid input never fails: a broken UTF-8 sequence or a lone surrogate becomes U+FFFD.

#include <string>
#include <string_view>

namespace lw {
std::u16string to_utf16(std::string_view utf8);
std::string to_utf8(std::u16string_view units);
}  // namespace lw
