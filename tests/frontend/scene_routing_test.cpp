// Splash, Main_menu and Levels: which scene each one loads, and when.

#include "frontend/scene_routing.hpp"
#include "menu_test_support.hpp"
#include "progress/keys.hpp"

namespace lw {
namespace {

using test::get;

// Each scene here is a stub holding one object, so a test sees a finished load purely as a change
// of scene()->name(). The registered names must match the ones the routing components ask for, or
// the load would have no target.
std::unique_ptr<Runtime> routing_runtime() {
  auto rt = test::menu_runtime();
  rt->add_scene_text("launch", R"({"objects": [{"name": "Title", "components": [{"type": "Splash"}]}]})");
  rt->add_scene_text("Main_Menu", R"({"objects": [{"name": "Menu", "components": [{"type": "Main_menu"}]}]})");
  rt->add_scene_text("Level_Selection", R"({"objects": [{"name": "Screen", "components": [{"type": "Levels"}]}]})");
  rt->add_scene_text("environment", R"({"objects": [{"name": "Mission"}]})");
  return rt;
}

TEST(Splash, loads_the_main_menu_two_seconds_of_game_time_after_it_starts) {
  auto rt = routing_runtime();
  ASSERT_TRUE(rt->load_scene_now("launch"));
  rt->step(0.25f);  // the start step schedules the call at 0.25 + 2
  rt->step(1.5f);
  // Game time reaches 0.25 + 1.5 + 0.25 = 2.0 here, still short of the due time 2.25; the next
  // quarter second lands exactly on it. All these steps are exact in binary, so rounding cannot
  // shift the boundary.
  rt->step(0.25f);
  EXPECT_EQ(rt->scene()->name(), "launch") << "1.75 s after its start";
  rt->step(0.25f);
  EXPECT_EQ(rt->scene()->name(), "Main_Menu");
}

TEST(Splash, waits_in_game_time_so_a_zero_time_scale_holds_it) {
  auto rt = routing_runtime();
  rt->set_time_scale(0.f);
  ASSERT_TRUE(rt->load_scene_now("launch"));
  for (int i = 0; i < 20; ++i) rt->step(0.5f);
  EXPECT_EQ(rt->scene()->name(), "launch");
  rt->set_time_scale(0.5f);
  // The start already ran while the scale was 0, so the call is due at game time 2. Each step now
  // adds 0.5 * 0.5 = 0.25, which makes seven steps 1.75 and the eighth exactly 2.
  for (int i = 0; i < 7; ++i) rt->step(0.5f);  // 1.75 s of game time
  EXPECT_EQ(rt->scene()->name(), "launch");
  rt->step(0.5f);
  EXPECT_EQ(rt->scene()->name(), "Main_Menu");
}

TEST(Splash, loads_once_even_if_the_title_object_is_hidden_meanwhile) {
  auto rt = routing_runtime();
  ASSERT_TRUE(rt->load_scene_now("launch"));
  rt->step(0.5f);
  // The pending call has to outlive the deactivation of its own object: it is due at 0.5 + 2 =
  // 2.5, which the single long step below reaches.
  test::object(*rt, "Title").set_active(false);
  rt->step(2.f);
  EXPECT_EQ(rt->scene()->name(), "Main_Menu");
}

TEST(MainMenuScreen, play_game_opens_the_level_screen_and_quit_game_logs_then_quits) {
  auto rt = routing_runtime();
  ASSERT_TRUE(rt->load_scene_now("Main_Menu"));
  rt->step(test::kFrame);
  get<Main_menu>(*rt, "Menu").QuitGame();
  EXPECT_EQ(rt->log().lines(), std::vector<std::string>{"QUIT!"});
  EXPECT_TRUE(rt->quit_requested());
  // The quit is only a request, so the same runtime can go on to test PlayGame, whose load takes
  // effect on the following step and not inside the call.
  get<Main_menu>(*rt, "Menu").PlayGame();
  EXPECT_EQ(rt->scene()->name(), "Main_Menu");
  rt->step(test::kFrame);
  EXPECT_EQ(rt->scene()->name(), "Level_Selection");
}

TEST(LevelScreen, only_one_starts_the_mission_and_no_key_is_written) {
  struct Case {
    int32_t arg;
    const char* scene_after;
  };
  const Case cases[] = {{1, "environment"}, {2, "Level_Selection"}, {0, "Level_Selection"}, {-1, "Level_Selection"}};
  for (const Case& c : cases) {
    // A new runtime per case keeps the scene and prefs of one argument from leaking into the next.
    auto rt = routing_runtime();
    // 7 is a marker value: any write to the current level by LevelSelection, which is passed 1, 2,
    // 0 or -1, would show as a different number.
    rt->prefs().set_int(progress::kCurrentLevel, 7);
    ASSERT_TRUE(rt->load_scene_now("Level_Selection"));
    rt->step(test::kFrame);
    get<Levels>(*rt, "Screen").LevelSelection(c.arg);
    rt->step(test::kFrame);
    EXPECT_EQ(rt->scene()->name(), c.scene_after) << c.arg;
    EXPECT_EQ(rt->prefs().get_int(progress::kCurrentLevel), 7);
    EXPECT_FALSE(rt->prefs().has_key(progress::kMode));
    EXPECT_FALSE(rt->prefs().has_key(progress::kNextLevel));
  }
}

}  // namespace
}  // namespace lw
