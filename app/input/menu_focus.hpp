#pragma once
// Which button a keyboard or gamepad moves the menu highlight to: from the focused one, the
// nearest in the pressed direction, preferring those straight in line over those off to the
// side. Pure geometry on screen rectangles; the input router keeps the focus and presses it.

#include <cstddef>
#include <span>

#include "platform/ui.hpp"

namespace lw {

enum class FocusMove { up, down, left, right };

inline constexpr std::size_t kNoFocus = static_cast<std::size_t>(-1);

// The candidate to move to from `from` (an index into `rects`), or `from` itself when nothing
// lies that way; those within 45 degrees of the direction win over those further aside. With
// no focus yet (kNoFocus) it gives the first focus instead.
std::size_t next_focus(std::span<const Rect> rects, std::size_t from, FocusMove move);

// Where the highlight starts: the topmost candidate, the leftmost of a row; kNoFocus if none.
std::size_t first_focus(std::span<const Rect> rects);

}  // namespace lw
