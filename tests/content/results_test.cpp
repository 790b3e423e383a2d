// Results on the real "environment" scene: the banner at the finish, then time, best time and
// stars on the complete panel, saved under our own keys per mode and level, and a completion
// text that says what the completion opened.

#include <gtest/gtest.h>

#include "content/results.hpp"
#include "content_fixture.hpp"
#include "mission/countdown.hpp"
#include "mission/game_manager.hpp"
#include "platform/animation.hpp"
#include "progress/keys.hpp"

namespace lw {
namespace {

TEST(RaceTime, reads_in_seconds_then_minutes) {
  const struct {
    float seconds;
    const char16_t* text;
  } cases[] = {{0.f, u"0.0 s"}, {9.96f, u"10.0 s"}, {59.94f, u"59.9 s"}, {59.96f, u"1:00.0"}, {125.25f, u"2:05.3"},
               {-3.f, u"0.0 s"}};
  for (const auto& c : cases) EXPECT_EQ(content::race_time(c.seconds), c.text) << c.seconds;
}

TEST(Stars, three_at_par_two_up_to_twice_par_one_beyond) {
  EXPECT_EQ(content::stars_for(30.f, 30.f), 3);
  EXPECT_EQ(content::stars_for(30.1f, 30.f), 2);
  EXPECT_EQ(content::stars_for(60.f, 30.f), 2);
  EXPECT_EQ(content::stars_for(61.f, 30.f), 1);
  EXPECT_EQ(content::stars_for(10.f, 0.f), 1) << "no par: a finish still earns one";
}

class ResultsTest : public ::testing::Test {
 protected:
  // Plays level `level` of `mode` to its finish after `seconds`, then to the complete panel.
  void finish(int32_t mode, int32_t level, float seconds) {
    rt->prefs().set_int(progress::kMode, mode);
    rt->prefs().set_int(progress::kCurrentLevel, level);
    ASSERT_TRUE(rt->load_scene_now("environment"));
    test::run(*rt, seconds);
    // The finish as the course's finish trigger reports it.
    Timer::TimerInstance->levelCompleted = 1;
    rt->step(test::kFrame);
    banner_at_finish = test::object(*rt, "Canvas/Banner").active_self();
    GameManagerScript::GameScriptInstance->CompleteFunction();
    rt->step(test::kFrame);
  }
  std::u16string label(const char* name) {
    return test::get<Text>(*rt, std::string("Canvas/CompletePanel/") + name).text;
  }
  int lit_stars() {
    int n = 0;
    const LevelResults& r = test::get<LevelResults>(*rt, "GameManager");
    for (int k = 0; k < 3; ++k) {
      n += test::get<Image>(*rt, "Canvas/CompletePanel/Stars/Star" + std::to_string(k)).color == r.star_on ? 1 : 0;
    }
    return n;
  }
  void SetUp() override {
    rt = test::make_runtime();
    rt->add_scene_file("environment", LW_CONTENT_SCENES "/environment.json");
    rt->prefs().set_int(progress::kLevelModeNumberOne, 0);
  }
  std::unique_ptr<Runtime> rt;
  bool banner_at_finish = false;
};

TEST_F(ResultsTest, a_first_finish_shows_the_banner_then_time_stars_and_what_opened) {
  finish(1, 0, 12.f);
  EXPECT_TRUE(banner_at_finish) << "the finish shows at once, not five seconds later";
  EXPECT_FALSE(test::object(*rt, "Canvas/Banner").active_self()) << "the panel replaces the banner";
  EXPECT_EQ(label("Time"), u"Time  12.0 s");
  EXPECT_EQ(label("Best"), u"First finish!");
  EXPECT_EQ(label("Message"), u"Level 2 is open now.");
  EXPECT_EQ(lit_stars(), 3);
  EXPECT_EQ(rt->prefs().get_int("Stars_1_0"), 3);
  EXPECT_NEAR(rt->prefs().get_float("BestTime_1_0"), 12.f, 0.05f);
  EXPECT_EQ(rt->prefs().get_int("Stars_2_0"), 0) << "each mode keeps its own record";
}

TEST_F(ResultsTest, a_slower_replay_keeps_the_best_time_and_stars_and_says_the_level_was_open) {
  finish(1, 0, 12.f);
  finish(1, 0, 70.f);  // beyond par (30 s x 1.3 in the easiest mode), within twice par
  EXPECT_EQ(lit_stars(), 2);
  EXPECT_EQ(label("Best"), u"Best  12.0 s");
  EXPECT_EQ(label("Message"), u"Level 2 was already open.");
  EXPECT_EQ(rt->prefs().get_int("Stars_1_0"), 3);
  EXPECT_NEAR(rt->prefs().get_float("BestTime_1_0"), 12.f, 0.05f);
  finish(1, 0, 8.f);
  EXPECT_EQ(label("Best"), u"New best! (was 12.0 s)");
  EXPECT_NEAR(rt->prefs().get_float("BestTime_1_0"), 8.f, 0.05f);
}

TEST_F(ResultsTest, par_is_tighter_in_the_harder_modes) {
  // 35 s on level 0: inside the easiest mode's par, outside the hardest one's.
  finish(1, 0, 35.f);
  EXPECT_EQ(lit_stars(), 3);
  finish(3, 0, 35.f);
  EXPECT_EQ(lit_stars(), 2);
}

TEST_F(ResultsTest, a_hunt_dances_when_its_last_target_goes_down) {
  rt->prefs().set_int(progress::kMode, 1);
  rt->prefs().set_int(progress::kCurrentLevel, 3);
  ASSERT_TRUE(rt->load_scene_now("environment"));
  test::run(*rt, 1.f);
  GameManagerScript::GameScriptInstance->DeathCounter = 2;
  rt->step(test::kFrame);
  EXPECT_TRUE(test::object(*rt, "Canvas/Banner").active_self());
  EXPECT_EQ(test::get<Text>(*rt, "Canvas/Banner/Title").text, u"TARGETS DOWN!");
  EXPECT_EQ(test::get<Animator>(*rt, "Hero").state, "Dance");
  EXPECT_TRUE(test::object(*rt, "Effects/FinishBurst").active_self());
}

}  // namespace
}  // namespace lw
