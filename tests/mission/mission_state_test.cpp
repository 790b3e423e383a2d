// The mission as queries: what a player sees of the level's progress, read from the components.
#include <gtest/gtest.h>

#include "mission/countdown.hpp"
#include "mission/game_manager.hpp"
#include "mission/mission_state.hpp"
#include "mission_fixture.hpp"

namespace lw::test {
namespace {

// Ring count and goal are separate here: the counter fills done, while goal_met, finish_reached
// and completed need the finish to be recorded in the countdown and the complete panel to be up.
TEST(MissionState, a_course_counts_its_rings_and_ends_at_the_finish_or_a_fail_panel) {
  Mission m;
  m.load();
  GameManagerScript& manager = m.comp<GameManagerScript>("Manager");
  auto p = mission_progress(m.rt);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->level, 0);
  EXPECT_FALSE(p->hunt);
  EXPECT_EQ(p->total, 3);
  EXPECT_EQ(p->done, 0);
  EXPECT_FALSE(p->finish_reached || p->goal_met || p->completed || p->failed);
  manager.counter = 3;
  EXPECT_FALSE(mission_progress(m.rt)->goal_met) << "every ring passed, but a course ends at its finish";
  // Lowered to 2 of 3 on purpose: the finish alone meets the goal, even with a ring still missing.
  manager.counter = 2;
  Timer::TimerInstance->levelCompleted = 1;
  m.obj("Canvas/Complete").set_active(true);
  p = mission_progress(m.rt);
  EXPECT_EQ(p->done, 2);
  EXPECT_TRUE(p->finish_reached && p->goal_met && p->completed);
  // The complete panel stays shown from above, so failed has to be read from its own panel.
  m.obj("Canvas/Fail").set_active(true);
  EXPECT_TRUE(mission_progress(m.rt)->failed);

  const auto parts = mission_parts(m.rt);
  ASSERT_TRUE(parts);
  EXPECT_EQ(parts->level_root.get(), &m.obj("Levels/L0"));
  EXPECT_EQ(parts->player.get(), &m.obj("Hero"));
  EXPECT_EQ(parts->fire_control, "Lazer");
}

// A hunt has no finish to reach, so levelCompleted is never touched: with a quota of 2, one kill
// leaves goal_met false and the second makes it true.
TEST(MissionState, a_hunt_counts_kills_against_its_quota) {
  Mission m;
  m.prefs().set_int("CurrentLevel", 3);
  m.load();
  GameManagerScript& manager = m.comp<GameManagerScript>("Manager");
  manager.DeathCounter = 1;
  auto p = mission_progress(m.rt);
  ASSERT_TRUE(p);
  EXPECT_TRUE(p->hunt);
  EXPECT_EQ(p->total, 2);
  EXPECT_EQ(p->done, 1);
  EXPECT_EQ(p->level_count, static_cast<int32_t>(manager.Levels.size()));
  EXPECT_FALSE(p->goal_met);
  manager.DeathCounter = 2;
  EXPECT_TRUE(mission_progress(m.rt)->goal_met);
}

// Both queries return an empty result instead of faulting. The second case does have a manager,
// but index 9 lies beyond its five levels.
TEST(MissionState, nothing_to_read_without_a_manager_or_outside_its_levels) {
  Runtime bare(make_memory_prefs());
  EXPECT_FALSE(mission_progress(bare));
  EXPECT_FALSE(mission_parts(bare));
  Mission m;
  m.prefs().set_int("CurrentLevel", 9);
  m.load();
  EXPECT_FALSE(mission_progress(m.rt));
  EXPECT_FALSE(mission_parts(m.rt));
}

}  // namespace
}  // namespace lw::test
