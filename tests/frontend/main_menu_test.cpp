// AllButtonHandlerScript: panel commands, the "nextlevel" landing, coins, mode and level choice.

#include <map>
#include <string>
#include <vector>

#include "frontend/main_menu_controller.hpp"
#include "menu_test_support.hpp"
#include "progress/keys.hpp"

namespace lw {
namespace {

using test::get;
using test::heading;
using test::object;
using test::shown;

// The panels as the real menu starts them: main menu up, settings active but out of view.
constexpr const char* kPanels = R"({"objects": [
  {"name": "Menu", "components": [{"type": "AllButtonHandlerScript",
     "MainMenuPanel": "Main", "ModePanel": "Mode", "LevelSelection": "Levels", "settingPanel": "Settings",
     "exitPanel": "Exit", "back": "Back", "ModeNextButton": "ModeNext", "PlayButton": "Play",
     "LoadingPanel": "Loading", "Cash": "Cash"}]},
  {"name": "Main"},
  {"name": "Mode", "active": false},
  {"name": "Levels", "active": false},
  {"name": "Settings", "components": [{"type": "PanelAnimation"}]},
  {"name": "Exit", "active": false, "components": [{"type": "PanelAnimation"}]},
  {"name": "Back", "components": [{"type": "PanelAnimation"}]},
  {"name": "ModeNext", "components": [{"type": "Button", "interactable": false}, {"type": "PanelAnimation"}]},
  {"name": "Play", "components": [{"type": "Button", "interactable": false}]},
  {"name": "Loading", "active": false},
  {"name": "Cash", "components": [{"type": "Text"}]}
]})";

// Panels whose active flag is compared after a command. Back, ModeNext and Play are left out, so a
// change to their active flag is not noticed by read_state().
const std::vector<std::string> kShowable = {"Main", "Mode", "Levels", "Settings", "Exit", "Loading"};
// Objects that carry a PanelAnimation in kPanels. Settings and Exit are in both lists because
// being active and being in view are separate states.
const std::vector<std::string> kAnimated = {"Settings", "Exit", "Back", "ModeNext"};

// A snapshot of the whole menu, so comparing two of them also catches a change to a listed panel
// that a command should have left alone.
struct MenuState {
  std::map<std::string, bool> active;
  std::map<std::string, float> anim;  // destination: 1 in view, 0 out of view
  // Exact float comparison works because the values are destinations: expected_after() writes 1 or
  // 0, not a position halfway through a slide.
  bool operator==(const MenuState&) const = default;
};

std::string describe(const MenuState& s) {
  std::string out;
  for (const auto& [k, v] : s.active) out += k + (v ? "+ " : "- ");
  out += "| anims:";
  for (const auto& [k, v] : s.anim) out += " " + k + (v > 0.5f ? " in" : " out");
  return out;
}

// heading() gives where an animation is going rather than where it is, so the snapshot describes
// what a command asked for.
MenuState read_state(Runtime& rt) {
  MenuState s;
  for (const auto& p : kShowable) s.active[p] = shown(rt, p);
  for (const auto& p : kAnimated) s.anim[p] = heading(get<PanelAnimation>(rt, p));
  return s;
}

// The one-object "environment" scene gives LoadGamePlay somewhere to go. The frame after loading
// runs the menu's start step, so coins are seeded and the nextlevel check is over before a test
// begins.
std::unique_ptr<Runtime> menu() {
  auto rt = test::menu_runtime();
  rt->add_scene_text("menu", kPanels);
  rt->add_scene_text("environment", R"({"objects": [{"name": "Mission"}]})");
  EXPECT_TRUE(rt->load_scene_now("menu"));
  rt->step(test::kFrame);
  return rt;
}

AllButtonHandlerScript& handler(Runtime& rt) { return get<AllButtonHandlerScript>(rt, "Menu"); }

// Every command word and what it does to each panel: '+' shows, '-' hides, 'i' plays the entry
// animation, 'o' the exit animation. Near misses of the words must do nothing.
struct CommandCase {
  const char16_t* command;
  // A map holds one effect per key, so a panel that is both shown and animated needs two keys:
  // "Settings" for '+' and "Settings@" for 'i'. The letter decides which state changes; the '@'
  // merely keeps the keys apart, so "back" can use plain "Settings" with 'o'.
  std::map<std::string, char> effects;
};
// An empty effects map means the listed panels must stay exactly as they were. The last five rows
// differ from real words by case, a trailing space, missing text or an extra letter, so matching
// has to be exact.
const CommandCase kCommands[] = {
    {u"play", {{"Main", '-'}, {"Mode", '+'}}},
    {u"back", {{"Settings", 'o'}, {"Main", '+'}}},
    {u"modeback", {{"Mode", '-'}, {"Main", '+'}}},
    {u"exit", {{"Exit", '+'}, {"Exit@", 'i'}}},
    {u"backtomain", {{"Exit@", 'o'}, {"Main", '+'}}},
    {u"backtomode", {{"Levels", '-'}, {"Back@", 'i'}, {"Mode", '+'}}},
    {u"gotolevelselection", {{"Levels", '+'}, {"Mode", '-'}}},
    {u"stages", {{"Main", '-'}, {"Levels", '+'}}},
    {u"settings", {{"Main", '-'}, {"Settings", '+'}, {"Settings@", 'i'}}},
    {u"enablemodenextbutton", {}},
    {u"RateUs", {}},
    {u"MoreGames", {}},
    {u"PrivacyPolicy", {}},
    {u"Play", {}},
    {u"play ", {}},
    {u"SETTINGS", {}},
    {u"", {}},
    {u"backtomodes", {}},
};

// The state is taken by value, so the caller's snapshot is not altered. For "settings" from the
// main menu, Main turns false, Settings is set true again, and its animation destination goes from
// 0 to 1.
MenuState expected_after(MenuState s, const CommandCase& c) {
  for (const auto& [key, effect] : c.effects) {
    std::string panel = key;
    if (!panel.empty() && panel.back() == '@') panel.pop_back();
    switch (effect) {
      case '+': s.active[panel] = true; break;
      case '-': s.active[panel] = false; break;
      case 'i': s.anim[panel] = 1.f; break;
      case 'o': s.anim[panel] = 0.f; break;
    }
  }
  return s;
}

// One starting screen would hide some effects. "modeback" from the main menu changes nothing,
// since Mode is already hidden and Main shown; with every panel up, the hiding of Mode becomes
// visible. Showing a panel is proved by the other start.
TEST(MainMenuCommands, each_word_changes_exactly_its_panels_from_two_starting_screens) {
  for (const CommandCase& c : kCommands) {
    for (bool everything_up : {false, true}) {
      SCOPED_TRACE("command \"" + to_utf8(c.command) + "\"" + (everything_up ? " with every panel up" : " on the main menu"));
      auto rt = menu();
      if (everything_up) {
        for (const auto& p : kShowable) object(*rt, p).set_active(true);
        for (const auto& p : kAnimated) get<PanelAnimation>(*rt, p).play_entry();
      }
      // Lets the entry animations started above finish, so the command acts on a menu at rest.
      test::settle(*rt);
      const MenuState before = read_state(*rt);
      handler(*rt).AlllButtonHandler(c.command);
      test::settle(*rt);
      const MenuState after = read_state(*rt);
      const MenuState want = expected_after(before, c);
      EXPECT_EQ(after, want) << "got  " << describe(after) << "\nwant " << describe(want);
      EXPECT_TRUE(rt->log().lines().empty()) << rt->log().lines().front();
    }
  }
}

// "back" plays the exit animation without deactivating the panel. Code that asks whether settings
// can be used must therefore ask ui_reachable(), because the active flag stays true after closing.
TEST(MainMenuCommands, back_leaves_settings_active_and_slides_it_out_of_reach) {
  auto rt = menu();
  handler(*rt).AlllButtonHandler(u"settings");
  test::settle(*rt);
  EXPECT_TRUE(ui_reachable(object(*rt, "Settings")));
  handler(*rt).AlllButtonHandler(u"back");
  test::settle(*rt);
  EXPECT_TRUE(shown(*rt, "Settings"));
  EXPECT_FALSE(ui_reachable(object(*rt, "Settings")));
  EXPECT_TRUE(shown(*rt, "Main"));
}

TEST(MainMenuCommands, panels_still_animate_when_a_paused_mission_left_the_time_scale_at_zero) {
  auto rt = menu();
  // With the time scale at zero, an animation driven by scaled time would stay where it is;
  // shown() has to arrive at exactly 1 or 0 all the same.
  rt->set_time_scale(0.f);
  handler(*rt).AlllButtonHandler(u"settings");
  test::settle(*rt);
  EXPECT_EQ(get<PanelAnimation>(*rt, "Settings").shown(), 1.f);
  handler(*rt).AlllButtonHandler(u"exit");
  test::settle(*rt);
  EXPECT_EQ(get<PanelAnimation>(*rt, "Exit").shown(), 1.f);
  handler(*rt).AlllButtonHandler(u"backtomain");
  test::settle(*rt);
  EXPECT_EQ(get<PanelAnimation>(*rt, "Exit").shown(), 0.f);
}

TEST(MainMenuStart, nextlevel_lands_on_the_level_list_once) {
  auto rt = test::menu_runtime();
  rt->add_scene_text("menu", kPanels);
  rt->prefs().set_int(progress::kNextLevel, 1);
  ASSERT_TRUE(rt->load_scene_now("menu"));
  // Nothing moves before the first frame: the jump belongs to the start step.
  EXPECT_TRUE(shown(*rt, "Main"));
  rt->step(test::kFrame);
  EXPECT_FALSE(shown(*rt, "Main"));
  EXPECT_TRUE(shown(*rt, "Levels"));
  // The flag is reset to 0 by the jump itself. That is what makes the second load below stay on
  // the main menu; a flag left at 1 would send the player to the level list on each return.
  EXPECT_EQ(rt->prefs().get_int(progress::kNextLevel), 0);

  ASSERT_TRUE(rt->load_scene_now("menu"));
  rt->step(test::kFrame);
  EXPECT_TRUE(shown(*rt, "Main"));
  EXPECT_FALSE(shown(*rt, "Levels"));
}

// The test is for equality with 1, not for "non-zero". Other values neither jump nor get cleared,
// so the flag still holds what was written.
TEST(MainMenuStart, only_a_nextlevel_of_exactly_one_jumps) {
  for (int32_t flag : {0, 2, -1}) {
    auto rt = test::menu_runtime();
    rt->add_scene_text("menu", kPanels);
    rt->prefs().set_int(progress::kNextLevel, flag);
    ASSERT_TRUE(rt->load_scene_now("menu"));
    rt->step(test::kFrame);
    EXPECT_TRUE(shown(*rt, "Main")) << flag;
    EXPECT_FALSE(shown(*rt, "Levels")) << flag;
    EXPECT_EQ(rt->prefs().get_int(progress::kNextLevel), flag);
  }
}

TEST(MainMenuStart, coins_are_seeded_to_100_whenever_they_read_zero) {
  auto rt = test::menu_runtime();
  rt->add_scene_text("menu", kPanels);
  ASSERT_TRUE(rt->load_scene_now("menu"));
  rt->step(test::kFrame);
  EXPECT_EQ(rt->prefs().get_int(progress::kCoins), 100);
  EXPECT_EQ(get<Text>(*rt, "Cash").text, u"100");

  // Any balance other than 0 is kept on the next start; 37 stands for coins a player already has.
  rt->prefs().set_int(progress::kCoins, 37);
  ASSERT_TRUE(rt->load_scene_now("menu"));
  rt->step(test::kFrame);
  EXPECT_EQ(rt->prefs().get_int(progress::kCoins), 37);

  // A balance spent down to 0 cannot be told from a fresh install.
  rt->prefs().set_int(progress::kCoins, 0);
  ASSERT_TRUE(rt->load_scene_now("menu"));
  rt->step(test::kFrame);
  EXPECT_EQ(rt->prefs().get_int(progress::kCoins), 100);
}

TEST(MainMenuStart, coin_label_follows_the_store_every_frame) {
  auto rt = menu();
  // The store is written after the start step, so the 0 here is displayed as 0 and not replaced by
  // 100: seeding belongs to the start and not to each frame. The lowest int32 is spelled as a
  // subtraction because 2147483648 does not fit an int before the minus sign applies.
  for (int32_t coins : {0, 7, 2147483647, -2147483647 - 1, 100}) {
    rt->prefs().set_int(progress::kCoins, coins);
    rt->step(test::kFrame);
    EXPECT_EQ(get<Text>(*rt, "Cash").text, to_utf16(std::to_string(coins)));
  }
  // The loop ends with 100 in the store, and the balance must still be 100 after this call.
  handler(*rt).GiveRewardedCoin();
  rt->step(test::kFrame);
  EXPECT_EQ(rt->prefs().get_int(progress::kCoins), 100);
}

// ModeSelection does several things in one call: it stores the mode, makes ModeNext usable and
// brings it into view, and activates Settings. The mode panel stays up, so the player can choose
// again.
TEST(MainMenuChoice, a_mode_is_recorded_and_its_confirm_button_made_usable) {
  auto rt = menu();
  handler(*rt).AlllButtonHandler(u"play");
  test::settle(*rt);
  handler(*rt).ModeSelection(2);
  test::settle(*rt);
  EXPECT_EQ(rt->prefs().get_int(progress::kMode), 2);
  EXPECT_TRUE(get<Button>(*rt, "ModeNext").interactable);
  EXPECT_EQ(get<PanelAnimation>(*rt, "ModeNext").shown(), 1.f);
  // Settings is shown but its entry animation is not played: it stays out of reach.
  EXPECT_TRUE(shown(*rt, "Settings"));
  EXPECT_EQ(get<PanelAnimation>(*rt, "Settings").shown(), 0.f);
  EXPECT_TRUE(shown(*rt, "Mode"));

  handler(*rt).ModeSelection(3);
  // Leaving the mode panel undoes nothing: the stored mode stays 3 and the confirm button stays
  // usable for the next visit.
  handler(*rt).AlllButtonHandler(u"modeback");
  EXPECT_EQ(rt->prefs().get_int(progress::kMode), 3);
  EXPECT_TRUE(get<Button>(*rt, "ModeNext").interactable);
}

// Settings is switched off first because kPanels starts it active, which would hide whether
// ModeSelection shows it. Becoming active does not start its entry animation, so it cannot be
// reached by a tap.
TEST(MainMenuChoice, settings_hidden_by_the_scene_is_shown_by_a_mode_choice_without_entering_view) {
  auto rt = menu();
  object(*rt, "Settings").set_active(false);
  handler(*rt).ModeSelection(1);
  test::settle(*rt);
  EXPECT_TRUE(shown(*rt, "Settings"));
  EXPECT_FALSE(ui_reachable(object(*rt, "Settings")));
}

TEST(MainMenuChoice, a_level_is_recorded_logged_and_its_play_button_made_usable) {
  auto rt = menu();
  // The level is stored as given, with no range check: 0 and -3 are written and logged just like
  // 5.
  for (int32_t level : {5, 0, -3}) {
    // Cleared on each pass so the log can be compared as a whole, which also shows that one choice
    // writes exactly one line.
    rt->log().clear();
    handler(*rt).stagelocker(level);
    EXPECT_EQ(rt->prefs().get_int(progress::kCurrentLevel), level);
    EXPECT_EQ(rt->log().lines(), std::vector<std::string>{"Current Level :" + std::to_string(level)});
    EXPECT_TRUE(get<Button>(*rt, "Play").interactable);
  }
}

// Loading the scene is a request that takes effect during the next frame. Until then the menu is
// still the current scene, which gives the loading panel a chance to be seen.
TEST(MainMenuRouting, load_game_play_shows_loading_then_switches_at_the_end_of_the_frame) {
  auto rt = menu();
  handler(*rt).LoadGamePlay();
  EXPECT_TRUE(shown(*rt, "Loading"));
  EXPECT_EQ(rt->scene()->name(), "menu");
  rt->step(test::kFrame);
  EXPECT_EQ(rt->scene()->name(), "environment");
}

TEST(MainMenuRouting, go_to_level_selection_swaps_mode_panel_for_level_list) {
  auto rt = menu();
  // Brings the mode panel up first; it starts hidden, so without this the final check would hold
  // even if nothing was hidden.
  handler(*rt).AlllButtonHandler(u"play");
  handler(*rt).GoToLevelSelection();
  EXPECT_TRUE(shown(*rt, "Levels"));
  EXPECT_FALSE(shown(*rt, "Mode"));
}

// Quitting sets a flag that the runtime reports, so the test can go on and look at the log
// afterwards.
TEST(MainMenuRouting, quit_closes_without_a_log_line) {
  auto rt = menu();
  handler(*rt).Quit();
  EXPECT_TRUE(rt->quit_requested());
  EXPECT_TRUE(rt->log().lines().empty());
}

// Two handlers meet a missing reference at different points. ModeSelection has already stored the
// mode and enabled the button when it needs the animation, so that work remains. stagelocker needs
// the play button before it stores or logs anything, so it leaves no trace.
TEST(MainMenuFaults, a_missing_reference_stops_the_handler_where_it_is_met) {
  auto rt = test::menu_runtime();
  Json doc = test::scene_doc(kPanels);
  // A confirm button without its animation, and no play button at all.
  test::remove_component(doc, "ModeNext", "PanelAnimation");
  test::patch(doc, "Menu", "AllButtonHandlerScript", "/PlayButton", nullptr);
  rt->add_scene_text("menu", doc.dump());
  ASSERT_TRUE(rt->load_scene_now("menu"));
  rt->step(test::kFrame);
  // kPanels starts Settings active; it is hidden here so that the later check can tell whether
  // ModeSelection got as far as showing it.
  object(*rt, "Settings").set_active(false);

  // Only the menu's reference to Play was cleared. The object itself is still in the scene, so its
  // button can be watched for an unwanted change.
  const Button& play_button = get<Button>(*rt, "Play");
  SceneObject& menu_object = object(*rt, "Menu");
  Binding mode;
  mode.target = Ref<Component>(&handler(*rt));
  mode.type = rt->types().find("AllButtonHandlerScript");
  mode.handler = mode.type->handler("ModeSelection");
  mode.arg = int32_t{2};
  // invoke() turns the fault into a log line naming component, object and handler, and returns, so
  // the test can inspect what was done before it.
  rt->scene()->invoke(mode);
  // Written and made usable before the fault; the settings panel after it is never shown.
  EXPECT_EQ(rt->prefs().get_int(progress::kMode), 2);
  EXPECT_TRUE(get<Button>(*rt, "ModeNext").interactable);
  EXPECT_FALSE(shown(*rt, "Settings"));
  EXPECT_TRUE(rt->log().contains("error: AllButtonHandlerScript on Menu (ModeSelection): object ModeNext has no PanelAnimation"))
      << rt->log().lines().back();

  // A copy keeps the same target component and type; just the handler and its argument differ.
  Binding level = mode;
  level.handler = mode.type->handler("stagelocker");
  level.arg = int32_t{4};
  rt->scene()->invoke(level);
  // 4 was passed, and the store still reads the unset value 0, so the fault came before the write.
  EXPECT_EQ(rt->prefs().get_int(progress::kCurrentLevel), 0);
  EXPECT_FALSE(test::any_line_starts_with(*rt, "Current Level :"));
  EXPECT_FALSE(play_button.interactable);

  // Later callbacks of the same component go on as normal.
  rt->step(test::kFrame);
  EXPECT_EQ(get<Text>(*rt, "Cash").text, u"100");
  EXPECT_TRUE(menu_object.active_in_scene());
}

}  // namespace
}  // namespace lw
