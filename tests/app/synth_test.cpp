/*
 * Checks the synthesized sound clips as plain sample data, with no sound device. The ClipSet tests
 * share one set, made at 44100 Hz before the first of them runs, and only read it: they compare it
 * with a table of names, loop flags and lengths, then look at level, loop joins, end samples and
 * repeatability. The Synth test calls single synthesizers itself to see how they treat the sample
 * rate.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string_view>
#include <vector>

#include "app/audio/synth.hpp"

namespace lw {
namespace {

struct ClipExpectation {
  std::string_view name;
  bool loop;
  float min_seconds, max_seconds;
};

// Listed in the order synthesize_all_clips returns them, because the test pairs entries by index;
// a new or moved clip needs the same change here.
const ClipExpectation expected_clips[] = {
    {clips::music_menu, true, 2.0f, 12.0f},  {clips::music_mission, true, 2.0f, 12.0f},
    {clips::laser, true, 0.2f, 3.0f},        {clips::explosion, false, 0.5f, 3.0f},
    {clips::ring, false, 0.2f, 2.0f},        {clips::click, false, 0.01f, 0.2f},
    {clips::complete, false, 0.8f, 3.0f},    {clips::fail, false, 0.8f, 3.0f},
};

class ClipSet : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { set_ = new std::vector<Clip>(synthesize_all_clips(44100)); }
  static void TearDownTestSuite() {
    delete set_;
    set_ = nullptr;
  }
  static std::vector<Clip>* set_;
};
std::vector<Clip>* ClipSet::set_ = nullptr;

float rms(const std::vector<float>& s) {
  double sum = 0.0;
  for (float v : s) sum += static_cast<double>(v) * v;
  return s.empty() ? 0.0f : static_cast<float>(std::sqrt(sum / static_cast<double>(s.size())));
}

TEST_F(ClipSet, has_every_clip_with_its_loop_flag_and_length) {
  // This has to be an ASSERT: the loop indexes expected_clips up to the set's size, so a longer
  // set would read past the table.
  ASSERT_EQ(set_->size(), std::size(expected_clips));
  for (std::size_t i = 0; i < set_->size(); ++i) {
    const Clip& c = (*set_)[i];
    const ClipExpectation& e = expected_clips[i];
    EXPECT_EQ(c.name, e.name);
    EXPECT_EQ(c.loop, e.loop) << c.name;
    EXPECT_EQ(c.sample_rate, 44100) << c.name;
    EXPECT_GE(c.seconds(), e.min_seconds) << c.name;
    EXPECT_LE(c.seconds(), e.max_seconds) << c.name;
    // Compares addresses: the lookup has to return the element inside the set, not a copy of it.
    EXPECT_EQ(find_clip(*set_, e.name), &c);
  }
  EXPECT_EQ(find_clip(*set_, "no_such_clip"), nullptr);
}

TEST_F(ClipSet, clips_are_audible_finite_and_never_clip) {
  for (const Clip& c : *set_) {
    float peak = 0.0f;
    for (float s : c.samples) {
      // Checked apart from the peak because std::max(peak, NaN) keeps peak, so a NaN would slip
      // past the peak limits.
      ASSERT_TRUE(std::isfinite(s)) << c.name;
      peak = std::max(peak, std::abs(s));
    }
    EXPECT_LE(peak, 1.0f) << c.name;
    EXPECT_GT(peak, 0.3f) << c.name << " is too quiet";
    EXPECT_GT(rms(c.samples), 0.02f) << c.name << " is nearly silent";
  }
}

TEST_F(ClipSet, loops_join_without_a_click_and_one_shots_end_quietly) {
  for (const Clip& c : *set_) {
    const std::vector<float>& s = c.samples;
    ASSERT_GT(s.size(), 2u);
    if (c.loop) {
      // The jump from the last sample back to the first must look like any ordinary step of the
      // clip; a hard cut of a tone shows up as one of its largest steps.
      std::vector<float> steps;
      for (std::size_t i = 1; i < s.size(); ++i) steps.push_back(std::abs(s[i] - s[i - 1]));
      std::sort(steps.begin(), steps.end());
      // The 99th percentile: with 1000 steps this is index 990, so only the nine sorted after it
      // may be larger.
      const float typical = steps[steps.size() * 99 / 100];
      EXPECT_LE(std::abs(s.front() - s.back()), typical) << c.name;
    } else {
      EXPECT_LT(std::abs(s.back()), 0.02f) << c.name << " ends with a click";
      EXPECT_LT(std::abs(s.front()), 0.05f) << c.name << " starts with a click";
    }
  }
}

TEST_F(ClipSet, synthesis_is_repeatable) {
  const std::vector<Clip> again = synthesize_all_clips(44100);
  ASSERT_EQ(again.size(), set_->size());
  for (std::size_t i = 0; i < again.size(); ++i) {
    EXPECT_EQ(again[i].samples, (*set_)[i].samples) << again[i].name;
  }
}

TEST(Synth, unusable_sample_rates_are_clamped) {
  for (int rate : {0, -44100, 10}) {
    const Clip c = synthesize_click(rate);
    EXPECT_EQ(c.sample_rate, 8000);
    EXPECT_FALSE(c.samples.empty());
  }
  const Clip hi = synthesize_ring(48000);
  EXPECT_EQ(hi.sample_rate, 48000);
  // The length in seconds must not depend on the rate; 1 ms leaves room for rounding to whole
  // samples, about 0.02 ms each.
  EXPECT_NEAR(hi.seconds(), synthesize_ring(44100).seconds(), 1e-3f);
}

}  // namespace
}  // namespace lw
