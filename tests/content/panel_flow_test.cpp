// The mission's panel flow on the real "environment" scene, tapped as a player would (only
// buttons they can reach): one panel in front at a time, backdrops behind the front panel only,
// the HUD's controls out of reach under a panel (so a panel's own buttons are the only ones), the
// gear and Back bindings, and the briefing closed by a tap on its backdrop once OK shows.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "content/hero_controller.hpp"
#include "content/panel_flow.hpp"
#include "content_fixture.hpp"
#include "platform/ui.hpp"
#include "progress/keys.hpp"

namespace lw {
namespace {

// The mission scene is driven through its panels by taps that succeed only where a player could
// make them. Setup loads level 3 and leaves the briefing open, so tests of later panels call
// close_briefing() first. Each step taps a button, lets some frames pass and then compares the
// visible backdrops, reachable controls and time scale with what should be in front. A last test
// leaves the mission scene aside and checks the covering rule of PanelStack on a small scene of
// its own.
class PanelFlowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    rt = test::make_runtime();
    rt->add_scene_file("environment", LW_CONTENT_SCENES "/environment.json");
    rt->prefs().set_int(progress::kCurrentLevel, 3);  // a hunt: flight and fire controls shown
    ASSERT_TRUE(rt->load_scene_now("environment"));
    frames(3);
  }
  void frames(int n) {
    // A 60 Hz frame, as on a display: the briefing types a letter a frame there.
    for (int i = 0; i < n; ++i) rt->step(1.f / 60);
  }
  SceneObject& at(const std::string& path) { return test::object(*rt, path); }
  bool reachable(const std::string& path) { return ui_reachable(at(path)); }
  ::testing::AssertionResult tap(const std::string& path) {
    // The click below goes straight to the component, so this check is what keeps a test from
    // pressing a button hidden under a panel.
    if (!reachable(path)) return ::testing::AssertionFailure() << path << " cannot be reached";
    if (!at(path).require<Button>().click()) return ::testing::AssertionFailure() << path << " is not interactable";
    return ::testing::AssertionSuccess();
  }
  // Which backdrops are up, as "Objective,Pause" and so on.
  std::string backdrops() {
    // Names keep their "Panel" ending and come in the order of the list below, so two open
    // backdrops would read "ObjectivePanel,PausePanel".
    std::string up;
    for (const char* p : {"ObjectivePanel", "PausePanel", "SettingPanel", "ExitPanel", "FailPanel", "CompletePanel"}) {
      if (at(std::string("Canvas/") + p + "Backdrop").active_in_scene()) up += std::string(up.empty() ? "" : ",") + p;
    }
    return up;
  }
  // Waits up to 600 frames, ten seconds at 60 Hz, for OK to show. If it never does, the tap fails
  // and reports it, instead of the loop running forever.
  void close_briefing() {
    for (int i = 0; i < 600 && !at("Canvas/ObjectivePanel/OkButton").active_self(); ++i) frames(1);
    ASSERT_TRUE(tap("Canvas/ObjectivePanel/OkButton"));
    frames(2);
  }
  std::unique_ptr<Runtime> rt;
};

constexpr const char* kHudControls[] = {"Canvas/HUD/LookArea",   "Canvas/HUD/Stick",       "Canvas/HUD/Flybutton",
                                        "Canvas/HUD/Firebutton", "Canvas/HUD/PauseButton", "Canvas/HUD/SettingsButton"};

// The buttons a player can use now, by path.
std::string usable_buttons(Runtime& rt) {
  // A joined string lets one comparison catch both a missing button and an extra one, and the
  // failure message then names them.
  std::string out;
  for (const Button* b : rt.scene()->find_components<Button>()) {
    if (ui_reachable(b->object()) && b->interactable) out += (out.empty() ? "" : ",") + b->object().path();
  }
  return out;
}

TEST_F(PanelFlowTest, the_briefing_covers_every_hud_control_and_its_ok_is_then_the_only_button) {
  EXPECT_EQ(backdrops(), "ObjectivePanel");
  for (const char* c : kHudControls) EXPECT_FALSE(reachable(c)) << c;
  EXPECT_EQ(usable_buttons(*rt), "") << "nothing to press while it types";
  for (int i = 0; i < 600 && !at("Canvas/ObjectivePanel/OkButton").active_self(); ++i) frames(1);
  // Keys and pads press the one button there is.
  EXPECT_EQ(usable_buttons(*rt), "Canvas/ObjectivePanel/OkButton");
  // OK already shows, so the wait inside ends at once and only the tap and its two frames are
  // left.
  close_briefing();
  EXPECT_EQ(backdrops(), "");
  // Flight and fire are in this list too, which is why setup picks a level that shows them.
  for (const char* c : kHudControls) EXPECT_TRUE(reachable(c)) << c;
}

TEST_F(PanelFlowTest, a_tap_on_the_briefings_backdrop_closes_it_only_once_ok_shows) {
  const auto tap_backdrop = [&] {
    ASSERT_TRUE(reachable("Canvas/ObjectivePanelBackdrop"));
    // The backdrop is an on-screen control, not a Button, so it is tapped by pressing its control
    // name for one frame and releasing it for another.
    const std::string name = at("Canvas/ObjectivePanelBackdrop").require<OnScreenControl>().control;
    rt->input().press(name);
    frames(1);
    rt->input().release(name);
    frames(1);
  };
  tap_backdrop();
  EXPECT_TRUE(at("Canvas/ObjectivePanel").active_self()) << "still typing: the tap does nothing";
  for (int i = 0; i < 600 && !at("Canvas/ObjectivePanel/OkButton").active_self(); ++i) frames(1);
  // Game time also counts the three frames of setup and the two of the first tap, less than a
  // tenth of a second together.
  EXPECT_LT(rt->game_time(), 3.5) << "the briefing types itself out in about three seconds";
  tap_backdrop();
  EXPECT_FALSE(at("Canvas/ObjectivePanel").active_self());
  // Closing by the backdrop must have the same effects as OK, including silencing this sound, and
  // not just hide the panel.
  EXPECT_EQ(at("Audio/Level1").require<AudioSource>().volume(), 0.f) << "as the OK button does";
}

TEST_F(PanelFlowTest, settings_back_returns_to_the_pause_panel_whether_opened_from_pause_or_the_gear) {
  close_briefing();
  // Both rounds run in the same scene, so the second also shows that the first left nothing open
  // or paused.
  for (const bool from_gear : {false, true}) {
    SCOPED_TRACE(from_gear ? "gear" : "pause panel");
    if (from_gear) {
      ASSERT_TRUE(tap("Canvas/HUD/SettingsButton"));
    } else {
      ASSERT_TRUE(tap("Canvas/HUD/PauseButton"));
      frames(20);
      ASSERT_TRUE(tap("Canvas/PausePanel/Settings"));
    }
    // Checked before any frame has passed: the tap itself must stop time and hide the pause panel.
    EXPECT_EQ(rt->time_scale(), 0.f) << "settings never sit over a running game";
    EXPECT_FALSE(at("Canvas/PausePanel").active_self());
    // Twenty frames are a third of a second for the panels to settle; they have to do so while the
    // time scale is 0.
    frames(20);
    EXPECT_EQ(backdrops(), "SettingPanel");
    ASSERT_TRUE(tap("Canvas/SettingPanel/Back"));
    frames(20);
    EXPECT_FALSE(at("Canvas/SettingPanel").active_self());
    EXPECT_TRUE(reachable("Canvas/PausePanel/Resume")) << "back where the settings were opened from";
    EXPECT_EQ(rt->time_scale(), 0.f);
    ASSERT_TRUE(tap("Canvas/PausePanel/Resume"));
    frames(20);
    // Resume alone restarts time; going back from the settings has to leave it stopped.
    EXPECT_EQ(rt->time_scale(), 1.f);
    EXPECT_EQ(backdrops(), "");
  }
}

TEST_F(PanelFlowTest, the_exit_dialog_covers_the_pause_panel_and_stay_brings_it_back) {
  close_briefing();
  ASSERT_TRUE(tap("Canvas/HUD/PauseButton"));
  frames(20);
  ASSERT_TRUE(tap("Canvas/PausePanel/Menu"));
  frames(20);
  // Only the front panel keeps its backdrop, so the pause panel's must go while the dialog is up
  // and return after No.
  EXPECT_EQ(backdrops(), "ExitPanel");
  EXPECT_FALSE(reachable("Canvas/PausePanel/Resume"));
  ASSERT_TRUE(tap("Canvas/ExitPanel/No"));
  frames(20);
  EXPECT_EQ(backdrops(), "PausePanel");
  EXPECT_TRUE(reachable("Canvas/PausePanel/Resume"));
}

TEST_F(PanelFlowTest, the_hero_ignores_the_move_axis_while_a_panel_covers_the_stick) {
  SceneObject& hero = at("Hero");
  const Vec3 start = hero.position();
  rt->input().set_move_axis({0.f, 1.f});
  frames(30);
  // Exact equality is meant: half a second of held input may not move the hero at all.
  EXPECT_EQ(hero.position(), start) << "keys and pads must not walk the hero behind the briefing";
  // The axis is released before the briefing closes, so the hero does not set off during the
  // frames that closing takes.
  rt->input().set_move_axis({0.f, 0.f});
  close_briefing();
  rt->input().set_move_axis({0.f, 1.f});
  frames(30);
  EXPECT_GT(glm::length(hero.position() - start), 1.f);
}

// A control listed with `covered_from` k is covered while any panel from index k up is shown.
TEST(PanelStack, a_control_is_covered_only_by_a_shown_panel_at_or_above_its_index) {
  auto rt = test::make_runtime();
  // A duration of 0 leaves no animation to wait for. "covered_from" has five entries for six
  // controls: "Unlisted" has none and, like the one with -1, must be covered as if its index were
  // 0.
  rt->add_scene_text("stack", R"({"objects": [
    {"name": "A", "active": false, "components": [{"type": "PanelAnimation", "duration": 0}]},
    {"name": "B", "active": false, "components": [{"type": "PanelAnimation", "duration": 0}]},
    {"name": "C", "active": false, "components": [{"type": "PanelAnimation", "duration": 0}]},
    {"name": "From0", "components": [{"type": "PanelAnimation", "duration": 0}]},
    {"name": "From1", "components": [{"type": "PanelAnimation", "duration": 0}]},
    {"name": "From2", "components": [{"type": "PanelAnimation", "duration": 0}]},
    {"name": "From5", "components": [{"type": "PanelAnimation", "duration": 0}]},
    {"name": "FromMinus1", "components": [{"type": "PanelAnimation", "duration": 0}]},
    {"name": "Unlisted", "components": [{"type": "PanelAnimation", "duration": 0}]},
    {"name": "Stack", "components": [{"type": "PanelStack", "panels": ["A", "B", "C"],
      "covered": ["From0", "From1", "From2", "From5", "FromMinus1", "Unlisted"],
      "covered_from": [0, 1, 2, 5, -1]}]}]})");
  ASSERT_TRUE(rt->load_scene_now("stack"));
  // The highest shown panel decides. With A and C shown, index 2 covers From0, From1 and From2,
  // while From5 lies past the last panel and stays in view. The closing empty row checks that
  // covered controls come back.
  const struct {
    std::vector<const char*> shown;
    const char* in_view;  // of the controls, in order
  } cases[] = {
      {{}, "From0,From1,From2,From5,FromMinus1,Unlisted"},
      {{"A"}, "From1,From2,From5"},
      {{"B"}, "From2,From5"},
      {{"C"}, "From5"},
      {{"A", "B"}, "From2,From5"},
      {{"A", "C"}, "From5"},
      {{}, "From0,From1,From2,From5,FromMinus1,Unlisted"},
  };
  for (const auto& c : cases) {
    for (const char* p : {"A", "B", "C"}) {
      // Each panel is set to shown or hidden in every row, so nothing carries over from the row
      // before.
      const bool show = std::find_if(c.shown.begin(), c.shown.end(), [&](const char* s) { return std::string(s) == p; }) != c.shown.end();
      rt->scene()->find(p)->set_active(show);
    }
    for (int i = 0; i < 2; ++i) rt->step(1.f / 60);
    std::string in_view;
    for (const char* o : {"From0", "From1", "From2", "From5", "FromMinus1", "Unlisted"}) {
      if (rt->scene()->find(o)->require<PanelAnimation>().in_view()) in_view += (in_view.empty() ? "" : ",") + std::string(o);
    }
    // The names are joined in the order in which the table writes them, so the text must match
    // exactly.
    EXPECT_EQ(in_view, c.in_view) << c.shown.size() << " shown";
  }
}

}  // namespace
}  // namespace lw
