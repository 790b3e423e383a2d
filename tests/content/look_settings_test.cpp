// The player's look settings: stored under our own keys, shown on the panel, applied to the
// hero, and read back sanely whatever the store holds.

#include <gtest/gtest.h>

#include <limits>

#include "content/hero_controller.hpp"
#include "content/look_settings.hpp"
#include "content_fixture.hpp"
#include "progress/keys.hpp"

namespace lw {
namespace {

using test::kFrame;

constexpr const char* scene = R"({"objects":[
  {"name":"Hero","components":[{"type":"HeroController"}]},
  {"name":"Panel","components":[{"type":"LookSettings","hero":"Hero",
      "sensitivity_slider":"Panel/Speed","invert_label":"Panel/Invert/Label"}],
   "children":[
    {"name":"Speed","components":[{"type":"Slider","min":0.25,"max":3,"value":2,
        "on_change":[{"target":"Panel","component":"LookSettings","handler":"SetSensitivity"}]}]},
    {"name":"Invert","components":[{"type":"Button",
        "on_click":[{"target":"Panel","component":"LookSettings","handler":"ToggleInvertY"}]}],
     "children":[{"name":"Label","components":[{"type":"Text","text":"?"}]}]}]}]})";

class LookSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override { rt = test::make_runtime(); }
  void load() {
    ASSERT_TRUE(test::load_text(*rt, scene));
    rt->step(kFrame);
  }
  HeroController& hero() { return test::get<HeroController>(*rt, "Hero"); }
  Slider& slider() { return test::get<Slider>(*rt, "Panel/Speed"); }
  std::u16string label() { return test::get<Text>(*rt, "Panel/Invert/Label").text; }
  // Degrees the hero turns and pitches for half a second of the look axis up and left, then a
  // drag of 10 degrees each way: a stick and a mouse or finger alike.
  Vec2 turn_for_half_a_second() {
    const float yaw0 = hero().yaw, pitch0 = hero().pitch;
    rt->input().set_look_axis({0.2f, 0.2f});
    test::run(*rt, 0.5f);
    rt->input().set_look_axis({0.f, 0.f});
    rt->input().add_look_turn({10.f, 10.f});
    test::run(*rt, 0.5f);  // the smoothing settles
    return {hero().yaw - yaw0, hero().pitch - pitch0};
  }
  std::unique_ptr<Runtime> rt;
};

TEST_F(LookSettingsTest, a_fresh_store_shows_and_applies_the_defaults_and_writes_nothing) {
  load();
  EXPECT_FLOAT_EQ(slider().value(), 1.f) << "the scene's own slider value is not a setting";
  EXPECT_EQ(label(), u"Invert Y: Off");
  EXPECT_FLOAT_EQ(hero().look_sensitivity, 1.f);
  EXPECT_FALSE(hero().invert_look_y);
  EXPECT_FALSE(rt->prefs().has_key(progress::kLookSensitivity));
  EXPECT_FALSE(rt->prefs().has_key(progress::kInvertLookY));
}

TEST_F(LookSettingsTest, panel_changes_are_stored_applied_and_read_back_on_the_next_load) {
  load();
  const Vec2 normal = turn_for_half_a_second();
  ASSERT_GT(normal.y, 1.f);

  slider().set_value(2.f);
  test::get<Button>(*rt, "Panel/Invert").click();
  EXPECT_FLOAT_EQ(rt->prefs().get_float(progress::kLookSensitivity), 2.f);
  EXPECT_EQ(rt->prefs().get_int(progress::kInvertLookY), 1);
  EXPECT_EQ(label(), u"Invert Y: On");
  const Vec2 fast = turn_for_half_a_second();
  EXPECT_NEAR(fast.x, 2.f * normal.x, 0.05f * std::abs(normal.x));
  EXPECT_NEAR(fast.y, -2.f * normal.y, 0.05f * std::abs(normal.y)) << "inverted: pushing up looks down";

  load();  // a new scene reads the store
  EXPECT_FLOAT_EQ(slider().value(), 2.f);
  EXPECT_EQ(label(), u"Invert Y: On");
  EXPECT_FLOAT_EQ(hero().look_sensitivity, 2.f);
  EXPECT_TRUE(hero().invert_look_y);
  test::get<Button>(*rt, "Panel/Invert").click();
  EXPECT_EQ(rt->prefs().get_int(progress::kInvertLookY), 0);
  EXPECT_FALSE(hero().invert_look_y);
}

TEST_F(LookSettingsTest, whatever_the_store_holds_the_sensitivity_reads_sane) {
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  const struct {
    float stored;
    float expect;
  } cases[] = {{nan, 1.f}, {inf, 3.f}, {-inf, 1.f}, {0.f, 1.f}, {-5.f, 1.f}, {0.1f, 0.25f}, {100.f, 3.f}, {1.5f, 1.5f}};
  for (const auto& c : cases) {
    rt->prefs().set_float(progress::kLookSensitivity, c.stored);
    load();
    EXPECT_FLOAT_EQ(hero().look_sensitivity, c.expect) << c.stored;
    EXPECT_FLOAT_EQ(slider().value(), c.expect) << c.stored;
  }
  // Written with the other type, the key reads as the float default 0: the default applies.
  rt->prefs().set_int(progress::kLookSensitivity, 2);
  load();
  EXPECT_FLOAT_EQ(hero().look_sensitivity, 1.f);
}

}  // namespace
}  // namespace lw
