// The menu's own helpers on the real scene files: records on the level tiles, the chosen mode
// card and level tile highlighted, a notice for taps that cannot act yet, and the ways back.

#include <string>

#include "menu_test_support.hpp"
#include "progress/keys.hpp"

namespace lw {
namespace {

using test::get;
using test::level;
using test::object;
using test::shown;
using test::tap;

// Uses the scene files from disk, so the object paths in these tests must match the names in
// Main_Menu.
std::unique_ptr<Runtime> menu() {
  auto rt = test::menu_runtime();
  rt->add_scene_folder(LW_SCENES_DIR);
  EXPECT_TRUE(rt->load_scene_now("Main_Menu"));
  test::settle(*rt, 2);
  return rt;
}

// Main menu, then the mode, then the level list (seeded, so levels 0 and 1 are open).
void to_level_list(Runtime& rt, int mode) {
  // Writing 1 beforehand makes the first showing open indices 0 and 1; left unset, it would open
  // index 0 alone. Mode 3 is not written here, so a test that walks there has to set its value
  // itself.
  rt.prefs().set_int(progress::kLevelModeNumberOne, 1);
  rt.prefs().set_int(progress::kLevelModeNumberTwo, 1);
  // A failed ASSERT leaves this helper but not the test that called it, so the test's later checks
  // still run and may fail as a consequence.
  ASSERT_TRUE(tap(rt, "Canvas/MainMenuPanel/Play"));
  ASSERT_TRUE(tap(rt, "Canvas/ModePanel/Mode" + std::to_string(mode)));
  // The confirm button slides into view after a mode is chosen, so it gets time to arrive before
  // it is tapped.
  test::settle(rt);
  ASSERT_TRUE(tap(rt, "Canvas/ModePanel/ModeNextButton"));
  test::settle(rt, 2);
}

TEST(MenuExtras, level_tiles_show_the_stars_and_completed_mark_of_the_chosen_mode) {
  auto rt = menu();
  rt->prefs().set_int(progress::stars_key(1, 0), 2);
  // Three stars for level index 1, but under mode 2. The walk below chooses mode 1, so that tile
  // must stay without a mark; a lookup that ignored the mode would show one.
  rt->prefs().set_int(progress::stars_key(2, 1), 3);
  to_level_list(*rt, 1);
  EXPECT_TRUE(shown(*rt, level(0) + "/Done"));
  EXPECT_TRUE(shown(*rt, level(0) + "/Record"));
  // Two stars earned out of three: two filled signs followed by one hollow sign.
  EXPECT_EQ(get<Text>(*rt, level(0) + "/Record").text, u"\u2605\u2605\u2606");
  EXPECT_FALSE(shown(*rt, level(1) + "/Done")) << "level 1 was completed in mode 2 only";
  EXPECT_FALSE(shown(*rt, level(1) + "/Record"));
}

TEST(MenuExtras, the_chosen_mode_and_level_stand_out_once_chosen_this_visit) {
  auto rt = menu();
  // Mode 2 and level index 1 are stored as if left by an earlier visit. Neither may be highlighted
  // until something is tapped, so the glow cannot depend on the stored values alone.
  rt->prefs().set_int(progress::kMode, 2);
  rt->prefs().set_int(progress::kCurrentLevel, 1);
  ASSERT_TRUE(tap(*rt, "Canvas/MainMenuPanel/Play"));
  test::settle(*rt, 2);
  EXPECT_FALSE(shown(*rt, "Canvas/ModePanel/Mode2Glow")) << "a mode stored from an earlier visit is not a choice";
  ASSERT_TRUE(tap(*rt, "Canvas/ModePanel/Mode3"));
  test::settle(*rt, 2);
  EXPECT_TRUE(shown(*rt, "Canvas/ModePanel/Mode3Glow"));
  EXPECT_FALSE(shown(*rt, "Canvas/ModePanel/Mode2Glow"));
  // Opens index 1 on the first showing of mode 3, which the tap on level(1) below needs.
  rt->prefs().set_int(progress::kLevelModeNumberThree, 1);
  ASSERT_TRUE(tap(*rt, "Canvas/ModePanel/ModeNextButton"));
  test::settle(*rt, 2);
  EXPECT_FALSE(shown(*rt, "Canvas/LevelSelection/Grid/Level02Glow"));
  const char* hint = "Canvas/LevelSelection/PickHint";
  EXPECT_EQ(get<Text>(*rt, hint).text, u"Pick an open level, then press PLAY.");
  ASSERT_TRUE(tap(*rt, level(1)));
  test::settle(*rt, 2);
  EXPECT_EQ(get<Text>(*rt, hint).text, u"Level 2 is picked: press PLAY.") << "levels are counted from 1 on screen";
  // A second pick moves the glow and rewrites the hint, so at most one of the two tiles stands
  // out.
  ASSERT_TRUE(tap(*rt, level(0)));
  test::settle(*rt, 2);
  EXPECT_TRUE(shown(*rt, "Canvas/LevelSelection/Grid/Level01Glow"));
  EXPECT_FALSE(shown(*rt, "Canvas/LevelSelection/Grid/Level02Glow"));
  EXPECT_EQ(get<Text>(*rt, hint).text, u"Level 1 is picked: press PLAY.");
}

TEST(MenuExtras, taps_that_cannot_act_yet_say_why) {
  auto rt = menu();
  ASSERT_TRUE(tap(*rt, "Canvas/MainMenuPanel/Play"));
  ASSERT_TRUE(tap(*rt, "Canvas/ModePanel/Mode1"));
  test::settle(*rt);
  ASSERT_TRUE(tap(*rt, "Canvas/ModePanel/ModeNextButton"));
  test::settle(*rt, 2);
  // While PLAY is unusable, a cover over it takes the tap, and that is how a disabled button can
  // still answer.
  ASSERT_TRUE(tap(*rt, "Canvas/LevelSelection/PlayButton/LockedCover")) << "PLAY before a level";
  EXPECT_EQ(get<Text>(*rt, "Canvas/LevelSelection/Notice").text, u"Pick an open level first.");
  EXPECT_TRUE(shown(*rt, "Canvas/LevelSelection/Notice"));
  test::settle(*rt, 200);
  EXPECT_FALSE(shown(*rt, "Canvas/LevelSelection/Notice")) << "the notice goes by itself";
  // Tiles are indexed from 0, so level(5) is Level 6 on screen and the notice names the level
  // before it, Level 5.
  ASSERT_TRUE(tap(*rt, level(5) + "/Lock"));
  EXPECT_EQ(get<Text>(*rt, "Canvas/LevelSelection/Notice").text, u"Finish Level 5 to open Level 6.");
  // Index 0 is open even on the very first showing of an unseeded store, so this tap works without
  // preparing an unlock value.
  ASSERT_TRUE(tap(*rt, level(0)));
  test::settle(*rt, 2);
  EXPECT_FALSE(shown(*rt, "Canvas/LevelSelection/PlayButton/LockedCover")) << "PLAY can act now";
}

TEST(MenuExtras, the_level_list_and_the_quick_play_screen_lead_back_to_the_main_menu) {
  auto rt = menu();
  to_level_list(*rt, 1);
  ASSERT_TRUE(tap(*rt, "Canvas/LevelSelection/BackToMenu"));
  test::settle(*rt);
  EXPECT_TRUE(shown(*rt, "Canvas/MainMenuPanel"));
  EXPECT_FALSE(shown(*rt, "Canvas/LevelSelection"));
  // The way back passes over the mode panel and must not leave it showing under the main menu.
  EXPECT_FALSE(shown(*rt, "Canvas/ModePanel"));

  ASSERT_TRUE(rt->load_scene_now("Level_Selection"));
  ASSERT_TRUE(tap(*rt, "Canvas/Back"));
  // Leaving for another scene takes effect in the frame after the tap, so the name is read after
  // one step.
  rt->step(test::kFrame);
  EXPECT_EQ(rt->scene()->name(), "Main_Menu");
}

}  // namespace
}  // namespace lw
