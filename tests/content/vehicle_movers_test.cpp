// Enemy movers: patrol routes (closed and back-and-forth), hovering orbits, falling wrecks; all
// stand still while paused.

#include <gtest/gtest.h>

#include <cmath>

#include "content/vehicle_movers.hpp"
#include "content_fixture.hpp"

namespace lw {
namespace {

using test::kFrame;

// Car's closed square is 40 m round and Shuttle's single leg is 20 m, so a there-and-back trip is
// 40 m as well; the distances in the route cases are worked from these lengths. Stuck has one
// waypoint and Repeats three equal ones, so both routes have no length and give no heading of
// their own.
constexpr const char* kScene = R"({"objects":[
  {"name":"Car","components":[{"type":"PatrolMover","speed":5,
     "waypoints":[[0,0,0],[10,0,0],[10,0,10],[0,0,10]]}]},
  {"name":"Shuttle","components":[{"type":"PatrolMover","speed":5,"loop":false,
     "waypoints":[[0,0,0],[0,0,20]]}]},
  {"name":"Hover","position":[5,10,5],"components":[{"type":"HoverMover","orbit_radius":8,"orbit_speed":40,
     "bob_height":0.5,"bob_speed":0.5}]},
  {"name":"Wreck","position":[3,12,3],"components":[{"type":"FallingWreck","rest_height":0.5}]},
  {"name":"Stuck","components":[{"type":"PatrolMover","waypoints":[[4,0,4]]}]},
  {"name":"Repeats","components":[{"type":"PatrolMover","waypoints":[[1,0,1],[1,0,1],[1,0,1]]}]}]})";

class MoversTest : public ::testing::Test {
 protected:
  void SetUp() override {
    rt = test::make_runtime();
    ASSERT_TRUE(test::load_text(*rt, kScene));
    // This frame counts as driving time: each test starts one kFrame into the motion, which the
    // car test allows for in its expected z.
    rt->step(kFrame);
  }
  SceneObject& obj(const char* path) { return test::object(*rt, path); }
  std::unique_ptr<Runtime> rt;
};

struct RouteCase {
  const char* mover;
  float distance;
  Vec3 position;
  Vec3 direction;
};

class RouteTest : public MoversTest, public ::testing::WithParamInterface<RouteCase> {};

// The route is asked directly by distance, so no frames or speed are involved. Car wraps at 40 m:
// 42 becomes 2, and -5 becomes 35, on the closing leg. Shuttle mirrors after 20 m: 25 is 5 m back
// from the far end, so z is 15, and 45 is 5 m into the second trip out. A route without length
// answers its waypoint and a heading of +Z.
TEST_P(RouteTest, a_distance_along_the_route_names_a_place_and_a_heading) {
  const RouteCase c = GetParam();
  const auto p = test::get<PatrolMover>(*rt, c.mover).route_point(c.distance);
  EXPECT_NEAR(glm::length(p.position - c.position), 0.f, 1e-4f) << c.distance;
  EXPECT_NEAR(glm::length(p.direction - c.direction), 0.f, 1e-4f) << c.distance;
}

INSTANTIATE_TEST_SUITE_P(
    Routes, RouteTest,
    ::testing::Values(RouteCase{"Car", 0.f, {0, 0, 0}, {1, 0, 0}}, RouteCase{"Car", 5.f, {5, 0, 0}, {1, 0, 0}},
                      RouteCase{"Car", 15.f, {10, 0, 5}, {0, 0, 1}},
                      RouteCase{"Car", 35.f, {0, 0, 5}, {0, 0, -1}},   // the closing leg home
                      RouteCase{"Car", 42.f, {2, 0, 0}, {1, 0, 0}},    // round again
                      RouteCase{"Car", -5.f, {0, 0, 5}, {0, 0, -1}},
                      RouteCase{"Shuttle", 15.f, {0, 0, 15}, {0, 0, 1}},
                      RouteCase{"Shuttle", 25.f, {0, 0, 15}, {0, 0, -1}},  // on its way back
                      RouteCase{"Shuttle", 45.f, {0, 0, 5}, {0, 0, 1}},
                      RouteCase{"Stuck", 3.f, {4, 0, 4}, {0, 0, 1}},
                      RouteCase{"Repeats", 3.f, {1, 0, 1}, {0, 0, 1}}));

TEST_F(MoversTest, a_car_drives_its_route_at_its_speed_and_turns_into_the_road) {
  test::run(*rt, 3.f);  // 15 m: halfway up the second side
  const Vec3 p = obj("Car").position();
  EXPECT_NEAR(p.x, 10.f, 1e-3f);
  // Of the 15 m driven, 10 use up the first side and 5 go up the second; the extra 5 * kFrame is
  // the distance covered by the frame in SetUp.
  EXPECT_NEAR(p.z, 5.f + 5.f * kFrame, 0.05f);
  EXPECT_GT(glm::dot(obj("Car").forward(), Vec3{0, 0, 1}), 0.99f);
  // Degenerate routes stay put and stay finite.
  EXPECT_EQ(obj("Stuck").position(), Vec3(0.f));
  // Three equal waypoints still place the object on them, while the single waypoint above leaves
  // its object at the origin instead of moving it to (4, 0, 4).
  EXPECT_EQ(obj("Repeats").position(), Vec3(1.f, 0.f, 1.f));
}

TEST_F(MoversTest, hover_craft_keep_to_their_orbit_and_bob) {
  float lowest = 1e9f, highest = -1e9f;
  // The run has to be long enough for the bob to reach both its top and its bottom, or the two
  // extremes checked below would fall short of 10 plus and minus 0.5.
  for (int i = 0; i < 600; ++i) {
    rt->step(kFrame);
    const Vec3 p = obj("Hover").position();
    // The authored position is the centre of the orbit, not a point on it. ASSERT ends the test at
    // the first stray frame instead of repeating the failure up to 600 times.
    ASSERT_NEAR(std::hypot(p.x - 5.f, p.z - 5.f), 8.f, 1e-3f);
    lowest = std::min(lowest, p.y);
    highest = std::max(highest, p.y);
  }
  EXPECT_NEAR(lowest, 9.5f, 0.02f);
  EXPECT_NEAR(highest, 10.5f, 0.02f);
}

TEST_F(MoversTest, wrecks_fall_to_rest_and_stay) {
  test::run(*rt, 0.5f);
  const float y = obj("Wreck").position().y;
  EXPECT_LT(y, 12.f);
  EXPECT_GT(y, 0.5f);
  test::run(*rt, 3.f);
  // The comparison is exact on purpose: the last falling frame would normally overshoot, so the
  // height has to be set to rest_height itself, and the further second shows that it stays there.
  EXPECT_EQ(obj("Wreck").position().y, 0.5f);
  test::run(*rt, 1.f);
  EXPECT_EQ(obj("Wreck").position().y, 0.5f);
}

TEST_F(MoversTest, nothing_moves_while_paused) {
  test::run(*rt, 0.5f);
  // Time stops only after half a second of motion, so the wreck is in mid-fall and the others are
  // under way; movers that had not started yet would prove nothing.
  rt->set_time_scale(0.f);
  const Vec3 car = obj("Car").position(), shuttle = obj("Shuttle").position(), hover = obj("Hover").position(),
             wreck = obj("Wreck").position();
  const Quat car_heading = obj("Car").rotation();
  test::run(*rt, 2.f);
  EXPECT_EQ(obj("Car").position(), car);
  EXPECT_EQ(obj("Car").rotation(), car_heading);
  EXPECT_EQ(obj("Shuttle").position(), shuttle);
  EXPECT_EQ(obj("Hover").position(), hover);
  EXPECT_EQ(obj("Wreck").position(), wreck);
}

}  // namespace
}  // namespace lw
