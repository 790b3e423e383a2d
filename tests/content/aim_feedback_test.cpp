// What the player sees of the laser's ray while firing: the crosshair's colour, a spark at the
// point hit and the distance, for an enemy, its health bar (part of its body for the ray),
// anything else, nothing at all, and with the beam off.

#include <gtest/gtest.h>

#include <string>

#include "content/aim_feedback.hpp"
#include "content_fixture.hpp"

namespace lw {
namespace {

// The camera at the origin looks along +z; `Target` is moved in front of it. Distances are read
// from the hero, 3 m in front of the camera, as the guide marker reads them.
constexpr const char* kScene = R"({"objects":[
  {"name":"Target","tag":"enemy","position":[0,0,10],"components":[{"type":"Body","kinematic":true},
     {"type":"BoxCollider","size":[2,2,2],"center":[0,-3,0]}],
   "children":[{"name":"HealthBar","position":[0,0,0],"components":[{"type":"BoxCollider","size":[2.6,0.5,2.6]}]}]},
  {"name":"Wall","position":[0,0,40],"components":[{"type":"BoxCollider","size":[4,4,1]}]},
  {"name":"Spark","active":false},
  {"name":"Hero","position":[0,0,3]},
  {"name":"PlayerCamera","components":[{"type":"RaycastDetectScript","enabled":false},
     {"type":"AimFeedback","ray":"PlayerCamera","crosshair":"Canvas/Crosshair","spark":"Spark","readout":"Canvas/Readout",
     "measure_from":"Hero"}]},
  {"name":"Canvas","components":[{"type":"Canvas"}],"children":[
    {"name":"Crosshair","components":[{"type":"UIRect"},{"type":"Image","color":[1,1,1,0.9]}]},
    {"name":"Readout","active":false,"components":[{"type":"UIRect"},{"type":"Text"}]}]}]})";

struct Case {
  const char* what;
  bool firing;
  Vec3 target;       // where the enemy's origin goes (its hull hangs 3 m below its bar)
  bool wall;         // the wall stays in line
  int32_t seen;      // 0 off, 1 nothing, 2 something else, 3 an enemy
  const char* readout;
};

class AimFeedbackTest : public ::testing::TestWithParam<Case> {};

TEST_P(AimFeedbackTest, shows_what_the_ray_meets) {
  const Case c = GetParam();
  auto rt = test::make_runtime();
  ASSERT_TRUE(test::load_text(*rt, kScene));
  test::object(*rt, "Target").set_position(c.target);
  if (!c.wall) test::object(*rt, "Wall").set_position({100.f, 0.f, 0.f});
  rt->step(test::kFrame);
  test::object(*rt, "PlayerCamera").components()[0]->set_enabled(c.firing);
  rt->step(test::kFrame);
  const AimFeedback& aim = test::get<AimFeedback>(*rt, "PlayerCamera");
  EXPECT_EQ(aim.seen, c.seen);
  const Vec4 colour = test::get<Image>(*rt, "Canvas/Crosshair").color;
  const Vec4 expected[] = {aim.rest_colour, aim.miss_colour, aim.other_colour, aim.enemy_colour};
  EXPECT_EQ(colour, expected[c.seen]);
  EXPECT_EQ(test::object(*rt, "Spark").active_self(), c.seen >= 2);
  SceneObject& readout = test::object(*rt, "Canvas/Readout");
  EXPECT_EQ(readout.active_self(), c.firing);
  if (c.firing) {
    EXPECT_EQ(to_utf8(readout.require<Text>().text), c.readout);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Rays, AimFeedbackTest,
    ::testing::Values(Case{"off", false, {0, 0, 10}, true, 0, ""},
                      Case{"on_the_health_bar", true, {0, 0, 10}, true, 3, "6 m"},
                      Case{"on_the_hull", true, {0, 3, 10}, true, 3, "6 m"},
                      Case{"on_a_wall", true, {5, 0, 10}, true, 2, "37 m"},
                      Case{"on_nothing", true, {5, 0, 10}, false, 1, "no target"}),
    [](const auto& info) { return std::string(info.param.what); });

}  // namespace
}  // namespace lw
