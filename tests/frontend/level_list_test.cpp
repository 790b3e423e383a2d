// LevelSelectionScript: seeding the unlock values, opening the open levels of the chosen mode,
// never closing, and the faults at the ends of its arrays.

#include <string>
#include <vector>

#include "frontend/level_list.hpp"
#include "menu_test_support.hpp"
#include "progress/keys.hpp"

namespace lw {
namespace {

using test::get;
using test::object;
using test::shown;

// Hiding a lock icon reaches this probe's on_disable: it raises mode 1's unlock value once, as
// a completion elsewhere might, to show the loop reads the value again before each pass.
class RaiseUnlockWhenHidden : public Component {
  LW_COMPONENT(RaiseUnlockWhenHidden)
 public:
  void on_disable() override {
    PrefsStore& p = runtime().prefs();
    // This writes mode 1's value whatever mode is chosen, so a test that relies on the probe has
    // to select mode 1.
    p.set_int(progress::kLevelModeNumberOne, p.get_int(progress::kLevelModeNumberOne) + 1);
  }
};

// Four levels; the list starts hidden, as in the main menu.
std::string level_list(const std::string& locks = R"(["Locks/L0", "Locks/L1", "Locks/L2", "Locks/L3"])",
                       const std::string& extra_lock_component = "") {
  // The locks argument is pasted in as a raw JSON array, and extra_lock_component lands straight
  // after a name, so text passed there must begin with a comma. Bn and Ln share an index in the
  // two arrays. Buttons start unusable and icons start active, so before the list has run, view()
  // reads "....".
  return R"({"objects": [
    {"name": "ModePanel", "active": false},
    {"name": "List", "active": false, "components": [{"type": "LevelSelectionScript",
       "LevelButton": ["Buttons/B0", "Buttons/B1", "Buttons/B2", "Buttons/B3"],
       "LockArray": )" + locks + R"(, "ModeSelectionPanel": "ModePanel"}]},
    {"name": "Buttons", "children": [
      {"name": "B0", "components": [{"type": "Button", "interactable": false}]},
      {"name": "B1", "components": [{"type": "Button", "interactable": false}]},
      {"name": "B2", "components": [{"type": "Button", "interactable": false}]},
      {"name": "B3", "components": [{"type": "Button", "interactable": false}]}]},
    {"name": "Locks", "children": [
      {"name": "L0")" + extra_lock_component + R"(}, {"name": "L1")" + extra_lock_component + R"(},
      {"name": "L2")" + extra_lock_component + R"(}, {"name": "L3")" + extra_lock_component + R"(}]}
  ]})";
}

// The probe type is registered before the load because the scene text may name it. With List
// inactive, the load and the first frame leave its enable and start steps for later, so a test can
// write preferences first and then choose the moment of the first showing.
std::unique_ptr<Runtime> list_runtime(const std::string& text = level_list()) {
  auto rt = test::menu_runtime();
  rt->types().add<RaiseUnlockWhenHidden>([](auto&) {});
  rt->add_scene_text("list", text);
  // EXPECT rather than ASSERT: googletest's fatal assertions return without a value and would not
  // compile in a function that returns a pointer.
  EXPECT_TRUE(rt->load_scene_now("list"));
  rt->step(test::kFrame);
  return rt;
}

TEST(LevelList, a_check_for_running_reports_a_level_entry_without_a_button) {
  auto rt = test::menu_runtime();
  rt->add_scene_text("list", R"({"objects": [
      {"name": "List", "components": [{"type": "LevelSelectionScript", "LevelButton": ["B0", "Plain"]}]},
      {"name": "B0", "components": [{"type": "Button"}]}, {"name": "Plain"}]})");
  EXPECT_TRUE(rt->check_scene("list").empty()) << "loading stays permissive";
  // The path in the message counts from 0: LevelButton/1 is the second entry, Plain. B0 carries a
  // Button and yields no line, and the comparison of the whole vector would fail on an extra one.
  EXPECT_EQ(rt->check_scene("list", SceneCheck::can_run),
            std::vector<std::string>{"scene list: /objects/0/components/0/LevelButton/1: object Plain carries no "
                                     "Button, which LevelSelectionScript needs on every LevelButton entry"});
}

// "o" for a usable button with its lock hidden, "b" for a usable button under its lock, "l"
// for a lock icon hidden over an unusable button, "." for a closed level.
std::string view(Runtime& rt) {
  std::string out;
  for (int i = 0; i < 4; ++i) {
    const bool open = get<Button>(rt, "Buttons/B" + std::to_string(i)).interactable;
    const bool lock = shown(rt, "Locks/L" + std::to_string(i));
    // Two flags give four letters, so a button opened without its lock hidden, or the reverse,
    // shows up as 'b' or 'l' and is not mistaken for an open or closed level.
    out += open ? (lock ? 'b' : 'o') : (lock ? '.' : 'l');
  }
  return out;
}

// Switching off first gives a new enable even when the list is already up. The opening happens
// inside set_active(true); the frame after it lets the start step, which seeds, run if this was
// the first showing.
void show_list(Runtime& rt) {
  object(rt, "List").set_active(false);
  object(rt, "List").set_active(true);
  rt.step(test::kFrame);
}

// An unlock value that was never written reads 0, and the loop runs from index 0 up to and
// including the value, so the first showing opens index 0 alone. The start step then writes 1, and
// the next showing opens indices 0 and 1.
TEST(LevelList, fresh_install_opens_index_0_first_then_0_and_1_from_the_second_showing) {
  for (int32_t mode : {1, 2, 3}) {
    auto rt = list_runtime();
    rt->prefs().set_int(progress::kMode, mode);
    object(*rt, "List").set_active(true);
    // Read before any step, because the frame that follows would run the seeding.
    EXPECT_EQ(view(*rt), "o...") << "mode " << mode << ": the first showing runs before the seeding";
    rt->step(test::kFrame);
    for (std::string_view key : progress::kUnlockKeys) EXPECT_EQ(rt->prefs().get_int(key), 1) << key;
    show_list(*rt);
    EXPECT_EQ(view(*rt), "oo..") << "mode " << mode;
  }
}

// Seeding replaces a value that reads 0 and nothing else here: the unset mode 1 becomes 1, while 3
// and even -2 stay. A test for "below 1" instead of "equal to 0" would overwrite the -2.
TEST(LevelList, seeding_keeps_values_already_earned) {
  auto rt = list_runtime();
  rt->prefs().set_int(progress::kLevelModeNumberTwo, 3);
  rt->prefs().set_int(progress::kLevelModeNumberThree, -2);
  object(*rt, "List").set_active(true);
  rt->step(test::kFrame);
  EXPECT_EQ(rt->prefs().get_int(progress::kLevelModeNumberOne), 1);
  EXPECT_EQ(rt->prefs().get_int(progress::kLevelModeNumberTwo), 3);
  EXPECT_EQ(rt->prefs().get_int(progress::kLevelModeNumberThree), -2);
}

// Each row sets all three unlock values and expects the chosen mode's value n to open indices 0 to
// n. Row {1, 2, 1, 1} opens 0, 1 and 2, while the same values under mode 2 open 0 and 1. With -5
// the loop ends before index 0, and a mode outside 1 to 3 opens nothing.
TEST(LevelList, opens_levels_zero_through_the_unlock_value_of_the_chosen_mode_only) {
  struct Case {
    int32_t mode;
    int32_t one, two, three;
    const char* want;
  };
  const Case cases[] = {
      {1, 2, 1, 1, "ooo."},  // after completing level 1 in mode 1
      {2, 2, 1, 1, "oo.."},
      {3, 1, 1, 3, "oooo"},
      {1, 0, 1, 1, "o..."},  // value 0 still opens index 0
      {1, -5, 1, 1, "...."},
      {0, 3, 3, 3, "...."},  // no mode chosen
      {4, 3, 3, 3, "...."},
      {-1, 3, 3, 3, "...."},
  };
  for (const Case& c : cases) {
    auto rt = list_runtime();
    // Started once so the seeding is past; then the values under test.
    object(*rt, "List").set_active(true);
    rt->step(test::kFrame);
    object(*rt, "List").set_active(false);
    // The list does not close levels itself, so buttons and locks are put back by hand; otherwise
    // anything the first showing opened would count towards the result.
    for (int i = 0; i < 4; ++i) get<Button>(*rt, "Buttons/B" + std::to_string(i)).interactable = false;
    for (int i = 0; i < 4; ++i) object(*rt, "Locks/L" + std::to_string(i)).set_active(true);
    // Written after the seeding frame on purpose: an unlock value of 0 written earlier would have
    // been turned into 1, and the "o..." row would read "oo..".
    rt->prefs().set_int(progress::kMode, c.mode);
    rt->prefs().set_int(progress::kLevelModeNumberOne, c.one);
    rt->prefs().set_int(progress::kLevelModeNumberTwo, c.two);
    rt->prefs().set_int(progress::kLevelModeNumberThree, c.three);
    show_list(*rt);
    EXPECT_EQ(view(*rt), c.want) << "mode " << c.mode;
    // A value of 3 ends exactly on the last index of four, so even the "oooo" row must log no
    // fault. The message after << is evaluated on failure alone, so front() is not called on an
    // empty log.
    EXPECT_TRUE(rt->log().lines().empty()) << rt->log().lines().front();
  }
}

// kMode is left unwritten and reads 0. The view is checked after the second showing, when the
// values are already 1, so it is the mode and not a missing value that keeps the levels closed.
TEST(LevelList, mode_zero_opens_nothing_but_still_seeds) {
  auto rt = list_runtime();
  object(*rt, "List").set_active(true);
  rt->step(test::kFrame);
  show_list(*rt);
  EXPECT_EQ(view(*rt), "....");
  for (std::string_view key : progress::kUnlockKeys) EXPECT_EQ(rt->prefs().get_int(key), 1) << key;
}

// Mode 1 with value 3 opens indices 0 to 3. Mode 2 with value 1 would give "oo.." from a fresh
// scene, yet the view stays "oooo", since a showing makes buttons usable and hides locks but does
// not undo either.
TEST(LevelList, never_closes_what_an_earlier_mode_opened) {
  auto rt = list_runtime();
  rt->prefs().set_int(progress::kLevelModeNumberOne, 3);
  rt->prefs().set_int(progress::kLevelModeNumberTwo, 1);
  rt->prefs().set_int(progress::kMode, 1);
  show_list(*rt);
  EXPECT_EQ(view(*rt), "oooo");
  rt->prefs().set_int(progress::kMode, 2);
  show_list(*rt);
  EXPECT_EQ(view(*rt), "oooo");
  rt->prefs().set_int(progress::kMode, 0);
  show_list(*rt);
  EXPECT_EQ(view(*rt), "oooo");
}

// The loop is bounded by the unlock value and not by the array size, so it opens 0 to 3 and then
// faults on index 4. The fault ends the loop there, which is why a value of 2147483647 leaves one
// log line.
TEST(LevelList, a_value_past_the_arrays_opens_everything_and_stops_with_one_fault) {
  auto rt = list_runtime();
  rt->prefs().set_int(progress::kLevelModeNumberOne, 2147483647);
  rt->prefs().set_int(progress::kMode, 1);
  show_list(*rt);
  EXPECT_EQ(view(*rt), "oooo");
  EXPECT_EQ(rt->log().lines(),
            std::vector<std::string>{"error: LevelSelectionScript on List (enable): index 4 outside LevelButton (size 4)"});
}

// For each index the button is made usable before the lock is looked up. With two locks and value
// 3, indices 0 and 1 open fully, B2 becomes usable, LockArray[2] faults, and B3 is not reached:
// "oob.".
TEST(LevelList, a_missing_lock_icon_stops_after_opening_its_button) {
  struct Case {
    const char* locks;
    const char* want;
    const char* fault;
  };
  const Case cases[] = {
      {R"(["Locks/L0", "Locks/L1"])", "oob.", "index 2 outside LockArray (size 2)"},
      {R"(["Locks/L0", null, "Locks/L2", "Locks/L3"])", "ob..", "reference not set"},
      {R"([])", "b...", "index 0 outside LockArray (size 0)"},
  };
  for (const Case& c : cases) {
    auto rt = list_runtime(level_list(c.locks));
    rt->prefs().set_int(progress::kLevelModeNumberOne, 3);
    rt->prefs().set_int(progress::kMode, 1);
    show_list(*rt);
    EXPECT_EQ(view(*rt), c.want) << c.locks;
    ASSERT_EQ(rt->log().lines().size(), 1u) << c.locks;
    // The whole line is compared, so the text is part of what is fixed here, including that an
    // empty array entry is reported as plain "reference not set" with no field name after it.
    EXPECT_EQ(rt->log().lines().front(), std::string("error: LevelSelectionScript on List (enable): ") + c.fault);
  }
}

TEST(LevelList, a_destroyed_button_stops_the_opening_there) {
  auto rt = list_runtime();
  rt->prefs().set_int(progress::kLevelModeNumberOne, 3);
  rt->prefs().set_int(progress::kMode, 1);
  rt->scene()->destroy(object(*rt, "Buttons/B2"));
  rt->step(test::kFrame);
  show_list(*rt);
  // view() looks up Buttons/B2, which is gone, so two locks are checked directly. L1 is hidden
  // because index 1 was finished; L2 stays because the fault on its button comes before its lock
  // is touched.
  EXPECT_FALSE(shown(*rt, "Locks/L1"));
  EXPECT_TRUE(shown(*rt, "Locks/L2"));
  EXPECT_TRUE(test::any_line_starts_with(*rt, "error: LevelSelectionScript on List (enable): reference to a destroyed object"));
}

TEST(LevelList, reads_the_unlock_value_again_before_each_pass) {
  auto rt = list_runtime(level_list(R"(["Locks/L0", "Locks/L1", "Locks/L2", "Locks/L3"])",
                                    R"(, "components": [{"type": "RaiseUnlockWhenHidden"}])"));
  // From 0, opening index 0 hides L0 and raises the value to 1, which admits index 1, and so on
  // until the value is 4 and index 4 faults. A loop that read the value once would stop at "o...".
  rt->prefs().set_int(progress::kLevelModeNumberOne, 0);
  rt->prefs().set_int(progress::kMode, 1);
  rt->log().clear();
  object(*rt, "List").set_active(true);
  // Each hidden lock raised the value by one, so the loop ran on to the end of the arrays.
  EXPECT_EQ(view(*rt), "oooo");
  EXPECT_TRUE(test::any_line_starts_with(*rt, "error: LevelSelectionScript on List (enable): index 4 outside"));
}

TEST(LevelList, show_mode_selection_panel_hides_the_list_then_shows_the_panel) {
  auto rt = list_runtime();
  object(*rt, "List").set_active(true);
  get<LevelSelectionScript>(*rt, "List").ShowModeSelectionPanel();
  EXPECT_FALSE(shown(*rt, "List"));
  EXPECT_TRUE(shown(*rt, "ModePanel"));
}

TEST(LevelList, show_mode_selection_panel_without_a_panel_still_hides_the_list) {
  Json doc = test::scene_doc(level_list());
  // The field is set to null in the scene text before loading, so the component starts with an
  // unset reference.
  test::patch(doc, "List", "LevelSelectionScript", "/ModeSelectionPanel", nullptr);
  auto rt = list_runtime(doc.dump());
  object(*rt, "List").set_active(true);
  LevelSelectionScript& list = get<LevelSelectionScript>(*rt, "List");
  Binding b;
  b.target = Ref<Component>(&list);
  b.type = rt->types().find("LevelSelectionScript");
  b.handler = b.type->handler("ShowModeSelectionPanel");
  // Going through invoke() makes the fault a log line that names the handler in brackets. The list
  // is already hidden by then, as hiding it comes before the panel reference is used.
  rt->scene()->invoke(b);
  EXPECT_FALSE(shown(*rt, "List"));
  EXPECT_FALSE(shown(*rt, "ModePanel"));
  EXPECT_TRUE(rt->log().contains("error: LevelSelectionScript on List (ShowModeSelectionPanel): reference not set (LevelSelectionScript.ModeSelectionPanel)"));
}

}  // namespace
}  // namespace lw
