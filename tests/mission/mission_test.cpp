// The mission components driven through real scenes: the fixture of mission_fixture.hpp,
// patched per test, loaded into a Runtime and stepped frame by frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "mission/briefing_reveal.hpp"
#include "mission/countdown.hpp"
#include "mission/enemy_power.hpp"
#include "mission/enemy_wreck.hpp"
#include "mission/game_manager.hpp"
#include "mission/kill_objective.hpp"
#include "mission/laser.hpp"
#include "mission/player_triggers.hpp"
#include "mission/raycast_detect.hpp"
#include "mission/spinning_prop.hpp"
#include "platform/animation.hpp"
#include "platform/audio.hpp"
#include "platform/ui.hpp"
#include "tests/mission/mission_fixture.hpp"

namespace lw::test {
namespace {

// Labels are UTF-16. Converting them lets a check compare with plain literals and print readable
// text when it fails.
std::string utf8(const std::u16string& s) { return to_utf8(s); }

// A quaternion and its negative describe the same rotation, so the sign of the dot product is
// dropped. For unit quaternions the dot is the cosine of half the angle between them: the default
// eps of 1e-5 accepts about half a degree, and 1e-6 about 0.16 degrees.
bool same_rotation(Quat a, Quat b, float eps = 1e-5f) { return std::abs(glm::dot(a, b)) > 1.f - eps; }

// Looks the component up again at each call. A reload destroys the old manager, so tests that
// cross one must call this again and not hold on to the reference.
GameManagerScript& manager(Mission& m) { return m.comp<GameManagerScript>("Manager"); }

// --- mission manager ---------------------------------------------------------------------

TEST(GameManager, controls_and_level_follow_the_stored_level_index) {
  struct Row {
    int level;
    bool fly, fire;
  };
  // The controls build up with the index: none on levels 0 and 1, flying from level 2, firing as
  // well from level 3.
  const Row rows[] = {{0, false, false}, {1, false, false}, {2, true, false}, {3, true, true}, {4, true, true}};
  for (const Row& r : rows) {
    SCOPED_TRACE("level " + std::to_string(r.level));
    Mission m;
    m.prefs().set_int("CurrentLevel", r.level);
    m.rt.set_time_scale(0.f);  // the mission start sets it back to 1
    m.load();
    for (int i = 0; i < 5; ++i) {
      EXPECT_EQ(m.shown("Levels/L" + std::to_string(i)), i == r.level) << i;
      EXPECT_EQ(m.shown("Canvas/Objective/T" + std::to_string(i)), i == r.level) << i;
    }
    EXPECT_EQ(m.shown("Canvas/Fly"), r.fly);
    EXPECT_EQ(m.shown("Canvas/Fire"), r.fire);
    // Levels, briefing and controls are already switched by the load, but the start point and the
    // time scale are applied in the manager's start, which runs with the first frame. Checked
    // before this step, the hero would still stand where the scene put him.
    m.rt.step(1.f / 60);
    const SceneObject& start = m.obj("Starts/S" + std::to_string(r.level));
    EXPECT_EQ(m.obj("Hero").position(), start.position());
    EXPECT_TRUE(same_rotation(m.obj("Hero").rotation(), start.rotation()));
    EXPECT_EQ(m.rt.time_scale(), 1.f);
  }
}

TEST(GameManager, reads_the_level_again_after_switching_it_on) {
  // Creating level 0 rewrites "CurrentLevel" to 3: the controls and the start point follow
  // the new value, the level and briefing already switched on stay those of level 0.
  Mission m;
  node(m.doc, "Levels/L0")["components"] = Json::array({{{"type", "StoreWriter"}, {"value", 3}}});
  // The manager last, so the level's own creation runs inside the manager's.
  m.doc["objects"].push_back(m.doc["objects"][0]);
  // The copy at the end was made first, so dropping the front entry moves the manager behind the
  // other objects without losing it.
  m.doc["objects"].erase(0);
  m.load();
  EXPECT_TRUE(m.shown("Levels/L0"));
  EXPECT_TRUE(m.shown("Canvas/Objective/T0"));
  EXPECT_FALSE(m.shown("Levels/L3"));
  EXPECT_TRUE(m.shown("Canvas/Fly"));
  EXPECT_TRUE(m.shown("Canvas/Fire"));
  // The start callback takes its index from the store too, so the hero lands at the start point of
  // level 3 while level 0 is the one on screen.
  m.rt.step(1.f / 60);
  EXPECT_EQ(m.obj("Hero").position(), m.obj("Starts/S3").position());
}

TEST(GameManager, level_index_outside_the_arrays_stops_the_callback_there) {
  {
    SCOPED_TRACE("beyond every array: registered, nothing shown, time scale kept");
    Mission m;
    m.prefs().set_int("CurrentLevel", 7);
    m.rt.set_time_scale(0.f);
    m.load();
    // The instance is registered before the index is used, so a bad index does not keep other
    // components from finding the manager.
    EXPECT_EQ(GameManagerScript::GameScriptInstance.get(), &manager(m));
    for (int i = 0; i < 5; ++i) EXPECT_FALSE(m.shown("Levels/L" + std::to_string(i)));
    EXPECT_FALSE(m.shown("Canvas/Fly"));
    EXPECT_FALSE(m.shown("Canvas/Fire"));
    EXPECT_TRUE(m.rt.log().contains("error: GameManagerScript on Manager (create): index 7 outside Levels (size 5)"))
        << m.dump_log();
    m.rt.step(1.f / 60);
    // In start the lookup in positions comes before the time scale is set back to 1. The fault
    // there leaves the scale at 0 and the hero at his scene position.
    EXPECT_EQ(m.rt.time_scale(), 0.f);
    EXPECT_EQ(m.obj("Hero").position(), Vec3(-5, 0, -5));
    EXPECT_EQ(m.count_lines("error: GameManagerScript on Manager (start): index 7 outside positions (size 5)"), 1);
    EXPECT_EQ(utf8(m.comp<Text>("Canvas/Countdown").text), "6:59");  // later callbacks still run
  }
  {
    SCOPED_TRACE("beyond positions only: level and controls on, player and time scale untouched");
    Mission m;
    // Leaves four start points, 0 to 3, against five levels. Index 4 then passes in the create
    // callback and faults only in start.
    node(m.doc, "Manager")["components"][0]["positions"].erase(4);
    m.prefs().set_int("CurrentLevel", 4);
    m.rt.set_time_scale(0.f);
    m.load();
    EXPECT_TRUE(m.shown("Levels/L4"));
    EXPECT_TRUE(m.shown("Canvas/Fire"));
    m.rt.step(1.f / 60);
    EXPECT_EQ(m.rt.time_scale(), 0.f);
    EXPECT_EQ(m.obj("Hero").position(), Vec3(-5, 0, -5));
  }
  {
    SCOPED_TRACE("negative index");
    Mission m;
    // A negative index must be refused like one that is too large; the check stops at the array
    // name because only the sign matters here.
    m.prefs().set_int("CurrentLevel", -1);
    m.load();
    EXPECT_EQ(m.count_lines_starting("error: GameManagerScript on Manager (create): index -1 outside Levels"), 1);
  }
}

// The static instances outlive a scene, so two rules are checked: a second component does not
// displace a live first one, and after a reload the instances point at the new scene's components,
// not at the destroyed ones.
TEST(GameManager, single_instances_keep_the_first_live_one_and_renew_after_a_reload) {
  Mission m;
  Json second = node(m.doc, "Manager");
  second["name"] = "Manager2";
  m.doc["objects"].push_back(second);
  m.load();
  EXPECT_EQ(GameManagerScript::GameScriptInstance.get(), &manager(m));
  EXPECT_EQ(Timer::TimerInstance.get(), &m.comp<Timer>("Canvas/Countdown"));
  // Created although disabled: creation does not wait for the component to be enabled.
  EXPECT_EQ(RaycastDetectScript::instance.get(), &m.comp<RaycastDetectScript>("Hero/Cam"));

  Ref<GameManagerScript> old(manager(m));
  // The command only requests the load. The scene is replaced at the end of the next frame, which
  // is why a step follows before the old reference is tested.
  m.call(manager(m), "AllButtonHandlerFunction", std::u16string(u"restart"));
  m.rt.step(1.f / 60);
  EXPECT_FALSE(old.valid());
  EXPECT_EQ(GameManagerScript::GameScriptInstance.get(), &manager(m));
  EXPECT_EQ(Timer::TimerInstance.get(), &m.comp<Timer>("Canvas/Countdown"));
}

// Runs each command in a fresh mission. Panels and time scale are forced into a known state first,
// the direct effects are checked right after the call, and the scene change is checked one frame
// later.
TEST(GameManager, every_button_command) {
  struct Row {
    std::u16string command;
    std::vector<std::string> show_before, hide_before;
    float scale_before;
    std::vector<std::string> shown_after, hidden_after;
    float scale_after;
    const char* scene_after;  // "same", "fresh" (a reload of "environment") or a scene name
    // The two defaults serve the rows that leave the stored flag alone. The command "nextlevel"
    // sets it to 1, and a flag that is already 1 stays 1 instead of counting up.
    int nextlevel_before = 0, nextlevel_after = 0;
  };
  const std::vector<std::string> none;
  // Commands match by exact spelling. "setting" opens the settings over the pause panel while
  // "Setting" also hides that panel, and "Resume", "pause " with its trailing space and the empty
  // command change nothing. "back" goes to the menu without showing the loading panel, unlike
  // "home" and "next".
  const Row rows[] = {
      {u"resume", {"Pause"}, none, 0.f, none, {"Pause"}, 1.f, "same"},
      {u"pause", none, none, 1.f, {"Pause"}, none, 0.f, "same"},
      {u"restart", {"Pause"}, {"Objective", "Objective/T0"}, 0.f, {"Loading", "Objective", "Objective/T0"}, none, 1.f,
       "fresh"},
      {u"home", none, none, 0.f, {"Loading"}, none, 0.f, "Main_Menu"},
      {u"next", none, none, 0.f, {"Loading"}, none, 0.f, "Main_Menu"},
      {u"nextlevel", none, none, 0.f, {"Loading"}, none, 0.f, "Main_Menu", 0, 1},
      {u"nextlevel", none, none, 0.f, {"Loading"}, none, 0.f, "Main_Menu", 1, 1},
      {u"setting", {"Pause"}, none, 1.f, {"Setting", "Pause"}, none, 1.f, "same"},
      {u"Setting", {"Pause"}, none, 1.f, {"Setting"}, {"Pause"}, 1.f, "same"},
      {u"Settingback", {"Pause", "Setting"}, none, 1.f, {"Pause"}, {"Setting"}, 1.f, "same"},
      {u"exit", none, none, 1.f, {"Exit"}, none, 1.f, "same"},
      {u"back", {"Pause"}, none, 0.f, none, {"Pause", "Loading"}, 0.f, "Main_Menu"},
      {u"Resume", {"Pause"}, none, 0.5f, {"Pause"}, {"Loading", "Setting", "Exit"}, 0.5f, "same"},
      {u"pause ", none, none, 1.f, none, {"Pause"}, 1.f, "same"},
      {u"", {"Pause"}, none, 0.f, {"Pause"}, {"Loading"}, 0.f, "same"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE("command \"" + utf8(r.command) + "\"");
    Mission m;
    m.prefs().set_int("nextlevel", r.nextlevel_before);
    m.load();
    // The manager's start must run before the row's state is forced, because it sets the time
    // scale to 1 and would overwrite scale_before.
    m.rt.step(1.f / 60);
    for (const auto& p : r.show_before) m.obj("Canvas/" + p).set_active(true);
    for (const auto& p : r.hide_before) m.obj("Canvas/" + p).set_active(false);
    m.rt.set_time_scale(r.scale_before);
    // Tells a reload from no reload: the reference goes invalid once its scene is destroyed, even
    // though the new scene has the same name and a manager of its own.
    Ref<GameManagerScript> before(manager(m));

    m.call(manager(m), "AllButtonHandlerFunction", r.command);
    // Checked before the next step, while the old scene still exists. After the load these paths
    // would lead to the new scene's panels.
    for (const auto& p : r.shown_after) EXPECT_TRUE(m.shown("Canvas/" + p)) << p;
    for (const auto& p : r.hidden_after) EXPECT_FALSE(m.shown("Canvas/" + p)) << p;
    EXPECT_EQ(m.rt.time_scale(), r.scale_after);
    EXPECT_EQ(m.prefs().get_int("nextlevel"), r.nextlevel_after);

    m.rt.step(1.f / 60);  // a requested load takes effect at the end of this frame
    const std::string after = r.scene_after;
    if (after == "same") {
      EXPECT_TRUE(before.valid());
    } else if (after == "fresh") {
      EXPECT_FALSE(before.valid());
      EXPECT_EQ(m.rt.scene()->name(), "environment");
      // The old scene had this panel on. Finding it off shows that the panels come from the newly
      // loaded scene.
      EXPECT_FALSE(m.shown("Canvas/Loading"));
      m.rt.step(1.f / 60);
      EXPECT_EQ(m.rt.time_scale(), 1.f);
    } else {
      EXPECT_EQ(m.rt.scene()->name(), after);
      EXPECT_EQ(m.rt.time_scale(), r.scale_after);  // the menu keeps whatever scale was set
    }
    // An unknown command must be ignored quietly and not reported as a fault.
    EXPECT_EQ(m.count_lines_starting("error:"), 0) << m.dump_log();
  }
}

// Completion raises the stored value of the current mode when the level just played is the highest
// open one. With level 2 and value 2 the first call stores 3; on the second call 2 no longer
// matches 3, so nothing more is raised.
TEST(GameManager, completion_raises_the_selected_unlock_value_exactly_once) {
  struct Row {
    int mode, level, unlocked;
    const char* raised;  // the one key expected to change, or null
  };
  // Modes 1 to 3 each select one key, while 0, 4 and -1 select none. In the last row adding one to
  // INT_MAX would overflow, so the value has to stay as it is.
  const Row rows[] = {
      {1, 2, 2, "LevelModeNumberOne"},   {2, 0, 0, "LevelModeNumberTwo"}, {3, 4, 4, "LevelModeNumberThree"},
      {1, 1, 2, nullptr},                // an older level changes nothing
      {0, 2, 2, nullptr},                {4, 2, 2, nullptr}, {-1, 2, 2, nullptr},
      {2, INT_MAX, INT_MAX, "LevelModeNumberTwo"},  // saturates: stays the highest open level
  };
  const char* keys[] = {"LevelModeNumberOne", "LevelModeNumberTwo", "LevelModeNumberThree"};
  for (const Row& r : rows) {
    SCOPED_TRACE("mode " + std::to_string(r.mode) + " level " + std::to_string(r.level));
    Mission m;
    m.load();
    m.rt.step(1.f / 60);
    // Read at completion time, not at load.
    m.prefs().set_int("CurrentLevel", r.level);
    m.prefs().set_int("Mode", r.mode);
    // The three keys start equal, so a raise written to the wrong mode's key shows up as a failed
    // check.
    for (const char* k : keys) m.prefs().set_int(k, r.unlocked);
    m.call(manager(m), "CompleteFunction");
    EXPECT_TRUE(m.shown("Canvas/Complete"));
    // Hidden by hand to show that the second call brings the panel up again, although it unlocks
    // nothing.
    m.obj("Canvas/Complete").set_active(false);
    m.call(manager(m), "CompleteFunction");
    EXPECT_TRUE(m.shown("Canvas/Complete"));
    // Both calls log the line, so the count is 2 even in rows where no value is raised.
    EXPECT_EQ(m.count_lines("complete panel  :" + std::to_string(r.level)), 2) << m.dump_log();
    for (const char* k : keys) {
      const bool raised = r.raised && std::string(k) == r.raised;
      const int expected = raised && r.unlocked != INT_MAX ? r.unlocked + 1 : r.unlocked;
      EXPECT_EQ(m.prefs().get_int(k), expected) << k;
    }
  }
}

TEST(GameManager, briefing_close_mutes_level1_then_hides_the_panel) {
  {
    Mission m;
    m.load();
    // Closing the briefing first silences the audio source on the Level1 object and then hides the
    // panel. The next block relies on that order.
    m.call(manager(m), "ObjectivePanelFunction");
    EXPECT_EQ(m.comp<AudioSource>("Music").volume(), 0.f);
    EXPECT_FALSE(m.shown("Canvas/Objective"));
    m.call(manager(m), "FailFunction");
    EXPECT_TRUE(m.shown("Canvas/Fail"));
  }
  {
    SCOPED_TRACE("Level1 without an audio source: the panel stays");
    Mission m;
    // Points Level1 at an object that has no audio source. The mute faults, and the hiding that
    // comes after it in the same handler is never reached.
    node(m.doc, "Manager")["components"][0]["Level1"] = "Canvas/Fly";
    m.load();
    m.call(manager(m), "ObjectivePanelFunction");
    EXPECT_TRUE(m.shown("Canvas/Objective"));
    EXPECT_TRUE(m.rt.log().contains(
        "error: GameManagerScript on Manager (ObjectivePanelFunction): object Canvas/Fly has no AudioSource"))
        << m.dump_log();
  }
}

// --- registration ------------------------------------------------------------------------

TEST(Registration, names_fields_and_handlers_as_scenes_spell_them) {
  // Scene files and buttons find fields and handlers by these exact strings, odd spellings
  // included. Renaming one in the code breaks the scenes that use it.
  struct Row {
    const char* type;
    std::vector<const char*> fields, internal, handlers;
  };
  const Row rows[] = {
      {"GameManagerScript",
       {"ObjectivePanel", "OkButton", "PausePanel", "FailPanel", "CompletePanel", "ExitPanel", "SettingPanel",
        "LoadingPanel", "Level1", "Flybutton", "Firebutton", "Levels", "LevelsText", "positions", "Player",
        "DestroyCounter", "DeathCounter", "counter"},
       {},
       {"AllButtonHandlerFunction", "CompleteFunction", "FailFunction", "ObjectivePanelFunction"}},
      {"Timer", {"FailPanel", "countdowntext", "levelCompleted"}, {"secondsLeft", "minutesLeft"}, {}},
      {"playerscript", {}, {}, {"Next"}},
      {"LaserScript", {"LaserObject", "PlayerCamera", "LazerButton", "LazerFlage", "Anim"}, {}, {}},
      {"RaycastDetectScript", {"RayCastDistance"}, {}, {}},
      {"EnemyPowerScript", {"EnemyPower", "EnemyDecreamentPower", "DestroyFlag"}, {}, {}},
      {"DestroyEnemyScript", {"DestroyParticle", "CarDestroy", "OriginalCar"}, {}, {}},
      {"LevelScript", {}, {"completionScheduled"}, {}},
      {"TypeWriterEffect", {"delay", "fullText"}, {"currentText"}, {}},
      {"fanRouting", {"RouterSpeed"}, {}, {}},
  };
  Mission m;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.type);
    const ComponentType* t = m.rt.types().find(r.type);
    ASSERT_NE(t, nullptr);
    // Comparing the count as well as the names catches a field that was registered but not listed
    // here. The same holds for the handlers below.
    EXPECT_EQ(t->fields.size(), r.fields.size() + r.internal.size());
    for (const char* f : r.fields) {
      ASSERT_NE(t->field(f), nullptr) << f;
      EXPECT_FALSE(t->field(f)->internal) << f;
    }
    for (const char* f : r.internal) {
      ASSERT_NE(t->field(f), nullptr) << f;
      // Internal fields hold running state, such as the seconds left. They can be looked up by
      // name, but a scene may not set them.
      EXPECT_TRUE(t->field(f)->internal) << f;
      // A file that sets an internal field is refused whole.
      Json scene = {{"objects", Json::array({{{"name", "A"}, {"components", Json::array({{{"type", r.type}, {f, 1}}})}}})}};
      m.rt.add_scene_text("internal", scene.dump());
      EXPECT_FALSE(m.rt.load_scene_now("internal")) << f;
    }
    EXPECT_EQ(t->handlers.size(), r.handlers.size());
    for (const char* h : r.handlers) EXPECT_NE(t->handler(h), nullptr) << h;
  }
}

TEST(Registration, a_check_for_running_names_the_references_a_mission_cannot_do_without) {
  Mission m;
  // The scene names an object for the first entry of positions only, leaves Levels empty, and
  // omits Player and countdowntext. Each of the four gaps gives one message.
  m.rt.add_scene_text("bare", R"({"objects": [{"name": "A", "components": [
      {"type": "GameManagerScript", "Levels": [], "positions": ["A", null]}, {"type": "Timer"}]}]})");
  EXPECT_TRUE(m.rt.check_scene("bare").empty()) << "loading stays permissive";
  const std::vector<std::string> expected = {
      "scene bare: /objects/0/components/0/Levels: GameManagerScript needs an object here and faults when it runs "
      "without one",
      "scene bare: /objects/0/components/0/positions/1: GameManagerScript needs every entry of positions set; this "
      "one is null",
      "scene bare: /objects/0/components/0/Player: GameManagerScript needs an object here and faults when it runs "
      "without one",
      "scene bare: /objects/0/components/1/countdowntext: Timer needs an object here and faults when it runs without "
      "one",
  };
  // The whole list is compared, so the order counts too: components in scene order, and within the
  // manager Levels, then positions, then Player.
  EXPECT_EQ(m.rt.check_scene("bare", SceneCheck::can_run), expected);
}

// These defaults apply wherever a scene leaves a field out. Changing one changes such scenes
// without any edit to them.
TEST(Registration, initial_values) {
  Mission m;
  m.rt.add_scene_text("defaults", R"({"objects": [{"name": "A", "components": [
      {"type": "GameManagerScript"}, {"type": "Timer"}, {"type": "LaserScript"}, {"type": "RaycastDetectScript"},
      {"type": "EnemyPowerScript"}, {"type": "LevelScript"}, {"type": "TypeWriterEffect"}, {"type": "fanRouting"}]}]})");
  // Built but never begun: no component runs, so only the initial values show.
  ASSERT_TRUE(m.rt.check_scene("defaults").empty());
  GameManagerScript g;
  EXPECT_EQ(g.DeathCounter, 0);
  EXPECT_EQ(g.counter, 0);
  Timer t;
  EXPECT_EQ(t.levelCompleted, 0);
  // Together with the 6 minutes below, the countdown starts at 6:59.
  EXPECT_EQ(t.secondsLeft, 59.f);
  EXPECT_EQ(t.minutesLeft, 6.f);
  LaserScript l;
  EXPECT_EQ(l.LazerButton, "Lazer");
  EXPECT_FALSE(l.LazerFlage);
  EXPECT_EQ(RaycastDetectScript{}.RayCastDistance, 100.f);
  EnemyPowerScript e;
  EXPECT_EQ(e.EnemyDecreamentPower, 0.1f);
  EXPECT_FALSE(e.DestroyFlag);
  EXPECT_FALSE(LevelScript{}.completionScheduled);
  TypeWriterEffect w;
  // The delay counts seconds between two characters, so a briefing that does not set it reveals
  // one character every ten seconds.
  EXPECT_EQ(w.delay, 10.f);
  EXPECT_TRUE(w.currentText.empty());
  EXPECT_EQ(fanRouting{}.RouterSpeed, 4000.f);
}

// --- countdown ---------------------------------------------------------------------------

TEST(Countdown, first_frame_label_rounds_halves_away_from_zero) {
  struct Row {
    float dt;
    const char* label;
  };
  // The clock starts at 59 seconds and the frame is taken off before the label is written. 0.5
  // leaves 58.5, which rounds up to 59; 0.6 leaves 58.4, shown as 58; 2.5 leaves 56.5, shown as
  // 57.
  const Row rows[] = {{1.f / 60, "6:59"}, {0.5f, "6:59"}, {0.6f, "6:58"}, {2.5f, "6:57"}, {0.f, "6:59"}};
  for (const Row& r : rows) {
    SCOPED_TRACE("first frame " + std::to_string(r.dt));
    Mission m;
    m.load();
    m.rt.step(r.dt);
    EXPECT_EQ(utf8(m.comp<Text>("Canvas/Countdown").text), r.label);
  }
}

// Each frame takes its length off the seconds, writes the label, and only then wraps. The wrap
// needs a value below zero, takes one minute off and sets the seconds to exactly 60, dropping the
// overshoot. Fail is shown when the minutes fall below zero.
TEST(Countdown, label_sequence_wraps_to_sixty_and_fails_at_every_wrap_below_zero) {
  Mission m;
  m.load();
  Timer& timer = m.comp<Timer>("Canvas/Countdown");
  auto label = [&] { return utf8(m.comp<Text>("Canvas/Countdown").text); };
  auto steps = [&](int n, float dt = 0.25f) {
    for (int i = 0; i < n; ++i) m.rt.step(dt);
  };
  // Quarter seconds are exact in binary floats, so every value below is exact.
  steps(1, 0.5f);
  EXPECT_EQ(label(), "6:59");  // 58.5
  steps(1);
  EXPECT_EQ(label(), "6:58");  // 58.25
  // 211 quarter seconds are 52.75, which takes 58.25 down to 5.5, and that rounds up to 6.
  steps(211);
  EXPECT_EQ(label(), "6:6");  // 5.5
  steps(1);
  EXPECT_EQ(label(), "6:5");  // 5.25: one digit, no leading zero
  steps(20);
  EXPECT_EQ(label(), "6:0");  // 0.25
  steps(1, 0.5f);
  EXPECT_EQ(label(), "6:0");  // crossing frame: -0.25 shown before the wrap
  // The fields already hold the wrapped values while the label still shows the frame before: -0.25
  // rounds to 0, and the seconds restart at 60, not at 59.75.
  EXPECT_EQ(timer.minutesLeft, 5.f);
  EXPECT_EQ(timer.secondsLeft, 60.f);
  steps(1);
  EXPECT_EQ(label(), "5:60");  // 59.75
  steps(1);
  EXPECT_EQ(label(), "5:60");  // 59.5
  steps(1);
  EXPECT_EQ(label(), "5:59");

  // On to the wrap below zero minutes; the panel stays hidden until then.
  int frames = 0;
  // The bound only keeps a broken countdown from looping forever; the expected count is 1443
  // frames.
  while (!m.shown("Canvas/Fail") && frames < 100000) {
    steps(1);
    ++frames;
  }
  ASSERT_TRUE(m.shown("Canvas/Fail"));
  // The label was written before the minutes dropped, so it still reads zero minutes in the frame
  // that brings up the panel.
  EXPECT_EQ(label(), "0:0");
  EXPECT_EQ(timer.minutesLeft, -1.f);
  EXPECT_EQ(frames, 238 + 5 * 241);  // 59.25 s down to -0.25, then five wraps of 60.25 s each
  steps(1);
  EXPECT_EQ(label(), "-1:60");
  // 119 quarters are 29.75, down from 59.75 to exactly 30.
  steps(119);
  EXPECT_EQ(label(), "-1:30");

  // It keeps running and shows the panel again at the next wrap.
  m.obj("Canvas/Fail").set_active(false);
  steps(120);
  // At exactly 0.0 the clock does not wrap yet, because only a value below zero does. The panel
  // therefore returns one frame later.
  EXPECT_FALSE(m.shown("Canvas/Fail"));
  EXPECT_EQ(label(), "-1:0");  // 0.0
  steps(1);
  EXPECT_TRUE(m.shown("Canvas/Fail"));
  EXPECT_EQ(label(), "-1:0");  // -0.25, before the wrap to -2
  steps(1);
  EXPECT_EQ(label(), "-2:60");
}

// Halves round away from zero on both sides, so 2.5 gives 3 and -2.5 gives -3. A value that rounds
// to zero loses its minus sign, as -0.49 and -0.0 show, and large values are written with all
// their digits and no exponent.
TEST(Countdown, negative_values_keep_their_sign) {
  std::u16string s;
  struct Row {
    float value;
    const char* text;
  };
  const Row rows[] = {{-1.f, "-1"},   {-0.5f, "-1"},      {-0.49f, "0"},   {0.5f, "1"},     {2.5f, "3"},
                      {-2.5f, "-3"},  {59.5f, "60"},      {-0.f, "0"},     {1e10f, "10000000000"},
                      {-1e10f, "-10000000000"}, {123456792.f, "123456792"}, {-999999872.f, "-999999872"}};
  for (const Row& r : rows) {
    // The function appends to the string it is given, so without this the results of earlier rows
    // would pile up.
    s.clear();
    mission::append_whole_number(s, r.value);
    EXPECT_EQ(utf8(s), r.text) << r.value;
  }
}

TEST(Countdown, finish_hides_the_label_and_freezes_the_time_pause_stands_still) {
  Mission m;
  // The countdown on its own object, so it keeps its per-frame calls once the label is hidden.
  Json timer = component(m.doc, "Canvas/Countdown", "Timer");
  // The timer is the second component here. It was copied out above, so removing it from the label
  // object does not lose its settings.
  node(m.doc, "Canvas/Countdown")["components"].erase(1);
  m.doc["objects"].push_back({{"name", "Clock"}, {"components", Json::array({timer})}});
  m.load();
  Timer& t = m.comp<Timer>("Clock");
  // Two seconds off 59 leave 57, the value that both the pause and the finish must then preserve.
  m.run(2.f);
  const float seconds = t.secondsLeft;
  m.rt.set_time_scale(0.f);
  m.run(5.f);
  EXPECT_EQ(t.secondsLeft, seconds);
  EXPECT_EQ(utf8(m.comp<Text>("Canvas/Countdown").text), "6:57");
  m.rt.set_time_scale(1.f);
  // The finish sets this flag from outside; the countdown notices it on its next frame, hides the
  // label and stops taking time off.
  t.levelCompleted = 1;
  m.rt.step(0.25f);
  EXPECT_FALSE(m.shown("Canvas/Countdown"));
  // Longer than the 57 seconds left, so a clock still running would wrap and change the minutes as
  // well.
  m.run(100.f);
  EXPECT_EQ(t.secondsLeft, seconds);
  EXPECT_EQ(t.minutesLeft, 6.f);
  EXPECT_FALSE(m.shown("Canvas/Fail"));
}

TEST(Countdown, missing_label_stops_the_frame_before_the_wrap) {
  Mission m;
  component(m.doc, "Canvas/Countdown", "Timer")["countdowntext"] = nullptr;
  m.load();
  Timer& t = m.comp<Timer>("Canvas/Countdown");
  // 140 frames of half a second, 70 seconds in all, take the seconds from 59 to -11. Each frame
  // faults at the label, which gives the 140 log lines counted below.
  m.run(70.f, 0.5f);
  // The seconds still fall (the step before the label), but the wrap after it never runs.
  EXPECT_EQ(t.minutesLeft, 6.f);
  EXPECT_LT(t.secondsLeft, 0.f);
  EXPECT_EQ(m.count_lines("error: Timer on Canvas/Countdown (update): reference not set (Timer.countdowntext)"), 140);
}

// --- ring course and finish ---------------------------------------------------------------

TEST(RingCourse, rings_in_order_then_the_finish) {
  Mission m;
  // Mode 1 directs the unlock to LevelModeNumberOne, which is checked at the end.
  m.prefs().set_int("Mode", 1);
  m.load();
  m.rt.step(0.25f);
  playerscript& p = m.comp<playerscript>("Hero");
  const char* rings[] = {"Levels/L0/R0", "Levels/L0/R1", "Levels/L0/R2"};
  const char* next[] = {"Levels/L0/R1", "Levels/L0/R2", "Levels/L0/Finish"};
  // A ring contact hides the ring, raises the counter and shows the course entry at the new
  // counter. After the third ring the counter is 3, and entry 3 is the finish.
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(m.shown(rings[i]));
    m.enter(p, rings[i]);
    EXPECT_FALSE(m.shown(rings[i]));
    EXPECT_EQ(manager(m).counter, i + 1);
    EXPECT_TRUE(m.shown(next[i]));
  }
  // Unlike a ring, the finish stays visible. The contact marks the countdown as completed, starts
  // the dance and schedules the complete panel for five seconds of game time later.
  m.enter(p, "Levels/L0/Finish");
  EXPECT_TRUE(m.shown("Levels/L0/Finish"));
  EXPECT_EQ(m.comp<Timer>("Canvas/Countdown").levelCompleted, 1);
  const Animator& anim = m.comp<Animator>("Hero");
  EXPECT_TRUE(anim.get_bool("complete"));
  EXPECT_EQ(anim.state, "Dance");
  // 19 frames of 0.25 seconds bring the wait to 4.75, one frame short of the five seconds.
  m.run(4.75f);
  EXPECT_FALSE(m.shown("Canvas/Complete"));
  EXPECT_FALSE(m.shown("Canvas/Countdown"));  // hidden at the countdown's next frame
  m.rt.step(0.25f);
  EXPECT_TRUE(m.shown("Canvas/Complete"));
  EXPECT_EQ(m.count_lines("complete panel  :0"), 1);
  EXPECT_EQ(m.prefs().get_int("LevelModeNumberOne"), 1);
}

TEST(RingCourse, out_of_order_contacts_still_advance_by_one) {
  Mission m;
  // Shown from the start next to ring 0, so the player can touch the last ring before the first.
  node(m.doc, "Levels/L0/R2")["active"] = true;
  m.load();
  m.rt.step(0.25f);
  playerscript& p = m.comp<playerscript>("Hero");
  m.enter(p, "Levels/L0/R2");
  EXPECT_FALSE(m.shown("Levels/L0/R2"));
  EXPECT_EQ(manager(m).counter, 1);
  EXPECT_TRUE(m.shown("Levels/L0/R1"));
  // Ring 0 is the second contact, so the counter goes from 1 to 2 and entry 2 is shown. That is
  // the ring hidden at the first contact, which now comes back.
  m.enter(p, "Levels/L0/R0");
  EXPECT_EQ(manager(m).counter, 2);
  EXPECT_TRUE(m.shown("Levels/L0/R2"));  // the next index, whichever ring was touched
  EXPECT_TRUE(m.shown("Levels/L0/R1"));
}

TEST(RingCourse, counter_past_the_course_stops_after_raising_it) {
  Mission m;
  // The course has four entries, 0 to 3, and the counter starts on the last one. One more ring
  // raises it to 4, past the end, after the ring is hidden and before anything new could be shown.
  component(m.doc, "Manager", "GameManagerScript")["counter"] = 3;
  // Gives an object without a ring or finish tag something to be touched with, for the contact
  // further down.
  node(m.doc, "Starts/S0")["components"] = Json::array({{{"type", "TestTrigger"}}});
  m.load();
  m.rt.step(0.25f);
  playerscript& p = m.comp<playerscript>("Hero");
  m.enter(p, "Levels/L0/R0");
  EXPECT_FALSE(m.shown("Levels/L0/R0"));
  EXPECT_EQ(manager(m).counter, 4);
  EXPECT_TRUE(m.rt.log().contains("error: playerscript on Hero (trigger): index 4 outside the level's course (size 4)"))
      << m.dump_log();
  // Any other tag does nothing.
  m.enter(p, "Starts/S0");
  EXPECT_TRUE(m.shown("Starts/S0"));
  EXPECT_EQ(manager(m).counter, 4);
  m.rt.step(0.25f);
  // The fault ended only that trigger callback. Two frames of 0.25 leave 58.5 seconds, which shows
  // as 59.
  EXPECT_EQ(utf8(m.comp<Text>("Canvas/Countdown").text), "6:59");
}

TEST(RingCourse, every_finish_contact_completes_again_but_unlocks_once) {
  Mission m;
  m.prefs().set_int("Mode", 2);
  m.load();
  m.rt.step(0.25f);
  playerscript& p = m.comp<playerscript>("Hero");
  // Switched on directly with no ring passed: a finish contact does not look at the counter.
  m.obj("Levels/L0/Finish").set_active(true);
  m.enter(p, "Levels/L0/Finish");
  m.run(2.f);
  // Each contact schedules a completion of its own. With the second contact two seconds after the
  // first, the panels are due at five and seven seconds.
  m.enter(p, "Levels/L0/Finish");
  m.run(3.f);
  EXPECT_EQ(m.count_lines("complete panel  :0"), 1);
  EXPECT_EQ(m.prefs().get_int("LevelModeNumberTwo"), 1);
  m.obj("Canvas/Complete").set_active(false);
  // Reaches the seven seconds. The panel hidden above is shown again, but level 0 no longer
  // matches the stored value of 1, so nothing is unlocked a second time.
  m.run(2.f);
  EXPECT_EQ(m.count_lines("complete panel  :0"), 2);
  EXPECT_TRUE(m.shown("Canvas/Complete"));
  EXPECT_EQ(m.prefs().get_int("LevelModeNumberTwo"), 1);
}

// The five seconds are game time. Two pass before the pause, the ten paused ones add nothing, and
// 2.75 after it make 4.75, so the panel comes with the next quarter second.
TEST(RingCourse, pause_delays_the_completion_by_its_length) {
  Mission m;
  m.load();
  m.rt.step(0.25f);
  m.enter(m.comp<playerscript>("Hero"), "Levels/L0/Finish");
  m.run(2.f);
  m.call(manager(m), "AllButtonHandlerFunction", std::u16string(u"pause"));
  m.run(10.f);
  EXPECT_FALSE(m.shown("Canvas/Complete"));
  m.call(manager(m), "AllButtonHandlerFunction", std::u16string(u"resume"));
  m.run(2.75f);
  EXPECT_FALSE(m.shown("Canvas/Complete"));
  m.rt.step(0.25f);
  EXPECT_TRUE(m.shown("Canvas/Complete"));
}

TEST(RingCourse, finish_without_a_countdown_schedules_nothing) {
  Mission m;
  // Removes the Timer and keeps the label object.
  node(m.doc, "Canvas/Countdown")["components"].erase(1);
  m.load();
  m.rt.step(0.25f);
  m.enter(m.comp<playerscript>("Hero"), "Levels/L0/Finish");
  // The contact faults when it reaches for the countdown, which comes before the animator and the
  // scheduling, so neither of them happens.
  EXPECT_FALSE(m.comp<Animator>("Hero").get_bool("complete"));
  m.run(10.f);
  EXPECT_FALSE(m.shown("Canvas/Complete"));
  // The countdown instance is absent (never set, or left from a destroyed scene).
  EXPECT_EQ(m.count_lines_starting("error: playerscript on Hero (trigger): reference"), 1) << m.dump_log();
}

TEST(RingCourse, next_reloads_the_mission_without_loading_panel_or_time_scale) {
  Mission m;
  m.load();
  m.rt.step(0.25f);
  m.rt.set_time_scale(0.5f);
  Ref<GameManagerScript> old(manager(m));
  m.call(m.comp<playerscript>("Hero"), "Next");
  EXPECT_FALSE(m.shown("Canvas/Loading"));
  m.rt.step(0.25f);
  EXPECT_FALSE(old.valid());
  // Read after the reload but before the new manager's start, which runs with the next frame and
  // sets the scale to 1.
  EXPECT_EQ(m.rt.time_scale(), 0.5f);
  EXPECT_EQ(manager(m).counter, 0);
}

// --- laser beam ---------------------------------------------------------------------------

struct Hunt : Mission {
  // The level has to be stored before the scene loads, because the manager picks its level while
  // it is being created.
  Hunt() { prefs().set_int("CurrentLevel", 3); }
  LaserScript& laser() { return comp<LaserScript>("Hero"); }
  RaycastDetectScript& ray() { return comp<RaycastDetectScript>("Hero/Cam"); }
  // Counts events of one kind for the beam's clip only, so other sounds in the mission do not
  // disturb the result.
  int beam_events(AudioEvent::Kind kind) {
    int n = 0;
    for (const auto& e : rt.audio().events) n += (e.kind == kind && e.clip == "beam") ? 1 : 0;
    return n;
  }
};

TEST(Laser, press_shows_the_beam_and_enables_the_ray_release_undoes_it) {
  Hunt m;
  m.load();
  m.rt.step(1.f / 60);
  // Turns the camera away from its scene rotation, so that a beam which did not copy it would fail
  // the comparison below.
  m.obj("Hero/Cam").set_rotation(euler_degrees({-20.f, 30.f, 0.f}));
  m.rt.input().press("Lazer");
  m.rt.step(1.f / 60);
  EXPECT_TRUE(m.shown("Hero/Beam"));
  EXPECT_TRUE(m.laser().LazerFlage);
  EXPECT_TRUE(m.comp<Animator>("Hero").get_bool("laser"));
  EXPECT_TRUE(m.ray().enabled());
  EXPECT_TRUE(same_rotation(m.obj("Hero/Beam").rotation(), m.obj("Hero/Cam").rotation()));

  // Held: the ray runs every frame; with nothing in the way it misses and draws white.
  const int before = m.count_lines("Not Hit");
  m.rt.step(1.f / 60);
  m.rt.step(1.f / 60);
  EXPECT_EQ(m.count_lines("Not Hit"), before + 1 + 1);
  // Debug lines last for one frame: several rays have been cast by now, yet only the latest line
  // is held.
  ASSERT_EQ(m.rt.log().debug_lines().size(), 1u);
  const DebugLine& line = m.rt.log().debug_lines()[0];
  const SceneObject& cam = m.obj("Hero/Cam");
  EXPECT_LT(glm::distance(line.from, cam.position()), 1e-5f);
  // A miss draws the full length, which is the default RayCastDistance of 100 along the camera's
  // forward.
  EXPECT_LT(glm::distance(line.to, cam.position() + cam.forward() * 100.f), 1e-3f);
  EXPECT_EQ(line.color, Vec4(1, 1, 1, 1));

  m.rt.input().release("Lazer");
  m.rt.step(1.f / 60);
  EXPECT_FALSE(m.shown("Hero/Beam"));
  EXPECT_FALSE(m.laser().LazerFlage);
  EXPECT_FALSE(m.comp<Animator>("Hero").get_bool("laser"));
  EXPECT_FALSE(m.ray().enabled());
  const int after = m.count_lines("Not Hit");
  m.rt.step(1.f / 60);
  // With the component disabled its update no longer runs, so there is no new log line and no
  // debug line.
  EXPECT_EQ(m.count_lines("Not Hit"), after);
  EXPECT_TRUE(m.rt.log().debug_lines().empty());
}

TEST(Laser, press_and_release_in_one_frame_switch_on_and_off_within_it) {
  Hunt m;
  // The beam ends the frame hidden, as it began. A sound that starts when the object is shown
  // leaves a trace that it was on in between.
  node(m.doc, "Hero/Beam")["components"] = Json::array({{{"type", "AudioSource"}, {"clip", "beam"}, {"play_on_start", true}}});
  m.load();
  m.rt.step(1.f / 60);
  m.rt.input().press("Lazer");
  m.rt.input().release("Lazer");
  // Press and release both arrive in this one update. The press has to be handled first; the other
  // way round, the beam would stay on with nothing left to switch it off.
  m.rt.step(1.f / 60);
  // The beam was shown (its sound started) and hidden again in the same frame.
  EXPECT_EQ(m.beam_events(AudioEvent::Kind::play), 1);
  EXPECT_EQ(m.beam_events(AudioEvent::Kind::stop), 1);
  EXPECT_FALSE(m.shown("Hero/Beam"));
  EXPECT_FALSE(m.laser().LazerFlage);
  EXPECT_FALSE(m.comp<Animator>("Hero").get_bool("laser"));
  EXPECT_FALSE(m.ray().enabled());
  m.rt.step(1.f / 60);
  // The ray component was enabled and disabled within the frame, so it never got an update in
  // which to cast.
  EXPECT_EQ(m.count_lines("Not Hit"), 0);
}

TEST(Laser, control_name_comes_from_the_field) {
  Hunt m;
  // With another name in the field, the usual control must have no effect at all.
  component(m.doc, "Hero", "LaserScript")["LazerButton"] = "Trigger2";
  m.load();
  m.rt.step(1.f / 60);
  m.rt.input().press("Lazer");
  m.rt.step(1.f / 60);
  EXPECT_FALSE(m.laser().LazerFlage);
  m.rt.input().press("Trigger2");
  m.rt.step(1.f / 60);
  EXPECT_TRUE(m.laser().LazerFlage);
}

TEST(Laser, without_an_animator_the_press_stops_after_showing_the_beam) {
  Hunt m;
  // The animator is the hero's first component.
  node(m.doc, "Hero")["components"].erase(0);
  m.load();
  m.rt.step(1.f / 60);
  m.rt.input().press("Lazer");
  m.rt.step(1.f / 60);
  EXPECT_TRUE(m.shown("Hero/Beam"));
  // A press shows the beam, then tells the animator, then enables the ray and sets the flag. The
  // fault at the animator leaves the last two undone, so the beam is visible but cannot hit.
  EXPECT_FALSE(m.ray().enabled());
  EXPECT_FALSE(m.laser().LazerFlage);
  EXPECT_EQ(m.count_lines("error: LaserScript on Hero (update): reference not set (LaserScript.Anim)"), 1) << m.dump_log();
}

// --- enemies and the kill objective -----------------------------------------------------

TEST(Enemy, empty_bar_counts_once_and_the_wreck_replaces_the_enemy) {
  Hunt m;
  m.load();
  m.rt.step(1.f / 60);
  m.comp<Image>("Levels/L3/CarA/Bar").set_fill_amount(0.f);
  // Held as references because paths stop working here: the car is destroyed and the wreck leaves
  // its place below it.
  Ref<SceneObject> car(m.obj("Levels/L3/CarA"));
  Ref<SceneObject> wreck(m.obj("Levels/L3/CarA/Wreck"));
  int frames = 0;
  // The bar check and the replacement belong to two components with no fixed order between them,
  // so the second may see the empty bar's flag only one frame later.
  while (car.valid() && frames < 2) {
    m.rt.step(1.f / 60);
    ++frames;
  }
  EXPECT_FALSE(car.valid()) << "enemy still there after two frames";
  ASSERT_TRUE(wreck.valid());
  // The wreck must be detached before the enemy is destroyed, since destroying the enemy takes its
  // children along.
  EXPECT_EQ(wreck->parent(), nullptr);
  EXPECT_TRUE(wreck->active_in_scene());
  EXPECT_LT(glm::distance(wreck->position(), Vec3(1, 0, 20)), 1e-5f);
  EXPECT_EQ(manager(m).DeathCounter, 1);
  // Four more frames, to show that the same enemy is not counted again.
  m.run(1.f);
  EXPECT_EQ(manager(m).DeathCounter, 1);
  EXPECT_TRUE(m.shown("Levels/L3/CarB/Body"));
}

TEST(Enemy, bar_without_image_or_enemy_without_power_is_a_fault_every_frame) {
  Hunt m;
  // Two different faults: CarA's bar is an object without an image, and CarB loses its first
  // component, the power script.
  component(m.doc, "Levels/L3/CarA", "EnemyPowerScript")["EnemyPower"] = "Levels/L3/CarA/Body";
  node(m.doc, "Levels/L3/CarB")["components"].erase(0);
  m.load();
  // One second is four frames of 0.25, so each fault appears four times. The components stay
  // enabled after a fault and try again on the next frame.
  m.run(1.f);
  EXPECT_EQ(m.count_lines("error: EnemyPowerScript on Levels/L3/CarA (update): object Levels/L3/CarA/Body has no Image"),
            4);
  EXPECT_EQ(m.count_lines("error: DestroyEnemyScript on Levels/L3/CarB (update): object Levels/L3/CarB has no "
                          "EnemyPowerScript"),
            4);
  EXPECT_EQ(manager(m).DeathCounter, 0);
}

TEST(Enemy, the_bar_is_read_on_whatever_enemy_power_names_now) {
  Hunt m;
  m.prefs().set_int("Mode", 3);
  m.prefs().set_int("LevelModeNumberThree", 3);
  m.load();
  m.rt.step(1.f / 60);
  // Changes the field while the scene runs. The image must be looked up from it on each update, as
  // one remembered from the start would miss both changes below.
  EnemyPowerScript& power = m.comp<EnemyPowerScript>("Levels/L3/CarA");
  power.EnemyPower = Ref<SceneObject>(m.obj("Levels/L3/CarA/Body"));
  m.rt.step(1.f / 60);
  EXPECT_EQ(m.count_lines("error: EnemyPowerScript on Levels/L3/CarA (update): object Levels/L3/CarA/Body has no Image"),
            1);
  power.EnemyPower = Ref<SceneObject>(m.obj("Levels/L3/CarB/Bar"));
  m.comp<Image>("Levels/L3/CarB/Bar").set_fill_amount(0.f);
  m.rt.step(1.f / 60);
  // CarA counts off CarB's bar, and CarB off its own.
  EXPECT_TRUE(power.DestroyFlag);
  EXPECT_EQ(manager(m).DeathCounter, 2);
}

TEST(KillObjective, reaching_the_target_completes_once_five_seconds_later) {
  Hunt m;
  m.prefs().set_int("Mode", 3);
  m.prefs().set_int("LevelModeNumberThree", 3);
  m.load();
  m.rt.step(0.25f);
  m.comp<Image>("Levels/L3/CarA/Bar").set_fill_amount(0.f);
  m.run(2.f);
  // One kill against a target of two schedules nothing, even after two seconds.
  EXPECT_FALSE(m.comp<LevelScript>("Levels/L3").completionScheduled);
  m.comp<Image>("Levels/L3/CarB/Bar").set_fill_amount(0.f);
  // The objective may see the kill in the same frame or the next (no fixed component order).
  for (int i = 0; i < 2 && !m.comp<LevelScript>("Levels/L3").completionScheduled; ++i) m.rt.step(0.25f);
  ASSERT_EQ(manager(m).DeathCounter, 2);
  ASSERT_TRUE(m.comp<LevelScript>("Levels/L3").completionScheduled);
  // Once scheduled, the objective must neither start a second wait nor drop the first when the
  // kill count changes.
  manager(m).DeathCounter = 9;  // more kills meanwhile change nothing
  m.run(4.75f);
  EXPECT_FALSE(m.shown("Canvas/Complete"));
  m.rt.step(0.25f);
  EXPECT_TRUE(m.shown("Canvas/Complete"));
  m.run(20.f);
  EXPECT_EQ(m.count_lines("complete panel  :3"), 1);
  EXPECT_EQ(m.prefs().get_int("LevelModeNumberThree"), 4);
  // The countdown keeps running behind the complete panel.
  EXPECT_TRUE(m.shown("Canvas/Countdown"));
  EXPECT_EQ(m.comp<Timer>("Canvas/Countdown").levelCompleted, 0);
}

// No kills already satisfy a target of zero, so the wait starts in the first frame and the panel
// comes five seconds later.
TEST(KillObjective, target_of_zero_schedules_in_the_first_frame) {
  Mission m;
  m.prefs().set_int("CurrentLevel", 4);
  component(m.doc, "Manager", "GameManagerScript")["DestroyCounter"][4] = 0;
  node(m.doc, "Levels/L4")["components"] = Json::array({{{"type", "LevelScript"}}});
  m.load();
  m.rt.step(0.25f);
  EXPECT_TRUE(m.comp<LevelScript>("Levels/L4").completionScheduled);
  m.run(4.75f);
  EXPECT_EQ(m.count_lines("complete panel  :4"), 0);
  m.rt.step(0.25f);
  EXPECT_EQ(m.count_lines("complete panel  :4"), 1);
  // The condition stays true in each later frame; only completionScheduled keeps it from
  // completing again.
  m.run(20.f);
  EXPECT_EQ(m.count_lines("complete panel  :4"), 1);
}

TEST(KillObjective, level_beyond_the_targets_schedules_nothing) {
  Mission m;
  m.prefs().set_int("CurrentLevel", 4);
  // Four targets, 0 to 3, leave level 4 without one. That is a fault and not a target of zero,
  // which would complete at once.
  component(m.doc, "Manager", "GameManagerScript")["DestroyCounter"] = Json::array({0, 0, 0, 2});
  node(m.doc, "Levels/L4")["components"] = Json::array({{{"type", "LevelScript"}}});
  m.load();
  m.run(10.f);
  EXPECT_FALSE(m.comp<LevelScript>("Levels/L4").completionScheduled);
  // Ten seconds at 0.25 are 40 frames, with one fault in each.
  EXPECT_EQ(m.count_lines("error: LevelScript on Levels/L4 (update): index 4 outside DestroyCounter (size 4)"), 40);
  EXPECT_EQ(m.count_lines_starting("complete panel"), 0);
}

// --- briefing reveal ----------------------------------------------------------------------

struct Briefing : Mission {
  // Adds the effect to the scene data of the briefing for level 0, so a test has to build this
  // before it calls load.
  explicit Briefing(const char* full_text, float delay = 2.f) {
    node(doc, "Canvas/Objective/T0")["components"].push_back(
        {{"type", "TypeWriterEffect"}, {"delay", delay}, {"fullText", full_text}});
  }
  std::u16string label() { return comp<Text>("Canvas/Objective/T0").text; }
};

// The reveal writes a prefix and then waits, once per character. For "Go!" the prefixes have
// lengths 0, 1 and 2, and after the third wait the button appears. The full text itself is never
// written.
TEST(Briefing, reveals_one_unit_per_delay_never_the_last_then_shows_ok) {
  Briefing m("Go!");
  m.load();
  EXPECT_EQ(m.label(), u"scene text");
  struct Seen {
    double time;
    std::u16string label;
  };
  std::vector<Seen> changes;
  double ok_at = -1;
  for (int frame = 0; frame < 40; ++frame) {
    m.rt.step(0.25f);
    // Stores a label only when it differs from the last one, so the list holds the moments of
    // change and not all 40 frames.
    if (changes.empty() || changes.back().label != m.label()) changes.push_back({m.rt.game_time(), m.label()});
    if (ok_at < 0 && m.shown("Canvas/Objective/Ok")) ok_at = m.rt.game_time();
  }
  // Started before the first frame's updates, at game time 0.25; three waits of two seconds.
  ASSERT_EQ(changes.size(), 3u);
  EXPECT_EQ(changes[0].label, u"");
  EXPECT_DOUBLE_EQ(changes[0].time, 0.25);
  EXPECT_EQ(changes[1].label, u"G");
  EXPECT_DOUBLE_EQ(changes[1].time, 2.25);
  EXPECT_EQ(changes[2].label, u"Go");
  EXPECT_DOUBLE_EQ(changes[2].time, 4.25);
  EXPECT_DOUBLE_EQ(ok_at, 6.25);
  EXPECT_EQ(m.comp<TypeWriterEffect>("Canvas/Objective/T0").currentText, u"Go");
}

TEST(Briefing, prefix_may_end_inside_a_surrogate_pair) {
  Briefing m("A\xF0\x9F\x98\x80", 1.f);  // "A" and U+1F600: three 16-bit units
  m.load();
  // The empty prefix comes at 0.25, "A" at 1.25 and the first half of the pair at 2.25. The prefix
  // is cut by 16-bit units, not by whole characters.
  m.run(2.25f);
  const std::u16string shown = m.label();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0], u'A');
  EXPECT_EQ(shown[1], char16_t{0xD83D});  // the high half alone
  EXPECT_FALSE(m.shown("Canvas/Objective/Ok"));
  m.run(1.f);
  EXPECT_TRUE(m.shown("Canvas/Objective/Ok"));
  EXPECT_EQ(m.label().size(), 2u);
}

// With no characters there is no pass through the loop: no prefix overwrites the label and no wait
// delays the button.
TEST(Briefing, empty_text_leaves_the_label_and_shows_ok_at_once) {
  Briefing m("");
  m.load();
  m.rt.step(0.25f);
  EXPECT_EQ(m.label(), u"scene text");
  EXPECT_TRUE(m.shown("Canvas/Objective/Ok"));
}

TEST(Briefing, hiding_the_panel_or_the_label_ends_the_reveal_for_good) {
  // Either object will do: hiding the parent panel makes the label inactive in the scene just as
  // hiding the label itself does.
  for (const char* hide : {"Canvas/Objective", "Canvas/Objective/T0"}) {
    SCOPED_TRACE(hide);
    Briefing m("Mission");
    m.load();
    m.run(3.f);
    EXPECT_EQ(m.label(), u"M");
    m.obj(hide).set_active(false);
    m.run(1.f);
    m.obj(hide).set_active(true);
    // Longer than a full reveal, which takes 14 seconds for seven characters at two seconds each.
    // A reveal that resumed or restarted would have finished by now.
    m.run(30.f);
    EXPECT_EQ(m.label(), u"M");
    EXPECT_FALSE(m.shown("Canvas/Objective/Ok"));
  }
}

TEST(Briefing, pause_stretches_the_reveal) {
  Briefing m("Go");
  m.load();
  m.run(1.f);
  m.rt.set_time_scale(0.f);
  m.run(5.f);
  m.rt.set_time_scale(1.f);
  // Game time reaches 2.0 here, since the paused five seconds do not count. The first letter is
  // due at 2.25, one frame later.
  m.run(1.f);
  EXPECT_EQ(m.label(), u"");
  m.rt.step(0.25f);
  EXPECT_EQ(m.label(), u"G");
}

TEST(Briefing, object_without_a_label_ends_at_the_first_step) {
  Mission m;
  node(m.doc, "Canvas/Objective")["children"].push_back(
      {{"name", "Plain"}, {"components", Json::array({{{"type", "TypeWriterEffect"}, {"fullText", "Hi"}}})}});
  m.load();
  // With the default delay of ten seconds, two characters would need twenty. After sixty, the
  // button would be up if the reveal had survived the fault.
  m.run(60.f, 1.f);
  EXPECT_FALSE(m.shown("Canvas/Objective/Ok"));
  EXPECT_EQ(m.count_lines("error: TypeWriterEffect on Canvas/Objective/Plain (RevealText): object "
                          "Canvas/Objective/Plain has no Text"),
            1)
      << m.dump_log();
}

// --- through the physics step ------------------------------------------------------------

// The hero as a kinematic sphere on the layer rays ignore; the course as thin trigger boxes
// along +z, 10 m apart, each 4 x 4 m and 0.5 m deep.
void add_physics(Json& doc) {
  Json& hero = node(doc, "Hero");
  hero["layer"] = 2;
  hero["position"] = Json::array({0, 0, 0});
  hero["components"].push_back({{"type", "Body"}, {"kinematic", true}});
  hero["components"].push_back({{"type", "SphereCollider"}, {"radius", 0.5}});
  node(doc, "Hero/Cam")["position"] = Json::array({0, 0.5, 0});
  const char* course[] = {"Levels/L0/R0", "Levels/L0/R1", "Levels/L0/R2", "Levels/L0/Finish"};
  for (int i = 0; i < 4; ++i) {
    Json& o = node(doc, course[i]);
    // Puts the four entries at z = 10, 20, 30 and 40 in course order.
    o["position"] = Json::array({0, 0, 10 * (i + 1)});
    o["components"] = Json::array({{{"type", "BoxCollider"}, {"is_trigger", true}, {"size", Json::array({4, 4, 0.5})}}});
  }
  // The cars get solid boxes, not triggers, so that the ray has something to hit.
  for (const char* car : {"Levels/L3/CarA", "Levels/L3/CarB"}) {
    node(doc, car)["components"].push_back({{"type", "Body"}, {"kinematic", true}});
    node(doc, car)["components"].push_back({{"type", "BoxCollider"}, {"size", Json::array({2, 2, 4})}});
  }
}

// Flies the hero along +z by `step` metres a frame until it reaches `z`.
void fly_to(Mission& m, float z, float step = 1.f) {
  SceneObject& hero = m.obj("Hero");
  // Each move is followed by a frame, so the physics step sees the way from one position to the
  // next. The last move is cut to what is left, so the hero stops exactly at z. The step must be
  // positive or the loop never ends.
  while (hero.position().z < z) {
    hero.set_position(hero.position() + Vec3(0, 0, std::min(step, z - hero.position().z)));
    m.rt.step(0.25f);
  }
}

TEST(PhysicsCourse, flying_the_course_in_order_reaches_the_finish) {
  Mission m;
  add_physics(m.doc);
  m.prefs().set_int("Mode", 1);
  m.load();
  m.rt.step(0.25f);
  // Stops between the first ring at 10 and the second at 20, when exactly one has been passed.
  fly_to(m, 15.f);
  EXPECT_FALSE(m.shown("Levels/L0/R0"));
  EXPECT_TRUE(m.shown("Levels/L0/R1"));
  EXPECT_EQ(manager(m).counter, 1);
  fly_to(m, 45.f);
  EXPECT_EQ(manager(m).counter, 3);
  EXPECT_TRUE(m.shown("Levels/L0/Finish"));
  EXPECT_EQ(m.comp<Animator>("Hero").state, "Dance");
  // The five seconds of the completion run from the finish contact, which happened on the way to
  // 45, so this is long enough.
  m.run(5.f);
  EXPECT_TRUE(m.shown("Canvas/Complete"));
  EXPECT_EQ(m.count_lines("complete panel  :0"), 1);
  EXPECT_EQ(m.prefs().get_int("LevelModeNumberOne"), 1);
}

TEST(PhysicsCourse, out_of_order_rings_and_a_fast_pass_count_one_each) {
  Mission m;
  add_physics(m.doc);
  // Two rings shown at once, the later one (index 2) first on the way.
  node(m.doc, "Levels/L0/R2")["active"] = true;
  // Moves the ring in front of the first one at z = 10, and sets it apart from the z = 30 it would
  // have had.
  node(m.doc, "Levels/L0/R2")["position"] = Json::array({0, 0, 5});
  m.load();
  m.rt.step(0.25f);
  fly_to(m, 7.f);
  EXPECT_EQ(manager(m).counter, 1);
  EXPECT_TRUE(m.shown("Levels/L0/R1"));  // index 1, though ring 2 was the one passed
  // Through ring 0 (z = 10) and ring 1 (z = 20) in a single 30 m frame: both are swept.
  fly_to(m, 37.f, 30.f);
  EXPECT_EQ(manager(m).counter, 3);
  EXPECT_FALSE(m.shown("Levels/L0/R0"));
  EXPECT_FALSE(m.shown("Levels/L0/R1"));
  EXPECT_TRUE(m.shown("Levels/L0/Finish"));
}

// Each frame with a hit takes the default 0.1 off a full bar, so nine frames leave some of it and
// the tenth empties it.
TEST(PhysicsHunt, ten_frames_of_hit_empty_the_bar_and_the_wreck_follows_within_two) {
  Hunt m;
  add_physics(m.doc);
  node(m.doc, "Starts/S3")["rotation"] = Json::array({0, 0, 0});
  node(m.doc, "Starts/S3")["position"] = Json::array({0, 0, 0});
  // Moved far to the side, so that the beam can meet only CarA.
  node(m.doc, "Levels/L3/CarB")["position"] = Json::array({30, 0, 20});
  m.load();
  m.rt.step(1.f / 60);
  m.rt.input().press("Lazer");
  m.rt.step(1.f / 60);  // the ray test is enabled now and starts with the next frame
  const Image& bar = m.comp<Image>("Levels/L3/CarA/Bar");
  for (int i = 0; i < 9; ++i) m.rt.step(1.f / 60);
  EXPECT_GT(bar.fill_amount(), 0.f);
  EXPECT_EQ(m.count_lines("enemy detect"), 9);
  EXPECT_EQ(m.count_lines("RAY CAST IS HITTING    "), 9);
  ASSERT_EQ(m.rt.log().debug_lines().size(), 1u);
  // Yellow marks a hit, where a miss is drawn in white.
  EXPECT_EQ(m.rt.log().debug_lines()[0].color, Vec4(1.f, 0.92f, 0.016f, 1.f));
  EXPECT_EQ(manager(m).DeathCounter, 0);

  Ref<SceneObject> car(m.obj("Levels/L3/CarA"));
  m.rt.step(1.f / 60);
  EXPECT_EQ(bar.fill_amount(), 0.f);
  // Counting the kill and replacing the car may take up to two more frames, as the order of the
  // components is not fixed.
  for (int i = 0; i < 2 && car.valid(); ++i) m.rt.step(1.f / 60);
  EXPECT_FALSE(car.valid());
  EXPECT_EQ(manager(m).DeathCounter, 1);
  // Found by its bare name, which means it is now a root object and no longer sits below the car.
  ASSERT_NE(m.rt.scene()->find("Wreck"), nullptr);
  EXPECT_TRUE(m.rt.scene()->find("Wreck")->active_in_scene());
  // With the enemy gone the beam rests on nothing.
  const int misses = m.count_lines("Not Hit");
  m.rt.step(1.f / 60);
  EXPECT_EQ(m.count_lines("Not Hit"), misses + 1);
  EXPECT_EQ(manager(m).DeathCounter, 1);
}

TEST(PhysicsHunt, aim_and_ray_distance_decide_what_is_hit) {
  struct Row {
    const char* name;
    Vec3 aim;        // camera forward
    float distance;  // RayCastDistance
    bool car_behind;
    bool drains;
  };
  // The distance scales the direction of the ray but does not limit its reach: 0.001 still hits
  // the car 20 m away, zero leaves no direction and misses, and a negative value turns the ray
  // round.
  const Row rows[] = {
      {"at the car", {0, 0, 1}, 100.f, false, true},
      {"at the sky", {0, 1, 0.3f}, 100.f, false, false},
      {"zero distance", {0, 0, 1}, 0.f, false, false},
      {"size does not limit the ray", {0, 0, 1}, 0.001f, false, true},
      {"negative casts backwards", {0, 0, -1}, -100.f, false, true},
      {"negative misses what is ahead", {0, 0, 1}, -100.f, false, false},
      {"negative reaches what is behind", {0, 0, 1}, -100.f, true, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Hunt m;
    add_physics(m.doc);
    node(m.doc, "Starts/S3")["rotation"] = Json::array({0, 0, 0});
    node(m.doc, "Starts/S3")["position"] = Json::array({0, 0, 0});
    // For the last row CarB goes behind the hero and CarA is moved aside, so that a hit can only
    // come from behind.
    node(m.doc, "Levels/L3/CarB")["position"] = Json::array({r.car_behind ? 0 : 30, 0, r.car_behind ? -20 : 20});
    if (r.car_behind) node(m.doc, "Levels/L3/CarA")["position"] = Json::array({30, 0, 20});
    component(m.doc, "Hero/Cam", "RaycastDetectScript")["RayCastDistance"] = r.distance;
    m.load();
    m.rt.step(1.f / 60);
    // Set after the first frame, because the manager's start turns the hero and the camera with
    // him.
    m.obj("Hero/Cam").set_rotation(look_rotation(r.aim));
    m.rt.input().press("Lazer");
    m.rt.step(1.f / 60);
    // The press frame only enables the ray, so this is the single frame that casts. That is why
    // the counts below are 1 or 0.
    m.rt.step(1.f / 60);
    const float a = m.comp<Image>("Levels/L3/CarA/Bar").fill_amount();
    const float b = m.comp<Image>("Levels/L3/CarB/Bar").fill_amount();
    EXPECT_EQ(a < 1.f || b < 1.f, r.drains);
    EXPECT_EQ(m.count_lines("Not Hit"), r.drains ? 0 : 1);
    EXPECT_EQ(m.count_lines("enemy detect"), r.drains ? 1 : 0);
  }
}

TEST(PhysicsHunt, enemy_without_power_logs_then_stops_other_objects_are_silent) {
  Hunt m;
  add_physics(m.doc);
  node(m.doc, "Starts/S3")["rotation"] = Json::array({0, 0, 0});
  node(m.doc, "Starts/S3")["position"] = Json::array({0, 0, 0});
  // Neither EnemyPowerScript nor the DestroyEnemyScript that would fault on its absence.
  node(m.doc, "Levels/L3/CarA")["components"].erase(0);
  // The first removal moves the next component to the front, so the same index removes the second
  // one.
  node(m.doc, "Levels/L3/CarA")["components"].erase(0);
  // Places the second car in line behind the first, where a ray passing through would drain it.
  node(m.doc, "Levels/L3/CarB")["position"] = Json::array({0, 0, 40});
  m.load();
  m.rt.step(1.f / 60);
  m.rt.input().press("Lazer");
  m.rt.step(1.f / 60);
  m.rt.step(1.f / 60);
  EXPECT_EQ(m.count_lines("enemy detect"), 1);
  EXPECT_EQ(m.count_lines("RAY CAST IS HITTING    "), 1);
  // Both hit lines are logged before the power script is looked up, so they appear even though the
  // update then faults.
  EXPECT_EQ(m.count_lines("error: RaycastDetectScript on Hero/Cam (update): object Levels/L3/CarA has no EnemyPowerScript"),
            1)
      << m.dump_log();
  EXPECT_EQ(m.comp<Image>("Levels/L3/CarB/Bar").fill_amount(), 1.f);  // the ray stops at the first hit

  // Something that is no enemy: a debug line, no log line, nothing drained.
  m.obj("Levels/L3/CarA").set_tag("Untagged");
  // Clears the earlier lines so that the check covers only the next frame.
  m.rt.log().clear();
  m.rt.step(1.f / 60);
  EXPECT_TRUE(m.rt.log().lines().empty()) << m.dump_log();
  EXPECT_EQ(m.rt.log().debug_lines().size(), 1u);
}

// --- spinning props -----------------------------------------------------------------------

TEST(Fan, turns_about_the_world_up_axis_in_game_time) {
  Runtime rt(make_memory_prefs());
  rt.log().set_echo(false);
  register_mission_types(rt.types());
  rt.add_scene_text("fans", R"({"objects": [
    {"name": "Tilt", "rotation": [90, 0, 0], "children": [
      {"name": "Fan", "rotation": [0, 0, 30], "components": [{"type": "fanRouting"}]},
      {"name": "Slow", "components": [{"type": "fanRouting", "RouterSpeed": -90}]}]}]})");
  ASSERT_TRUE(rt.load_scene_now("fans"));
  SceneObject& fan = *rt.scene()->find("Tilt/Fan");
  SceneObject& slow = *rt.scene()->find("Tilt/Slow");
  // A frame of zero length lets the components start without turning, so the rotations read next
  // are clean starting values.
  rt.step(0.f);  // starts
  const Quat fan0 = fan.rotation(), slow0 = slow.rotation();
  rt.step(1.f / 60);
  // 4000 degrees per second: about 66.7 degrees in a 60 fps frame, about world up, not local.
  EXPECT_TRUE(same_rotation(fan.rotation(), axis_angle(kWorldUp, 4000.f / 60) * fan0));
  rt.step(1.f);
  // The slow fan also turned during the short frame before: 90 degrees for the full second and 1.5
  // for the sixtieth, both negative.
  EXPECT_TRUE(same_rotation(slow.rotation(), axis_angle(kWorldUp, -90.f - 1.5f) * slow0));

  rt.set_time_scale(0.f);
  const Quat paused = fan.rotation();
  for (int i = 0; i < 100; ++i) rt.step(1.f / 60);
  // Uses a tighter tolerance than the other checks, so that small errors building up over 100
  // paused frames would be noticed.
  EXPECT_TRUE(same_rotation(fan.rotation(), paused, 1e-6f));
}

// A rotor keeps its turn in its parent's frame while the parent stands still: the turn must
// follow the parent turning, being reparented or going, and a frame of another length.
TEST(Fan, keeps_turning_about_world_up_when_its_parent_turns_or_changes) {
  Runtime rt(make_memory_prefs());
  rt.log().set_echo(false);
  register_mission_types(rt.types());
  rt.add_scene_text("fans", R"({"objects": [
    {"name": "Tilt", "rotation": [90, 0, 0], "children": [
      {"name": "Fan", "rotation": [0, 0, 30], "components": [{"type": "fanRouting", "RouterSpeed": 600}]}]},
    {"name": "Other", "rotation": [0, 40, 70]}]})");
  ASSERT_TRUE(rt.load_scene_now("fans"));
  SceneObject& fan = *rt.scene()->find("Tilt/Fan");
  SceneObject& tilt = *rt.scene()->find("Tilt");
  SceneObject& other = *rt.scene()->find("Other");
  rt.step(0.f);
  // One ordinary frame first, so that the rotor has already turned under its first parent before
  // anything changes.
  rt.step(1.f / 60);
  // The cases run in order on the same objects, and each starts from the state the one before left
  // behind; moving one changes what the later ones test.
  const struct {
    const char* what;
    std::function<void()> change;
    float dt;
  } cases[] = {
      {"a still parent", [] {}, 1.f / 60},
      {"the parent turned", [&] { tilt.rotate_world({1, 0, 0}, 35.f); }, 1.f / 60},
      {"the parent turned again, a longer frame", [&] { tilt.set_rotation(euler_degrees({10, 80, -20})); }, 1.f / 30},
      {"reparented", [&] { fan.set_parent(&other); }, 1.f / 30},
      {"made a root", [&] { fan.detach(); }, 1.f / 30},
      {"under a parent again", [&] { fan.set_parent(&tilt); }, 1.f / 60},
  };
  for (const auto& c : cases) {
    c.change();
    // Read after the change, because turning the parent moves the fan as well. What remains to
    // compare is the turn of this one frame: 10 degrees at 1/60 and 20 at 1/30.
    const Quat before = fan.rotation();
    rt.step(c.dt);
    EXPECT_TRUE(same_rotation(fan.rotation(), axis_angle(kWorldUp, 600.f * c.dt) * before)) << c.what;
  }
}

}  // namespace
}  // namespace lw::test
