// The whole loop on the real scene files: launch, menu, mode, level list, a mission, its
// completion, "nextlevel", and the level list again with the next level open.

#include <string>

#include "content/content_types.hpp"
#include "menu_test_support.hpp"
#include "mission/game_manager.hpp"
#include "mission/mission_types.hpp"
#include "progress/keys.hpp"

namespace lw {
namespace {

using test::get;
using test::level;
using test::level_open;
using test::object;
using test::shown;
using test::tap;

// Registers the mission types beside the menu ones, because the scene files in LW_SCENES_DIR are
// loaded whole and a run here crosses from the menu into a mission and back.
std::unique_ptr<Runtime> game() {
  auto rt = test::runtime_with(register_mission_types, register_frontend_types, register_audio_types,
                               register_content_types);
  rt->add_scene_folder(LW_SCENES_DIR);
  return rt;
}

void frames(Runtime& rt, int n) {
  for (int i = 0; i < n; ++i) rt.step(test::kFrame);
}

TEST(WholeLoop, every_scene_file_validates_with_every_module_registered) {
  auto rt = game();
  for (const char* name : {"Splash", "Main_Menu", "Level_Selection", "environment"}) EXPECT_TRUE(rt->has_scene(name)) << name;
  const auto problems = rt->check_scenes();
  // The streamed message is evaluated only when the check fails, so front() is not called on an
  // empty list.
  EXPECT_TRUE(problems.empty()) << problems.front();
}

TEST(WholeLoop, launch_to_a_completed_level_and_back_to_the_list_with_the_next_level_open) {
  auto rt = game();
  ASSERT_TRUE(rt->load_scene_now("Splash"));
  // The count has to cover the splash's two seconds of game time; a shorter kFrame would need more
  // frames.
  frames(*rt, 140);
  ASSERT_EQ(rt->scene()->name(), "Main_Menu");

  ASSERT_TRUE(tap(*rt, "Canvas/MainMenuPanel/Play"));
  // tap() refuses a button the player cannot reach, so the panel animations get time to finish
  // before the next press.
  test::settle(*rt);
  ASSERT_TRUE(tap(*rt, "Canvas/ModePanel/Mode1"));
  test::settle(*rt);
  ASSERT_TRUE(tap(*rt, "Canvas/ModePanel/ModeNextButton"));
  frames(*rt, 2);
  EXPECT_TRUE(level_open(*rt, 0));
  EXPECT_FALSE(level_open(*rt, 1)) << "a fresh install's first showing opens index 0 only";
  // Back to the modes and in again: the seeded value now opens 0 and 1.
  ASSERT_TRUE(tap(*rt, "Canvas/LevelSelection/BackToModes"));
  test::settle(*rt);
  ASSERT_TRUE(tap(*rt, "Canvas/ModePanel/ModeNextButton"));
  ASSERT_TRUE(level_open(*rt, 1));
  EXPECT_FALSE(level_open(*rt, 2));

  // level(1) is the button labelled Level02, since labels count from 1, while the log line and the
  // stored value use the index 1.
  ASSERT_TRUE(tap(*rt, level(1)));
  EXPECT_TRUE(rt->log().contains("Current Level :1"));
  ASSERT_TRUE(tap(*rt, "Canvas/LevelSelection/PlayButton"));
  frames(*rt, 1);
  ASSERT_EQ(rt->scene()->name(), "environment");
  frames(*rt, 3);
  // The mission's own level objects are numbered from 0, so index 1 is Level_01 here although its
  // menu button is Level02.
  EXPECT_TRUE(shown(*rt, "Levels/Level_01"));
  EXPECT_FALSE(shown(*rt, "Levels/Level_00"));
  // The menu's first run wrote the volumes the mission now applies.
  EXPECT_EQ(get<AudioSource>(*rt, "Audio/Music").volume(), 0.25f);
  EXPECT_EQ(get<AudioSource>(*rt, "Audio/Effects").volume(), 0.75f);

  ASSERT_TRUE(GameManagerScript::GameScriptInstance.valid());
  // Calling the completion directly skips playing the mission; everything after it goes through
  // the real panel and button again.
  GameManagerScript::GameScriptInstance->CompleteFunction();
  EXPECT_TRUE(rt->log().contains("complete panel  :1"));
  // Finishing index 1 stores 2, and a stored n opens indices 0 to n, which is why the list below
  // shows 0, 1 and 2 open and 3 to 11 locked.
  EXPECT_EQ(rt->prefs().get_int(progress::kLevelModeNumberOne), 2);
  frames(*rt, 2);
  ASSERT_TRUE(tap(*rt, "Canvas/CompletePanel/Next"));
  frames(*rt, 1);
  ASSERT_EQ(rt->scene()->name(), "Main_Menu");
  frames(*rt, 1);
  EXPECT_FALSE(shown(*rt, "Canvas/MainMenuPanel"));
  EXPECT_TRUE(shown(*rt, "Canvas/LevelSelection"));
  // The request that sent the player straight to the level list is back at 0 once the menu has
  // acted on it.
  EXPECT_EQ(rt->prefs().get_int(progress::kNextLevel), 0);
  for (int i = 0; i <= 2; ++i) EXPECT_TRUE(level_open(*rt, i)) << i;
  for (int i = 3; i < 12; ++i) EXPECT_FALSE(level_open(*rt, i)) << i;

  // The log spans the entire run, so this one pass catches an error from any scene. rfind with
  // position 0 can match only at the start of a line.
  for (const auto& line : rt->log().lines()) EXPECT_NE(line.rfind("error:", 0), 0u) << line;
}

TEST(WholeLoop, leaving_a_paused_mission_reaches_a_menu_that_still_works) {
  auto rt = game();
  ASSERT_TRUE(rt->load_scene_now("environment"));
  // The HUD waits behind the briefing: close it once its OK button shows.
  for (int i = 0; i < 600 && !shown(*rt, "Canvas/ObjectivePanel/OkButton"); ++i) frames(*rt, 1);
  // The wait above is capped at 600 frames, so a button that never shows fails this tap and does
  // not hang the test.
  ASSERT_TRUE(tap(*rt, "Canvas/ObjectivePanel/OkButton"));
  frames(*rt, 3);
  ASSERT_TRUE(tap(*rt, "Canvas/HUD/PauseButton"));
  EXPECT_EQ(rt->time_scale(), 0.f);
  ASSERT_TRUE(tap(*rt, "Canvas/PausePanel/Menu"));
  ASSERT_TRUE(tap(*rt, "Canvas/ExitPanel/Yes"));
  frames(*rt, 1);
  ASSERT_EQ(rt->scene()->name(), "Main_Menu");
  // The pause's zero time scale carries over into the menu, so the taps and panel moves below must
  // work without any game time passing.
  EXPECT_EQ(rt->time_scale(), 0.f);
  ASSERT_TRUE(tap(*rt, "Canvas/MainMenuPanel/Settings"));
  test::settle(*rt);
  ASSERT_TRUE(tap(*rt, "Canvas/SettingPanel/Card/Back"));
  test::settle(*rt);
  ASSERT_TRUE(tap(*rt, "Canvas/MainMenuPanel/Play"));
  ASSERT_TRUE(tap(*rt, "Canvas/ModePanel/Mode2"));
  test::settle(*rt);
  ASSERT_TRUE(tap(*rt, "Canvas/ModePanel/ModeNextButton"));
  EXPECT_TRUE(level_open(*rt, 0));
}

}  // namespace
}  // namespace lw
