// The ghost's path: what is kept reads back exactly, anything damaged is refused with why, and
// playback follows the recorded poses over the course's clock and fades out at the end.
#include <gtest/gtest.h>

#include <cmath>

#include "content/ghost_run.hpp"

namespace lw {
namespace {

// Ghost paths are encoded, decoded, sampled and recorded, and the results are checked against
// values worked out from the inputs. One short path feeds the decoding and playback tests: three
// poses at 0, 1 and 2 seconds, with different positions, yaws and flags. Refusals are provoked by
// damaging its encoded bytes or by spoiling the path before encoding. The recorder test goes the
// other way and builds poses from frames at uneven times.
GhostPath two_second_path() {
  GhostPath p;
  p.mode = 2;
  p.level = 4;
  p.time = 2.f;
  p.interval = 1.f;
  p.poses = {{{0.f, 0.f, 0.f}, axis_angle(kWorldUp, 0.f), ghost_walking},
             {{10.f, 2.f, 0.f}, axis_angle(kWorldUp, 90.f), ghost_flying},
             {{10.f, 2.f, 10.f}, axis_angle(kWorldUp, 180.f), ghost_flying | ghost_dancing}};
  return p;
}

TEST(GhostPath, reads_back_exactly_what_was_kept) {
  const GhostPath p = two_second_path();
  GhostPath back;
  std::string why;
  ASSERT_TRUE(decode_ghost(encode_ghost(p), back, why)) << why;
  EXPECT_EQ(back.mode, 2);
  EXPECT_EQ(back.level, 4);
  EXPECT_EQ(back.time, 2.f);
  ASSERT_EQ(back.poses.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(back.poses[i].position, p.poses[i].position);
    // A quaternion and its negation are the same rotation, so the absolute dot product is
    // compared, with 1 meaning equal.
    EXPECT_NEAR(std::abs(glm::dot(back.poses[i].rotation, p.poses[i].rotation)), 1.f, 1e-6f);
    EXPECT_EQ(back.poses[i].flags, p.poses[i].flags);
  }
}

TEST(GhostPath, refuses_what_is_not_a_sound_ghost_of_this_version_and_says_why) {
  const std::string good = encode_ghost(two_second_path());
  auto with_byte = [&](size_t at, char c) {
    std::string s = good;
    s[at] = c;
    return s;
  };
  GhostPath long_one = two_second_path();
  long_one.poses.resize(kGhostMaxPoses + 1, long_one.poses.back());
  std::string far = good;
  // The limit on poses has to win over the missing bytes here: the expected reason is "too long",
  // not "truncated".
  far.replace(24, 4, "\xff\xff\xff\x7f");  // the pose count, far past the end
  const struct {
    const char* what;
    std::string bytes;
    const char* why;
  } cases[] = {
      {"empty", "", "not a ghost"},
      {"another file", "PNG\x0d\x0a and more", "not a ghost"},
      {"a later version", with_byte(4, 2), "version 2, this game reads 1"},
      {"truncated", good.substr(0, good.size() - 9), "truncated"},
      {"cut in the header", good.substr(0, 20), "truncated"},
      {"too long", encode_ghost(long_one), "too long"},
      {"a count past the end", far, "too long"},
      {"trailing bytes", good + "x", "wrong size"},
      {"a flipped byte", with_byte(40, static_cast<char>(good[40] ^ 0x10)), "checksum"},
  };
  for (const auto& c : cases) {
    GhostPath out = two_second_path();
    // The encoded paths carry mode 2, so a surviving 99 shows that decoding did not write it
    // before refusing.
    out.mode = 99;
    std::string why;
    EXPECT_FALSE(decode_ghost(c.bytes, out, why)) << c.what;
    EXPECT_NE(why.find(c.why), std::string::npos) << c.what << ": " << why;
    EXPECT_EQ(out.mode, 99) << c.what << ": a refused ghost leaves the output alone";
  }
  // Values no run makes, under a checksum that matches them: still refused.
  GhostPath bad = two_second_path();
  bad.poses[1].position.x = std::nanf("");
  std::string why;
  GhostPath out;
  EXPECT_FALSE(decode_ghost(encode_ghost(bad), out, why));
  // Rebuilding the path drops the NaN, which leaves the zero interval as the only reason to refuse
  // it.
  bad = two_second_path();
  bad.interval = 0.f;
  EXPECT_FALSE(decode_ghost(encode_ghost(bad), out, why));
  EXPECT_LE(encode_ghost(long_one).size(), ghost_max_bytes() + 29);
}

TEST(GhostPath, playback_interpolates_between_poses_waits_before_and_fades_after_the_end) {
  const GhostPath p = two_second_path();
  const GhostSample half = sample_ghost(p, 0.5f);
  EXPECT_NEAR(half.pose.position.x, 5.f, 1e-5f);
  EXPECT_NEAR(half.pose.position.y, 1.f, 1e-5f);
  EXPECT_NEAR(std::abs(glm::dot(half.pose.rotation, axis_angle(kWorldUp, 45.f))), 1.f, 1e-5f);
  // Position blends halfway, (0 + 10) / 2 = 5 in x, but flags are taken whole from the earlier
  // pose.
  EXPECT_EQ(half.pose.flags, ghost_walking);
  EXPECT_EQ(half.fade, 1.f);
  // A quarter of the way from the second pose to the third: 0 + 0.25 * 10 = 2.5.
  EXPECT_NEAR(sample_ghost(p, 1.25f).pose.position.z, 2.5f, 1e-5f);
  EXPECT_EQ(sample_ghost(p, -3.f).pose.position, p.poses[0].position);
  EXPECT_EQ(sample_ghost(p, std::nanf("")).pose.position, p.poses[0].position);
  const GhostSample end = sample_ghost(p, 2.f + 0.5f * kGhostFadeSeconds);
  EXPECT_EQ(end.pose.position, p.poses[2].position);
  EXPECT_NEAR(end.fade, 0.5f, 1e-5f);
  EXPECT_EQ(sample_ghost(p, 2.f + kGhostFadeSeconds).fade, 0.f);
}

TEST(GhostRecorder, resamples_uneven_frames_onto_the_fixed_interval) {
  GhostRecorder r;
  GhostPose a, b;
  b.position = {3.f, 0.f, 0.f};
  b.flags = ghost_flying;
  r.add(0.01f, a);
  r.add(0.01f, a);  // a paused frame: no time passes
  // One long frame crossing several slots: each slot lies on the line between the two frames.
  r.add(0.01f + 3.f * kGhostInterval, b);
  // Slots 0, 1, 2 and 3 have been reached; the repeated frame must not add a pose of its own.
  ASSERT_EQ(r.poses().size(), 4u);
  for (size_t i = 1; i < 4; ++i) {
    const float t = kGhostInterval * static_cast<float>(i);
    // A slot at time t lies t - 0.01 into a span of three intervals, over which x goes from 0 to
    // 3.
    EXPECT_NEAR(r.poses()[i].position.x, 3.f * (t - 0.01f) / (3.f * kGhostInterval), 1e-4f) << i;
    EXPECT_EQ(r.poses()[i].flags, ghost_flying);
  }
  EXPECT_FALSE(r.full());
  r.add(1e6f, b);  // far past the longest run kept
  EXPECT_TRUE(r.full());
  EXPECT_EQ(r.poses().size(), kGhostMaxPoses);
}

}  // namespace
}  // namespace lw
