// The camera rig: behind the hero along the aim, never below the ground, forward exactly the
// aim, smooth while following and instant after a teleport.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "content/camera_rig.hpp"
#include "content/hero_controller.hpp"
#include "content_fixture.hpp"

namespace lw {
namespace {

using test::kFrame;

constexpr const char* kScene = R"({"objects":[
  {"name":"Hero","components":[{"type":"HeroController","fly_button":"Flybutton"}]},
  {"name":"Flybutton"},
  {"name":"PlayerCamera","components":[{"type":"CameraRig","hero":"Hero"}]}]})";

// Loads the scene and runs one frame before the test body. The accessors look their object up at
// each call, so they keep working when a test puts another runtime into rt; a reference held
// across that would dangle.
class CameraTest : public ::testing::Test {
 protected:
  void SetUp() override {
    rt = test::make_runtime();
    ASSERT_TRUE(test::load_text(*rt, kScene));
    rt->step(kFrame);
  }
  SceneObject& cam() { return test::object(*rt, "PlayerCamera"); }
  SceneObject& hero() { return test::object(*rt, "Hero"); }
  HeroController& ctl() { return test::get<HeroController>(*rt, "Hero"); }
  CameraRig& rig() { return test::get<CameraRig>(*rt, "PlayerCamera"); }
  std::unique_ptr<Runtime> rt;
};

struct Pose {
  float pitch;
  float hero_height;
};

// Takes the parameter through WithParamInterface, because TestWithParam would bring in a second
// ::testing::Test base beside the one from CameraTest.
class CameraGroundTest : public CameraTest, public ::testing::WithParamInterface<Pose> {};

TEST_P(CameraGroundTest, never_goes_below_the_ground) {
  const Pose pose = GetParam();
  hero().set_position({0.f, pose.hero_height, 0.f});
  rt->step(kFrame);  // the controller takes the new place
  ctl().pitch = pose.pitch;
  // Diving at the ground with the aim pitched as given, turning all the while.
  rt->input().press("Fly");
  rt->input().set_move_axis({0.f, 1.f});
  rt->input().set_look_axis({0.4f, 0.f});
  // Read from the rig's own settings, so the limit follows when they are tuned.
  const float lowest = rig().ground_height + rig().min_height;
  for (int i = 0; i < 240; ++i) {
    rt->step(kFrame);
    ASSERT_GE(cam().position().y, lowest) << "frame " << i;
  }
}

// Steep aims both ways and a level one, from a hero on the ground, just above it and well up in
// the air.
INSTANTIATE_TEST_SUITE_P(Aims, CameraGroundTest,
                         ::testing::Values(Pose{-65.f, 0.f}, Pose{-65.f, 20.f}, Pose{0.f, 0.f}, Pose{30.f, 0.f},
                                           Pose{55.f, 0.f}, Pose{55.f, 0.5f}, Pose{55.f, 30.f}));

TEST_F(CameraTest, looks_exactly_along_the_aim_from_behind_the_hero) {
  rt->input().set_look_axis({0.7f, 0.3f});
  rt->input().set_move_axis({0.f, 1.f});
  for (int i = 0; i < 90; ++i) {
    rt->step(kFrame);
    // A dot product of 0.99999 is an angle of about 0.26 degrees, so the view may not lag behind
    // the aim even while turning.
    ASSERT_GT(glm::dot(cam().forward(), ctl().aim_direction()), 0.99999f) << "frame " << i;
  }
  rt->input().set_look_axis({0.f, 0.f});
  rt->input().set_move_axis({0.f, 0.f});
  // With the input released, two seconds let the smoothed position catch up before it is compared
  // with the desired one.
  test::run(*rt, 2.f);
  const Vec3 to_hero = hero().position() - cam().position();
  EXPECT_GT(glm::dot(to_hero, ctl().aim_direction()), 0.f);  // the hero is ahead of the camera
  EXPECT_NEAR(glm::length(cam().position() - rig().desired_position()), 0.f, 1e-3f);
}

TEST_F(CameraTest, follows_smoothly_and_jumps_only_after_a_teleport) {
  rt->input().press("Fly");
  rt->input().set_move_axis({0.f, 1.f});
  test::run(*rt, 1.f);
  // At full flight speed the camera never moves by more than the hero does in a frame.
  for (int i = 0; i < 120; ++i) {
    const Vec3 before = cam().position();
    rt->step(kFrame);
    // The limit is a speed of 14.5 units per second turned into the distance of one frame.
    ASSERT_LT(glm::length(cam().position() - before), 14.5f * kFrame) << "frame " << i;
  }
  // About 283 units away. Only one frame follows, so a camera that went on following smoothly
  // would still be far from its desired position.
  hero().set_position({200.f, 0.f, 200.f});
  rt->step(kFrame);
  EXPECT_NEAR(glm::length(cam().position() - rig().desired_position()), 0.f, 1e-3f);
}

TEST_F(CameraTest, a_turn_swings_the_camera_round_the_hero_so_the_hero_stays_in_the_middle) {
  test::run(*rt, 1.f);
  const auto off_centre = [&] {
    const Vec3 pivot = hero().position() + kWorldUp * rig().pivot_height;
    // The angle between the view direction and the line to the hero's pivot. Rounding can make the
    // dot product of two unit vectors slightly more than 1, for which acos returns NaN, hence the
    // min.
    return glm::degrees(std::acos(std::min(1.f, glm::dot(glm::normalize(pivot - cam().position()), cam().forward()))));
  };
  // The pivot need not be exactly in the middle at rest; the turn is judged against this angle,
  // not against zero.
  const float at_rest = off_centre();
  rt->input().set_look_axis({3.f, 0.f});  // a fast flick of the mouse
  for (int i = 0; i < 60; ++i) {
    rt->step(kFrame);
    ASSERT_NEAR(off_centre(), at_rest, 0.5f) << "frame " << i;
  }
}

TEST_F(CameraTest, comes_in_front_of_a_wall_behind_the_hero) {
  // Replaces the fixture's runtime with a scene that has a wall behind the hero.
  rt = test::make_runtime();
  ASSERT_TRUE(test::load_text(*rt, R"({"objects":[
    {"name":"Hero","components":[{"type":"HeroController"}]},
    {"name":"Wall","position":[0,2,-3],"components":[{"type":"BoxCollider","size":[20,10,0.5]}]},
    {"name":"PlayerCamera","components":[{"type":"CameraRig","hero":"Hero"}]}]})"));
  test::run(*rt, 0.5f);
  const Vec3 pivot = hero().position() + kWorldUp * rig().pivot_height;
  // The wall is 0.5 thick and centred at z = -3, so its face towards the hero is at -2.75.
  EXPECT_GT(cam().position().z, -3.f + 0.25f) << "on the hero's side of the wall";
  EXPECT_LT(glm::length(cam().position() - pivot), rig().distance);
  EXPECT_GT(glm::dot(cam().forward(), ctl().aim_direction()), 0.99999f) << "still looking along the aim";
}

TEST_F(CameraTest, stands_still_while_paused) {
  rt->input().set_move_axis({0.f, 1.f});
  test::run(*rt, 0.5f);
  rt->set_time_scale(0.f);
  // Copies taken while the hero is moving and the move axis stays held. The comparison is exact,
  // so the pause has to stop the camera's smoothing as well as the hero.
  const Vec3 p = cam().position();
  const Quat q = cam().rotation();
  test::run(*rt, 1.f);
  EXPECT_EQ(cam().position(), p);
  EXPECT_EQ(cam().rotation(), q);
}

}  // namespace
}  // namespace lw
