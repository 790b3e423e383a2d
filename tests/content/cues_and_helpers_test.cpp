// Sound cues (when they play and when they must stay silent), effects that switch themselves
// off, the panel closer, the HUD objective counter and the guide arrow.

#include <gtest/gtest.h>

#include "content/hud_helpers.hpp"
#include "content/sound_cues.hpp"
#include "content_fixture.hpp"
#include "mission/game_manager.hpp"
#include "platform/ui.hpp"
#include "progress/keys.hpp"

namespace lw {
namespace {

using test::kFrame;

// Scene for the CueTest cases. Panel, Ok and Boom start hidden so a test can show them itself, and
// Ring sits under Level so that hiding the ring can be told apart from hiding its parent. Music
// loops from the start, which gives Ok's cue a sounding source to stop. Close carries both the
// button and the PanelCloser that its click calls by name.
constexpr const char* kCueScene = R"({"objects":[
  {"name":"Effects","components":[{"type":"AudioSource"},{"type":"SoundManagerGamePlay"}]},
  {"name":"Music","components":[{"type":"AudioSource","clip":"music","loop":true,"play_on_start":true}]},
  {"name":"Level","children":[{"name":"Ring","components":[{"type":"SoundCue","clip":"ring","on":"hide"}]}]},
  {"name":"Panel","active":false,"components":[{"type":"SoundCue","clip":"complete"}]},
  {"name":"Ok","active":false,"components":[{"type":"SoundCue","stop":"Music"}]},
  {"name":"Boom","active":false,"components":[{"type":"Lifetime","seconds":2}]},
  {"name":"Dialog","components":[{"type":"UIRect"}]},
  {"name":"Close","components":[{"type":"PanelCloser","target":"Dialog"},
    {"type":"Button","on_click":[{"target":"Close","component":"PanelCloser","handler":"Close"}]}]}]})";

// Every test starts from a loaded kCueScene one frame old with an empty audio record, so whatever
// one_shots() returns was caused by the test itself.
class CueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    rt = test::make_runtime();
    // A fatal failure here makes gtest skip the test body, so no test runs on a half-loaded scene.
    ASSERT_TRUE(test::load_text(*rt, kCueScene));
    rt->step(kFrame);  // the sound player registers before its first frame
    rt->audio().events.clear();
  }
  // Keeps only one-shot clips, in the order they were recorded. Events of other kinds, such as
  // those of the looping music, stay out, so tests can compare the whole list and catch an extra
  // or repeated clip.
  std::vector<std::string> one_shots() const {
    std::vector<std::string> out;
    for (const auto& e : rt->audio().events) {
      if (e.kind == AudioEvent::Kind::one_shot) out.push_back(e.clip);
    }
    return out;
  }
  SceneObject& obj(const char* path) { return test::object(*rt, path); }
  std::unique_ptr<Runtime> rt;
};

using Clips = std::vector<std::string>;

TEST_F(CueTest, a_ring_hidden_itself_chimes_once) {
  obj("Level/Ring").set_active(false);
  // The extra frame gives a second chime the chance to show up; the exact list below would then
  // fail.
  rt->step(kFrame);
  EXPECT_EQ(one_shots(), Clips{"ring"});
}

// Here the ring leaves view only because its parent is hidden or the scene goes away. Its own flag
// is never switched off, and that is the difference the cue must notice.
TEST_F(CueTest, hiding_the_level_or_unloading_the_scene_is_silent) {
  obj("Level").set_active(false);
  obj("Level").set_active(true);
  EXPECT_EQ(one_shots(), Clips{});
  // Ring is showing again at this point, so replacing the scene takes down a live cue.
  ASSERT_TRUE(test::load_text(*rt, R"({"objects":[]})", "empty"));
  EXPECT_EQ(one_shots(), Clips{});
  EXPECT_TRUE(rt->log().lines().empty());
}

TEST_F(CueTest, showing_a_panel_plays_its_clip_and_can_stop_another_source) {
  obj("Panel").set_active(true);
  EXPECT_EQ(one_shots(), Clips{"complete"});
  // Checked first, so that the false below proves Ok's cue did the stopping.
  ASSERT_TRUE(test::get<AudioSource>(*rt, "Music").playing());
  obj("Ok").set_active(true);
  EXPECT_FALSE(test::get<AudioSource>(*rt, "Music").playing());
  EXPECT_EQ(one_shots(), Clips{"complete"});  // a cue without a clip plays nothing
}

// Panel is active from the load and listed ahead of the sound player. This is a plain TEST because
// CueTest's SetUp would step a frame and clear the very events to be inspected.
TEST(CueBeforeThePlayer, a_cue_shown_before_the_sound_player_started_is_silent_and_logs_nothing) {
  auto rt = test::make_runtime();
  ASSERT_TRUE(test::load_text(*rt, R"({"objects":[
    {"name":"Panel","components":[{"type":"SoundCue","clip":"complete"}]},
    {"name":"Effects","components":[{"type":"AudioSource"},{"type":"SoundManagerGamePlay"}]}]})"));
  rt->step(kFrame);
  EXPECT_TRUE(rt->log().lines().empty());
  for (const auto& e : rt->audio().events) EXPECT_NE(e.kind, AudioEvent::Kind::one_shot);
}

// Boom lives 2 seconds: 1 s, a pause, then 1.1 s more make 2.1 s and it goes. In the second round
// 1.5 s pass before it is hidden and shown; 1 s later an old count would stand at 2.5 s, yet it
// must still be on, and it ends at 2.1 s of the new count.
TEST_F(CueTest, an_effect_switches_itself_off_after_its_game_time) {
  SceneObject& boom = obj("Boom");
  boom.set_active(true);
  test::run(*rt, 1.f);
  EXPECT_NEAR(boom.require<Lifetime>().age, 1.f, 0.02f);
  rt->set_time_scale(0.f);
  // Five seconds is far more than the one second left, so an age counted in real time would fail
  // here.
  test::run(*rt, 5.f);
  EXPECT_TRUE(boom.active_self());  // paused: the effect waits
  rt->set_time_scale(1.f);
  test::run(*rt, 1.1f);
  EXPECT_FALSE(boom.active_self());
  // Shown again, it gets its full time again: an old hide does not cut it short.
  boom.set_active(true);
  test::run(*rt, 1.5f);
  boom.set_active(false);
  boom.set_active(true);
  test::run(*rt, 1.f);
  EXPECT_TRUE(boom.active_self());
  test::run(*rt, 1.1f);
  EXPECT_FALSE(boom.active_self());
}

TEST_F(CueTest, a_close_button_hides_its_panel) {
  // The click runs through the binding written in the scene, so the lookup of the handler by name
  // is covered along with the closer.
  ASSERT_TRUE(test::get<Button>(*rt, "Close").click());
  EXPECT_FALSE(obj("Dialog").active_self());
}

// A mission manager over one course (two rings and a finish) and one hunt (two enemies).
constexpr const char* kMissionScene = R"({"objects":[
  {"name":"Levels","children":[
    {"name":"Course","active":false,"children":[
      {"name":"R0","tag":"ring","position":[0,2,20]},
      {"name":"R1","tag":"ring","active":false,"position":[10,2,40]},
      {"name":"Finish","tag":"complete","active":false,"position":[0,2,60]}]},
    {"name":"Hunt","active":false,"components":[{"type":"LevelScript"}],"children":[
      {"name":"Far","tag":"enemy","position":[0,0,90]},
      {"name":"Near","tag":"enemy","position":[-30,0,0]},
      {"name":"Tree","position":[1,0,1]}]}]},
  {"name":"Texts","children":[{"name":"T0","active":false},{"name":"T1","active":false}]},
  {"name":"Starts","children":[{"name":"S0"},{"name":"S1"}]},
  {"name":"Hero","children":[{"name":"Guide","components":[
    {"type":"GuideArrow","levels":"Levels","arrow":"Hero/Guide/Arrow"}],"children":[{"name":"Arrow"}]}]},
  {"name":"Manager","components":[{"type":"GameManagerScript","Levels":["Levels/Course","Levels/Hunt"],
    "LevelsText":["Texts/T0","Texts/T1"],"positions":["Starts/S0","Starts/S1"],"Player":"Hero",
    "DestroyCounter":[0,2]}]},
  {"name":"Label","components":[{"type":"Text"},{"type":"ObjectiveCounter"}]}]})";

// Each test calls start() with 0 for the course or 1 for the hunt. The scene has no script that
// counts rings or kills, so the tests write the manager's counters by hand.
class MissionHelpersTest : public ::testing::Test {
 protected:
  void start(int32_t level) {
    rt = test::make_runtime();
    // Written before the load, so the level choice is in place whenever the scene's start-up reads
    // it.
    rt->prefs().set_int(progress::kCurrentLevel, level);
    ASSERT_TRUE(test::load_text(*rt, kMissionScene));
    rt->step(kFrame);
    rt->step(kFrame);
  }
  std::u16string label() { return test::get<Text>(*rt, "Label").text; }
  GameManagerScript& manager() { return test::get<GameManagerScript>(*rt, "Manager"); }
  // Where the guide points, as a unit vector, or zero when its arrow is hidden.
  Vec3 guide() {
    // A zero vector has a dot product of 0 with every direction, so a hidden arrow also fails the
    // pointing checks.
    SceneObject& g = test::object(*rt, "Hero/Guide");
    return test::object(*rt, "Hero/Guide/Arrow").active_self() ? g.forward() : Vec3(0.f);
  }
  // The two points must differ, since a zero difference cannot be normalized.
  static Vec3 towards(Vec3 from, Vec3 to) { return glm::normalize(to - from); }
  std::unique_ptr<Runtime> rt;
};

TEST_F(MissionHelpersTest, a_course_shows_rings_passed_and_the_guide_points_at_the_next_one) {
  start(0);
  const Vec3 from = test::object(*rt, "Hero/Guide").position();
  EXPECT_EQ(label(), u"Rings 0 / 2");
  // A dot product above 0.9999 means the arrow is within about 0.8 degrees of the goal.
  EXPECT_GT(glm::dot(guide(), towards(from, {0, 2, 20})), 0.9999f);

  // As the ring course does it: hide the ring, count it, show the next element.
  test::object(*rt, "Levels/Course/R0").set_active(false);
  manager().counter = 1;
  test::object(*rt, "Levels/Course/R1").set_active(true);
  rt->step(kFrame);
  EXPECT_EQ(label(), u"Rings 1 / 2");
  EXPECT_GT(glm::dot(guide(), towards(from, {10, 2, 40})), 0.9999f);

  test::object(*rt, "Levels/Course/R1").set_active(false);
  // The total stays 2 although the course has three children, because the finish is not a ring.
  manager().counter = 2;
  test::object(*rt, "Levels/Course/Finish").set_active(true);
  rt->step(kFrame);
  EXPECT_EQ(label(), u"Now the finish!");
  EXPECT_GT(glm::dot(guide(), towards(from, {0, 2, 60})), 0.9999f);

  test::object(*rt, "Levels/Course/Finish").set_active(false);
  rt->step(kFrame);
  EXPECT_EQ(guide(), Vec3(0.f));  // nothing left to point at
}

// Near is 30 units from the origin and Far 90. Tree is closer than both but has no enemy tag, so a
// guide that ignored tags would point at it.
TEST_F(MissionHelpersTest, a_hunt_shows_kills_of_its_target_and_the_guide_points_at_the_nearest_enemy) {
  start(1);
  const Vec3 from = test::object(*rt, "Hero/Guide").position();
  EXPECT_EQ(label(), u"Targets 0 / 2");
  EXPECT_GT(glm::dot(guide(), towards(from, {-30, 0, 0})), 0.9999f);

  rt->scene()->destroy(test::object(*rt, "Levels/Hunt/Near"));
  manager().DeathCounter = 1;
  rt->step(kFrame);
  rt->step(kFrame);
  EXPECT_EQ(label(), u"Targets 1 / 2");
  EXPECT_GT(glm::dot(guide(), towards(from, {0, 0, 90})), 0.9999f);

  // Three kills overshoot the target of two, and the label must still say it is done instead of
  // counting on.
  manager().DeathCounter = 3;
  rt->step(kFrame);
  EXPECT_EQ(label(), u"Targets down!");
}

}  // namespace
}  // namespace lw

namespace lw {
namespace {

// Two rings and two bursts: the first ring passed moves Effects/A to (1,2,3), the second moves
// Effects/B to (4,5,6). Level_01 has a ring hidden with its level from the start, which must not
// count as passed.
TEST(RingBursts, a_passed_ring_gets_the_next_burst_at_its_place) {
  auto rt = test::make_runtime();
  ASSERT_TRUE(test::load_text(*rt, R"({"objects":[
    {"name":"Levels","children":[{"name":"Level_00","children":[
      {"name":"Ring_00","tag":"ring","position":[1,2,3]},{"name":"Ring_01","tag":"ring","position":[4,5,6]}]},
      {"name":"Level_01","active":false,"children":[{"name":"Ring_00","tag":"ring"}]}]},
    {"name":"Effects","components":[{"type":"RingBursts","levels":"Levels","bursts":["Effects/A","Effects/B"]}],
     "children":[{"name":"A","active":false},{"name":"B","active":false}]}]})"));
  // This frame runs with both rings showing, so the hiding below is a change and not the starting
  // state.
  rt->step(test::kFrame);
  EXPECT_FALSE(test::object(*rt, "Effects/A").active_self()) << "nothing passed yet";
  test::object(*rt, "Levels/Level_00/Ring_00").set_active(false);
  rt->step(test::kFrame);
  EXPECT_TRUE(test::object(*rt, "Effects/A").active_self());
  EXPECT_EQ(test::object(*rt, "Effects/A").position(), Vec3(1, 2, 3));
  test::object(*rt, "Levels/Level_00/Ring_01").set_active(false);
  rt->step(test::kFrame);
  EXPECT_TRUE(test::object(*rt, "Effects/B").active_self()) << "taken in turn";
  EXPECT_EQ(test::object(*rt, "Effects/B").position(), Vec3(4, 5, 6));
}

}  // namespace
}  // namespace lw
