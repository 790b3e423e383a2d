#include "app/frame_pacer.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace lw {
namespace {

TEST(FramePacer, waits_out_the_period_only_once_the_swap_is_seen_not_to_wait) {
  FramePacer pacer(60.0f);
  const float period = 1.0f / 60.0f;
  // Vsync in effect: every frame takes a whole period and nothing is added.
  for (int i = 0; i < 200; ++i) EXPECT_EQ(pacer.after_swap(period), 0.0f);
  EXPECT_FALSE(pacer.pacing());
  // No vsync: quick frames, and after a short run of them the pacer fills each period.
  float waited = 0.0f;
  for (int i = 0; i < 100; ++i) waited = pacer.after_swap(0.002f);
  EXPECT_TRUE(pacer.pacing());
  EXPECT_NEAR(waited, period - 0.002f, 1e-6f);
  // A frame slower than the period is never made slower.
  EXPECT_EQ(pacer.after_swap(0.05f), 0.0f);
}

TEST(FramePacer, a_slow_frame_breaks_the_run_of_quick_ones) {
  FramePacer pacer(60.0f);
  for (int round = 0; round < 10; ++round) {
    for (int i = 0; i < 10; ++i) pacer.after_swap(0.001f);
    pacer.after_swap(0.02f);  // a scene load, a vsync wait
  }
  EXPECT_FALSE(pacer.pacing());
}

TEST(FramePacer, nonsense_rates_and_times_fall_back_to_sixty_hertz) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (float hz : {0.0f, -1.0f, nan, 1e9f, 3.0f}) EXPECT_NEAR(FramePacer(hz).period(), 1.0f / 60.0f, 1e-7f) << hz;
  EXPECT_NEAR(FramePacer(144.0f).period(), 1.0f / 144.0f, 1e-7f);
  FramePacer pacer(60.0f);
  for (int i = 0; i < 100; ++i) pacer.after_swap(nan);
  const float w = pacer.after_swap(nan);
  EXPECT_TRUE(std::isfinite(w));
  EXPECT_NEAR(w, 1.0f / 60.0f, 1e-6f);
}

}  // namespace
}  // namespace lw
