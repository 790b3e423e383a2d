#include "app/input/menu_focus.hpp"

#include <cmath>
#include <limits>

namespace lw {
namespace {

Vec2 centre(const Rect& r) { return {r.x + 0.5f * r.w, r.y + 0.5f * r.h}; }

}  // namespace

std::size_t first_focus(std::span<const Rect> rects) {
  std::size_t best = kNoFocus;
  for (std::size_t i = 0; i < rects.size(); ++i) {
    if (best == kNoFocus) {
      best = i;
      continue;
    }
    const Vec2 c = centre(rects[i]), b = centre(rects[best]);
    // Rows are told apart by more than a few pixels, so a row of buttons starts at its left.
    if (c.y < b.y - 4.f || (std::abs(c.y - b.y) <= 4.f && c.x < b.x)) best = i;
  }
  return best;
}

std::size_t next_focus(std::span<const Rect> rects, std::size_t from, FocusMove move) {
  if (from >= rects.size()) return first_focus(rects);
  const Vec2 here = centre(rects[from]);
  const Vec2 dir = move == FocusMove::up     ? Vec2{0.f, -1.f}
                   : move == FocusMove::down ? Vec2{0.f, 1.f}
                   : move == FocusMove::left ? Vec2{-1.f, 0.f}
                                             : Vec2{1.f, 0.f};
  // Within 45 degrees of the arrow first; only when nothing lies there, anything that way.
  std::size_t best = from;
  bool best_in_line = false;
  float best_score = std::numeric_limits<float>::infinity();
  for (std::size_t i = 0; i < rects.size(); ++i) {
    if (i == from) continue;
    const Vec2 d = centre(rects[i]) - here;
    const float along = d.x * dir.x + d.y * dir.y;
    if (!(along > 1.f)) continue;  // not that way (NaN rects never are)
    const float across = std::abs(d.x * dir.y - d.y * dir.x);
    const bool in_line = across <= along;
    // Off to the side counts double: the button just below beats a nearer one in the corner.
    const float score = along + 2.f * across;
    if ((in_line && !best_in_line) || (in_line == best_in_line && score < best_score)) {
      best_score = score;
      best_in_line = in_line;
      best = i;
    }
  }
  return best;
}

}  // namespace lw
