// The modes play differently on the real "environment" scene: rings, enemy speed and bobbing,
// and the drain per frame of hit all follow the chosen mode; a mode outside 1..3 keeps the file's.

#include <gtest/gtest.h>

#include "content/vehicle_movers.hpp"
#include "content_fixture.hpp"
#include "mission/enemy_power.hpp"
#include "progress/keys.hpp"

namespace lw {
namespace {

struct Tuned {
  float ring;   // Ring_01's scale on level 2
  float speed;  // Car_0's speed on level 5
  float bob;    // Hover_0's bob on level 5
  float drain;  // Car_0's drain on level 5
};

Tuned play(int32_t mode) {
  Tuned t{};
  for (int32_t level : {2, 5}) {
    auto rt = test::make_runtime();
    rt->add_scene_file("environment", LW_CONTENT_SCENES "/environment.json");
    rt->prefs().set_int(progress::kMode, mode);
    rt->prefs().set_int(progress::kCurrentLevel, level);
    EXPECT_TRUE(rt->load_scene_now("environment"));
    rt->step(test::kFrame);
    if (level == 2) {
      t.ring = test::object(*rt, "Levels/Level_02/Ring_01").local_scale().x;
    } else {
      t.speed = test::get<PatrolMover>(*rt, "Levels/Level_05/Car_0").speed;
      t.bob = test::get<HoverMover>(*rt, "Levels/Level_05/Hover_0").bob_height;
      t.drain = test::get<EnemyPowerScript>(*rt, "Levels/Level_05/Car_0").EnemyDecreamentPower;
    }
  }
  return t;
}

TEST(ModeTuning, cadet_is_easier_and_ace_harder_than_pilot_in_every_respect) {
  const Tuned cadet = play(1), pilot = play(2), ace = play(3), none = play(0);
  EXPECT_GT(cadet.ring, pilot.ring);
  EXPECT_GT(pilot.ring, ace.ring);
  EXPECT_LT(cadet.speed, pilot.speed);
  EXPECT_LT(pilot.speed, ace.speed);
  EXPECT_LT(cadet.bob, pilot.bob);
  EXPECT_LT(pilot.bob, ace.bob);
  EXPECT_GT(cadet.drain, pilot.drain);
  EXPECT_GT(pilot.drain, ace.drain);
  EXPECT_EQ(none.ring, pilot.ring) << "no mode: the level as stored";
  EXPECT_EQ(none.speed, pilot.speed);
  EXPECT_EQ(pilot.ring, 1.f);
}

}  // namespace
}  // namespace lw
