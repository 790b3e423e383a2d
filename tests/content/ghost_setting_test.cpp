// The settings panel's ghost switch: stored under our own key, said on its button, and a fresh
// store shows the ghost and writes nothing.
#include <gtest/gtest.h>

#include "content/ghost_setting.hpp"
#include "content_fixture.hpp"
#include "progress/keys.hpp"

namespace lw {
namespace {

constexpr const char* scene = R"({"objects":[
  {"name":"Panel","components":[{"type":"GhostSetting","label":"Panel/Ghost"}],
   "children":[{"name":"Ghost","components":[{"type":"Text","text":"?"},{"type":"Button",
        "on_click":[{"target":"Panel","component":"GhostSetting","handler":"ToggleGhost"}]}]}]}]})";

TEST(GhostSetting, toggles_the_stored_switch_and_says_it_from_the_first_frame) {
  auto rt = test::make_runtime();
  const auto label = [&] { return test::get<Text>(*rt, "Panel/Ghost").text; };
  ASSERT_TRUE(test::load_text(*rt, scene));
  rt->step(test::kFrame);
  EXPECT_EQ(label(), u"Ghost: On");
  EXPECT_FALSE(rt->prefs().has_key(progress::kHideGhost));
  Button& b = test::get<Button>(*rt, "Panel/Ghost");
  b.click();
  EXPECT_EQ(rt->prefs().get_int(progress::kHideGhost), 1);
  EXPECT_EQ(label(), u"Ghost: Off");
  // The next scene (or the next start) reads it back.
  ASSERT_TRUE(test::load_text(*rt, scene));
  rt->step(test::kFrame);
  EXPECT_EQ(label(), u"Ghost: Off");
  test::get<Button>(*rt, "Panel/Ghost").click();
  EXPECT_EQ(rt->prefs().get_int(progress::kHideGhost), 0);
  EXPECT_EQ(label(), u"Ghost: On");
}

}  // namespace
}  // namespace lw
