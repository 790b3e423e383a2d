#include "app/input/menu_focus.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace lw {
namespace {

// A main menu: a column of four wide buttons, a row of three small ones at the bottom left,
// one at the bottom right, and a gear in the top corner.
const std::vector<Rect> menu = {
    {540, 200, 200, 60},   // 0 play
    {540, 280, 200, 50},   // 1 levels
    {540, 350, 200, 50},   // 2 settings
    {540, 420, 200, 50},   // 3 exit
    {20, 650, 150, 44},    // 4 rate
    {180, 650, 150, 44},   // 5 more
    {340, 650, 150, 44},   // 6 privacy
    {1060, 650, 200, 48},  // 7 quick play
    {1200, 20, 60, 60},    // 8 gear
};

TEST(MenuFocus, arrows_walk_the_menu_as_it_is_laid_out) {
  const struct {
    std::size_t from;
    FocusMove move;
    std::size_t to;
  } cases[] = {
      {0, FocusMove::down, 1},  {1, FocusMove::down, 2},  {2, FocusMove::up, 1},
      {3, FocusMove::down, 6},  // from the column down to the nearest of the bottom row
      {4, FocusMove::right, 5}, {5, FocusMove::right, 6}, {6, FocusMove::right, 7},
      {5, FocusMove::left, 4},  {4, FocusMove::left, 4},  // nothing further left: stays
      {7, FocusMove::up, 8},    {0, FocusMove::up, 8},    {8, FocusMove::down, 7},  // the gear sits straight above quick play
      {kNoFocus, FocusMove::down, 8},  // no focus yet: the first one, whatever the arrow
  };
  for (const auto& c : cases) {
    EXPECT_EQ(next_focus(menu, c.from, c.move), c.to) << "from " << c.from << " move " << static_cast<int>(c.move);
  }
}

TEST(MenuFocus, first_focus_is_the_top_left_and_nothing_is_safe) {
  EXPECT_EQ(first_focus(menu), 8u);
  const std::vector<Rect> row = {{300, 100, 50, 50}, {100, 102, 50, 50}, {200, 400, 50, 50}};
  EXPECT_EQ(first_focus(row), 1u) << "a row starts at its left";
  EXPECT_EQ(first_focus({}), kNoFocus);
  EXPECT_EQ(next_focus({}, kNoFocus, FocusMove::up), kNoFocus);
  EXPECT_EQ(next_focus(menu, 99, FocusMove::up), 8u) << "a stale index starts over";
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const std::vector<Rect> broken = {{0, 0, 10, 10}, {nan, nan, 10, 10}, {0, 50, 10, 10}};
  EXPECT_EQ(next_focus(broken, 0, FocusMove::down), 2u);
}

}  // namespace
}  // namespace lw
