// The hero controller: walking, flight only with the control available and held, aim, pausing,
// teleports by the mission start, and input it must survive.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "content/hero_controller.hpp"
#include "content_fixture.hpp"
#include "platform/animation.hpp"

namespace lw {
namespace {

using test::kFrame;

// A small scene with a hero, its flame and a flight button is run under scripted input, and the
// hero's pose, aim, velocity and animation flags are read back. Each test first calls load(),
// which builds a fresh runtime and steps one frame so the components have started. It then sets
// axes or presses "Fly", runs the scene for some seconds and checks the outcome. Input stays set
// until it is changed, so later phases of a test release or reset it themselves; only look turns
// are used up by a single frame.
std::string hero_scene(bool fly_button_active) {
  return std::string(R"({"objects":[
    {"name":"Hero","components":[{"type":"Animator"},
      {"type":"HeroController","fly_button":"Flybutton","thruster":"Hero/Flame"}],
     "children":[{"name":"Flame","active":false}]},
    {"name":"Flybutton","active":)") + (fly_button_active ? "true" : "false") + "}]}";
}

class HeroTest : public ::testing::Test {
 protected:
  // Each call replaces the runtime, so references from hero(), ctl() or anim() must not be kept
  // across it. A failed assertion in here only leaves load(), and the calling test carries on.
  void load(bool fly_button_active = true) {
    rt = test::make_runtime();
    ASSERT_TRUE(test::load_text(*rt, hero_scene(fly_button_active)));
    rt->step(kFrame);  // starts
  }
  SceneObject& hero() { return test::object(*rt, "Hero"); }
  HeroController& ctl() { return test::get<HeroController>(*rt, "Hero"); }
  Animator& anim() { return test::get<Animator>(*rt, "Hero"); }
  std::unique_ptr<Runtime> rt;
};

TEST_F(HeroTest, walks_forward_at_walking_speed_and_stays_on_the_ground) {
  load();
  rt->input().set_move_axis({0.f, 1.f});
  test::run(*rt, 3.f);
  const Vec3 p = hero().position();
  // Facing +z: about 6 m/s after a short run-up.
  EXPECT_GT(p.z, 15.f);
  // Three seconds at 6 m/s is 18 m; the run-up may only shorten that.
  EXPECT_LT(p.z, 18.1f);
  EXPECT_NEAR(p.x, 0.f, 1e-3f);
  EXPECT_EQ(p.y, 0.f);
  EXPECT_NEAR(glm::length(ctl().velocity), 6.f, 0.1f);
  EXPECT_TRUE(anim().get_bool("walk"));
  EXPECT_FALSE(anim().get_bool("fly"));

  rt->input().set_move_axis({0.f, 0.f});
  test::run(*rt, 2.f);
  EXPECT_LT(glm::length(ctl().velocity), 0.01f);
  EXPECT_FALSE(anim().get_bool("walk"));
}

TEST_F(HeroTest, strafing_right_moves_towards_the_heros_right_hand) {
  load();
  rt->input().set_move_axis({1.f, 0.f});
  test::run(*rt, 1.f);
  // Facing +z in a right-handed world with y up, the right hand points to -x.
  EXPECT_LT(hero().position().x, -2.f);
  EXPECT_NEAR(hero().position().z, 0.f, 1e-3f);
}

TEST_F(HeroTest, look_axis_turns_the_aim_and_pitch_stays_in_its_limits) {
  load();
  rt->input().set_look_axis({1.f, 0.f});
  test::run(*rt, 0.5f);
  // Half a second between these bounds means a turn rate of about 100 to 150 degrees per second.
  EXPECT_LT(ctl().yaw, -50.f);  // turning right: yaw falls
  EXPECT_GT(ctl().yaw, -75.1f);
  rt->input().set_look_axis({0.f, 0.f});
  // The body lags behind the aim, so it gets a second with the axis released to catch up.
  test::run(*rt, 1.f);
  // The body follows the aim smoothly and ends facing it.
  const Vec3 f = hero().forward();
  // With x first, atan2 measures from +z towards +x, as yaw does: facing +z gives 0 and facing +x
  // gives 90.
  EXPECT_NEAR(glm::degrees(std::atan2(f.x, f.z)), ctl().yaw, 0.5f);

  rt->input().set_look_axis({0.f, 1.f});
  test::run(*rt, 2.f);
  EXPECT_FLOAT_EQ(ctl().pitch, ctl().max_pitch);
  // For a unit direction, 0.8 upwards is a pitch of about 53 degrees.
  EXPECT_GT(ctl().aim_direction().y, 0.8f);
  rt->input().set_look_axis({0.f, -1.f});
  test::run(*rt, 3.f);
  EXPECT_FLOAT_EQ(ctl().pitch, ctl().min_pitch);
}

// A drag turns the aim by the degrees it carries, whatever the hero's turn speeds: tuning a
// scene's turn speeds must not change how far a mouse or finger turns the view.
TEST_F(HeroTest, a_look_turn_turns_by_its_degrees_whatever_the_turn_speeds) {
  for (const float speed : {40.f, 150.f, 600.f}) {
    SCOPED_TRACE(speed);
    // A new scene puts yaw and pitch back to 0, so each speed starts from the same aim.
    load();
    ctl().turn_speed = speed;
    ctl().pitch_speed = speed;
    rt->input().add_look_turn({30.f, 10.f});
    rt->step(kFrame);
    EXPECT_FLOAT_EQ(ctl().yaw, -30.f);  // right: yaw falls
    EXPECT_FLOAT_EQ(ctl().pitch, 10.f);
    rt->step(kFrame);
    EXPECT_FLOAT_EQ(ctl().yaw, -30.f) << "a turn is reported in one frame only";
    // Pitch is already 10, and the limit must hold for a single huge turn as well as for a held
    // axis.
    rt->input().add_look_turn({0.f, 1000.f});
    rt->step(kFrame);
    EXPECT_FLOAT_EQ(ctl().pitch, ctl().max_pitch);
  }
  // The player's sensitivity and invert-Y apply to a drag as to the look axis.
  load();
  ctl().look_sensitivity = 0.5f;
  ctl().invert_look_y = true;
  rt->input().add_look_turn({30.f, 10.f});
  rt->step(kFrame);
  // 30 degrees right at half sensitivity lowers yaw by 15; 10 degrees up becomes 5 and, inverted,
  // points down.
  EXPECT_FLOAT_EQ(ctl().yaw, -15.f);
  EXPECT_FLOAT_EQ(ctl().pitch, -5.f);
}

struct FlightCase {
  bool button_active;
  bool held;
  bool flies;
};

// HeroTest is already a gtest Test, so only the parameter interface is added; TestWithParam would
// bring in a second Test base.
class FlightTest : public HeroTest, public ::testing::WithParamInterface<FlightCase> {};

TEST_P(FlightTest, flies_only_with_the_control_available_and_held) {
  const FlightCase c = GetParam();
  load(c.button_active);
  if (c.held) rt->input().press("Fly");
  test::run(*rt, 2.f);
  if (c.flies) {
    // No move axis is set, so holding the control is enough to climb.
    EXPECT_GT(hero().position().y, 5.f);
    EXPECT_TRUE(ctl().flying);
    EXPECT_TRUE(anim().get_bool("fly"));
    EXPECT_TRUE(test::object(*rt, "Hero/Flame").active_self());
  } else {
    EXPECT_EQ(hero().position().y, 0.f);
    EXPECT_FALSE(ctl().flying);
    EXPECT_FALSE(anim().get_bool("fly"));
    EXPECT_FALSE(test::object(*rt, "Hero/Flame").active_self());
  }
}

// All four pairings of button and hold are covered, and only both together may fly.
INSTANTIATE_TEST_SUITE_P(Controls, FlightTest,
                         ::testing::Values(FlightCase{false, false, false}, FlightCase{false, true, false},
                                           FlightCase{true, false, false}, FlightCase{true, true, true}));

TEST_F(HeroTest, flies_where_it_aims_and_falls_back_when_the_control_is_let_go) {
  load();
  rt->input().press("Fly");
  test::run(*rt, 1.f);
  // The first second has lifted the hero off the ground; setting the pitch directly gives a known
  // climb angle without steering to it.
  ctl().pitch = 20.f;
  rt->input().set_move_axis({0.f, 1.f});
  test::run(*rt, 3.f);
  const Vec3 v = ctl().velocity;
  EXPECT_NEAR(glm::length(v), 14.f, 0.3f);
  // The vertical share of the speed gives the climb angle, which should match the 20 degree aim.
  EXPECT_NEAR(glm::degrees(std::asin(v.y / glm::length(v))), 20.f, 1.f);

  // Losing the flight control (hidden mid-flight) counts as letting go.
  test::object(*rt, "Flybutton").set_active(false);
  // "Fly" is still pressed here, so only the hidden button can end the flight.
  test::run(*rt, 0.2f);
  EXPECT_FALSE(ctl().flying);
  test::run(*rt, 6.f);
  EXPECT_EQ(hero().position().y, 0.f);
  // The move axis is still held forward, so after landing the hero walks on.
  EXPECT_TRUE(anim().get_bool("walk"));
  EXPECT_FALSE(anim().get_bool("fly"));
}

TEST_F(HeroTest, stands_still_while_the_time_scale_is_zero) {
  load();
  rt->input().press("Fly");
  rt->input().set_move_axis({0.5f, 1.f});
  test::run(*rt, 1.f);
  const Vec3 p = hero().position();
  const Quat q = hero().rotation();
  const float yaw = ctl().yaw, pitch = ctl().pitch;
  rt->set_time_scale(0.f);
  // The look axis is set only after time stops, so a controller that ignored the time scale would
  // turn the aim.
  rt->input().set_look_axis({1.f, 1.f});
  test::run(*rt, 2.f);
  EXPECT_EQ(hero().position(), p);
  EXPECT_EQ(hero().rotation(), q);
  EXPECT_EQ(ctl().yaw, yaw);
  EXPECT_EQ(ctl().pitch, pitch);
}

TEST_F(HeroTest, takes_a_pose_set_by_someone_else_as_its_new_start) {
  load();
  rt->input().set_move_axis({0.f, 1.f});
  test::run(*rt, 1.f);
  // As the mission start does: the hero is put elsewhere, facing +x.
  hero().set_position({50.f, 0.f, -20.f});
  // A yaw of 90 degrees faces +x, and the controller must take it over instead of turning the body
  // back to its old aim.
  hero().set_rotation(euler_degrees({0.f, 90.f, 0.f}));
  rt->step(kFrame);
  EXPECT_NEAR(ctl().yaw, 90.f, 1e-3f);
  test::run(*rt, 1.f);
  const Vec3 p = hero().position();
  EXPECT_GT(p.x, 51.f);  // walking along its new facing, from a standstill
  // From x = 50, one second at 6 m/s reaches 56 at most; speed kept from before the move would not
  // count as a standstill.
  EXPECT_LT(p.x, 56.1f);
  EXPECT_NEAR(p.z, -20.f, 1e-2f);
}

TEST_F(HeroTest, the_victory_dance_holds_the_hero_still) {
  load();
  anim().set_bool("complete", true);
  rt->input().set_move_axis({0.f, 1.f});
  rt->input().set_look_axis({1.f, 0.f});
  test::run(*rt, 1.f);
  EXPECT_EQ(hero().position(), Vec3(0.f));
  EXPECT_EQ(ctl().yaw, 0.f);
}

TEST_F(HeroTest, survives_broken_axes_and_stays_inside_the_world) {
  load();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  rt->input().press("Fly");
  rt->input().set_move_axis({nan, inf});
  rt->input().set_look_axis({inf, nan});
  test::run(*rt, 0.5f);
  // A NaN that once got into the pose or aim would stay there, as arithmetic on it gives NaN
  // again.
  const Vec3 p = hero().position();
  EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
  EXPECT_TRUE(std::isfinite(ctl().yaw) && std::isfinite(ctl().pitch));

  rt->input().release("Fly");
  rt->input().set_look_axis({0.f, 0.f});
  // With the soft edge moved out to the wall there is no band left in which the hero is pushed
  // back.
  ctl().soft_edge = ctl().world_half_size;  // the hard wall alone
  // Starting 1 m short of the wall, two seconds of walking would go well past it, so the position
  // must be clamped to the limit.
  hero().set_position({ctl().world_half_size - 1.f, 0.f, 0.f});
  hero().set_rotation(euler_degrees({0.f, 90.f, 0.f}));
  rt->input().set_move_axis({0.f, 1.f});
  test::run(*rt, 2.f);
  EXPECT_FLOAT_EQ(hero().position().x, ctl().world_half_size);
}

TEST_F(HeroTest, past_the_soft_edge_the_valley_pushes_the_hero_back_before_the_wall) {
  load();
  hero().set_position({ctl().soft_edge - 20.f, 0.f, 0.f});
  hero().set_rotation(euler_degrees({0.f, 90.f, 0.f}));  // facing +x, outwards
  rt->input().press("Fly");
  rt->input().set_move_axis({0.f, 1.f});
  float farthest = 0.f;
  for (int i = 0; i < 600; ++i) {
    rt->step(kFrame);
    // The hero may already be on its way back when the loop ends, so the greatest x is tracked in
    // every frame.
    farthest = std::max(farthest, hero().position().x);
  }
  EXPECT_GT(farthest, ctl().soft_edge);
  EXPECT_LT(farthest, ctl().world_half_size - 10.f) << "turned back well before the wall";
  // Only the move axis is released; "Fly" stays held, so the drift back happens in flight.
  rt->input().set_move_axis({0.f, 0.f});
  test::run(*rt, 3.f);
  EXPECT_LT(hero().position().x, farthest) << "let go, it drifts back in";
}

}  // namespace
}  // namespace lw
