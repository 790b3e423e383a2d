// The way to the goal on the HUD: a marker over the goal while it is on screen, an arrow at the
// screen's edge pointing towards it while it is not, both with the distance; portrait screens
// see less to the sides.

#include <gtest/gtest.h>

#include <string>

#include "content/guidance.hpp"
#include "content_fixture.hpp"

namespace lw {
namespace {

// A camera at the origin looking along +z (its right is -x), a goal to be moved around.
constexpr const char* kScene = R"({"objects":[
  {"name":"Levels","children":[{"name":"Level_00","children":[
    {"name":"Ring_00","tag":"ring","position":[0,0,30]}]}]},
  {"name":"Hero"},
  {"name":"PlayerCamera","components":[{"type":"Camera","fov":60}]},
  {"name":"Canvas","components":[{"type":"Canvas"}],"children":[
    {"name":"Guide","components":[{"type":"UIRect"},
      {"type":"GuideMarker","levels":"Levels","hero":"Hero","camera":"PlayerCamera",
       "marker":"Canvas/Guide/Marker","edge":"Canvas/Guide/Edge"}],"children":[
      {"name":"Marker","active":false,"components":[{"type":"UIRect"},{"type":"Text"}],
       "children":[{"name":"Distance","components":[{"type":"UIRect"},{"type":"Text"}]}]},
      {"name":"Edge","active":false,"components":[{"type":"UIRect"},{"type":"Text"}],
       "children":[{"name":"Distance","components":[{"type":"UIRect"},{"type":"Text"}]}]}]}]}]})";

struct Case {
  const char* what;
  Vec3 goal;
  float aspect;
  bool marker;          // else the edge arrow
  const char16_t* arrow;  // for the edge arrow
  Vec2 anchor;          // roughly where it sits, as fractions of the screen (x right, y down)
};

class GuidanceTest : public ::testing::TestWithParam<Case> {};

TEST_P(GuidanceTest, points_at_the_goal_from_where_the_player_sees_it) {
  const Case c = GetParam();
  auto rt = test::make_runtime();
  ASSERT_TRUE(test::load_text(*rt, kScene));
  test::object(*rt, "Levels/Level_00/Ring_00").set_position(c.goal);
  rt->input().set_view_aspect(c.aspect);
  rt->step(test::kFrame);
  SceneObject& marker = test::object(*rt, "Canvas/Guide/Marker");
  SceneObject& edge = test::object(*rt, "Canvas/Guide/Edge");
  EXPECT_EQ(marker.active_self(), c.marker);
  EXPECT_EQ(edge.active_self(), !c.marker);
  SceneObject& shown = c.marker ? marker : edge;
  const Vec2 anchor = shown.require<UIRect>().anchor_min;
  EXPECT_NEAR(anchor.x, c.anchor.x, 0.05f);
  EXPECT_NEAR(anchor.y, c.anchor.y, 0.05f);
  if (!c.marker) {
    EXPECT_EQ(edge.require<Text>().text, c.arrow);
  }
  const std::string metres = std::to_string(static_cast<int>(std::lround(glm::length(c.goal)))) + " m";
  EXPECT_EQ(to_utf8(test::object(*rt, shown.path() + "/Distance").require<Text>().text), metres);
}

INSTANTIATE_TEST_SUITE_P(
    Goals, GuidanceTest,
    ::testing::Values(Case{"straight ahead", {0, 0, 30}, 16.f / 9, true, u"", {0.5f, 0.5f}},
                      // 30 degrees to the right: inside a landscape view, outside a portrait one.
                      Case{"ahead right, landscape", {-17.3f, 0, 30}, 16.f / 9, true, u"", {0.78f, 0.5f}},
                      Case{"ahead right, portrait", {-17.3f, 0, 30}, 9.f / 16, false, u"\u2192", {0.93f, 0.5f}},
                      Case{"high above", {0, 60, 10}, 16.f / 9, false, u"\u2191", {0.5f, 0.14f}},
                      Case{"behind on the left", {20, 0, -20}, 16.f / 9, false, u"\u2190", {0.07f, 0.5f}}),
    [](const auto& info) {
      std::string n = info.param.what;
      for (char& ch : n) ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
      return n;
    });

}  // namespace
}  // namespace lw
