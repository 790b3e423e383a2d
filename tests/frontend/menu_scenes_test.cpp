// The real menu scene files: they load, their layout fits the canvas and reads, and a player
// can walk every panel by tapping what is on screen.

#include <string>
#include <vector>

#include "audio/volume_settings.hpp"
#include "frontend/level_list.hpp"
#include "frontend/main_menu_controller.hpp"
#include "frontend/scene_routing.hpp"
#include "menu_test_support.hpp"
#include "progress/keys.hpp"

namespace lw {
namespace {

using test::get;
using test::level;
using test::level_open;
using test::object;
using test::shown;
using test::tap;

const char* const kMenuScenes[] = {"Splash", "Main_Menu", "Level_Selection"};

std::unique_ptr<Runtime> scenes_runtime() {
  auto rt = test::menu_runtime();
  rt->add_scene_folder(LW_SCENES_DIR);
  // The mission needs other modules' types; these tests only need to see it being loaded.
  rt->add_scene_text("environment", R"({"objects": [{"name": "Mission"}]})");
  return rt;
}

// One frame is enough for the start steps to run on an empty store, so tests begin with the
// defaults written and the main menu showing.
std::unique_ptr<Runtime> menu_started() {
  auto rt = scenes_runtime();
  EXPECT_TRUE(rt->load_scene_now("Main_Menu"));
  rt->step(test::kFrame);
  return rt;
}

// Counts the usable tiles among 12, the size that the fresh install test checks for both
// LevelButton and LockArray. A change in the number of levels has to be made in both places.
int open_levels(Runtime& rt) {
  int n = 0;
  for (int i = 0; i < 12; ++i) n += level_open(rt, i) ? 1 : 0;
  return n;
}

TEST(MenuSceneFiles, load_without_problems_and_only_the_launch_scene_carries_splash) {
  auto rt = scenes_runtime();
  for (const char* name : kMenuScenes) {
    // front() is called just when the check fails, and then the list has at least one problem to
    // print.
    EXPECT_TRUE(rt->check_scene(name).empty()) << name << ": " << rt->check_scene(name).front();
    ASSERT_TRUE(rt->load_scene_now(name)) << name;
    // Splash must hold exactly one such component and the other two scenes none, so the timed move
    // to the menu belongs to the launch scene.
    EXPECT_EQ(rt->scene()->find_components<Splash>().size(), std::string(name) == "Splash" ? 1u : 0u) << name;
  }
}

TEST(MenuSceneFiles, every_element_fits_the_canvas_and_every_label_fits_its_element) {
  auto rt = scenes_runtime();
  for (const char* name : kMenuScenes) {
    ASSERT_TRUE(rt->load_scene_now(name));
    rt->scene()->for_each_object([&](SceneObject& o) {
      // Objects without a UIRect, such as ones that just carry audio, have no place on the canvas
      // to measure.
      if (!o.find<UIRect>()) return;
      const Rect r = layout_rect(o);
      EXPECT_TRUE(r.x >= 0 && r.y >= 0 && r.x + r.w <= 1280 && r.y + r.h <= 720)
          << name << ": " << o.path() << " at " << r.x << "," << r.y << " size " << r.w << "x" << r.h;
      if (const Text* t = o.find<Text>()) {
        EXPECT_GE(t->font_size, 16.f) << name << ": " << o.path();
        // The font may exceed its box by 15 percent: a box 40 high accepts a size up to 46.
        EXPECT_LE(t->font_size, r.h * 1.15f) << name << ": " << o.path() << " text taller than its box";
        // About 0.6 em per character for the UI font's capitals and digits: a loose upper bound.
        EXPECT_LE(static_cast<float>(t->text.size()) * t->font_size * 0.6f, r.w) << name << ": " << o.path();
      }
      if (const Button* b = o.find<Button>()) {
        EXPECT_FALSE(b->on_click.empty()) << name << ": " << o.path() << " does nothing";
        EXPECT_GE(r.h, 44.f) << name << ": " << o.path() << " is too small to tap";
        // Buttons side by side never overlap, so a tap has one meaning.
        for (SceneObject* sibling : o.parent()->children()) {
          // Skips the button itself and siblings that are not buttons. Just children of the same
          // parent are compared, so panels that replace each other on screen may use the same
          // area.
          if (sibling == &o || !sibling->find<Button>()) continue;
          const Rect s = layout_rect(*sibling);
          // Strict comparisons let buttons touch: one spanning 0 to 100 and the next starting at
          // 100 do not overlap, since 100 < 100 is false.
          const bool overlap = r.x < s.x + s.w && s.x < r.x + r.w && r.y < s.y + s.h && s.y < r.y + r.h;
          EXPECT_FALSE(overlap) << name << ": " << o.path() << " overlaps " << sibling->path();
        }
      }
    });
  }
}

// An upright phone shrinks the canvas no further than to its minimum layout width: every card,
// tile, glow, button and line of text must still be whole there.
TEST(MenuSceneFiles, every_button_and_picture_is_whole_on_the_narrowest_canvas) {
  auto rt = scenes_runtime();
  for (const char* name : kMenuScenes) {
    ASSERT_TRUE(rt->load_scene_now(name));
    for (Canvas* canvas : rt->scene()->find_components<Canvas>()) {
      // Asks how the canvas would fit a screen 720 wide and 1280 high, given its minimum size.
      // Writing the resulting root size back as the reference size makes layout_rect() compute
      // positions as they would be on that screen.
      const CanvasFit fit = fit_canvas(canvas->reference_size, 720.f, 1280.f, canvas->min_size);
      canvas->reference_size = {fit.root.w, fit.root.h};
    }
    rt->scene()->for_each_object([&](SceneObject& o) {
      if (!o.find<UIRect>()) return;
      const Rect r = layout_rect(o);
      // Climbs to the nearest ancestor holding a Canvas, so each object is measured against its
      // own canvas. If there is none, the climb ends at the topmost parent.
      const SceneObject* root = &o;
      while (root->parent() && !root->find<Canvas>()) root = root->parent();
      const float width = layout_rect(*root).w;
      if (o.find<Button>() || o.find<Image>()) {
        // Half a unit of tolerance on both sides absorbs rounding from the rescaled layout without
        // letting a visibly cut button pass.
        EXPECT_TRUE(r.x >= -0.5f && r.x + r.w <= width + 0.5f)
            << name << ": " << o.path() << " spans " << r.x << " to " << r.x + r.w << " of " << width;
      }
      // A text's box may be wider than the screen; the text itself may not (0.6 em a character,
      // as above).
      if (const Text* t = o.find<Text>()) {
        // Measured against the canvas width and not the text's own box, unlike the check at full
        // size.
        EXPECT_LE(static_cast<float>(t->text.size()) * t->font_size * 0.6f, width) << name << ": " << o.path();
      }
    });
  }
}

TEST(MenuSceneFiles, launch_shows_the_title_then_the_menu_after_two_seconds) {
  auto rt = scenes_runtime();
  ASSERT_TRUE(rt->load_scene_now("Splash"));
  EXPECT_EQ(get<Text>(*rt, "Canvas/TitleCard/Title").text, u"LASERWING");
  // Pins the moment of the switch to a single frame: after 128 steps the title must still be up,
  // and step 129 must bring the menu. Changing the delay or the frame length moves this count.
  for (int i = 0; i < 128; ++i) rt->step(test::kFrame);
  EXPECT_EQ(rt->scene()->name(), "Splash");
  rt->step(test::kFrame);
  EXPECT_EQ(rt->scene()->name(), "Main_Menu");
}

TEST(MainMenuScene, a_fresh_install_starts_on_the_main_menu_with_its_defaults_written) {
  auto rt = menu_started();
  EXPECT_TRUE(ui_reachable(object(*rt, "Canvas/MainMenuPanel/Play")));
  EXPECT_FALSE(shown(*rt, "Canvas/ModePanel"));
  EXPECT_FALSE(shown(*rt, "Canvas/LevelSelection"));
  EXPECT_FALSE(shown(*rt, "Canvas/exitPanel"));
  EXPECT_FALSE(shown(*rt, "Canvas/LoadingPanel"));
  EXPECT_FALSE(ui_reachable(object(*rt, "Canvas/SettingPanel/Card/Back")));
  EXPECT_EQ(get<Text>(*rt, "Canvas/CoinBar/Cash").text, u"100");

  // The audio components run at menu start, before the settings panel is ever opened.
  PrefsStore& p = rt->prefs();
  // The first-run marker is set to -1 once the defaults are written. The next three values are
  // those defaults, and the sources below must already play at them.
  EXPECT_EQ(p.get_int(progress::kFirstPlay), -1);
  EXPECT_EQ(p.get_float(progress::kBackgroundPref), 0.25f);
  EXPECT_EQ(p.get_float(progress::kSoundEffectsPref), 0.75f);
  EXPECT_EQ(p.get_float(progress::kMusicVolume), 1.f);
  EXPECT_EQ(get<AudioSource>(*rt, "MenuAudio/Music").volume(), 0.25f);
  EXPECT_TRUE(get<AudioSource>(*rt, "MenuAudio/Music").playing());
  EXPECT_EQ(get<AudioSource>(*rt, "MenuAudio/Effects").volume(), 0.75f);

  const auto& list = get<LevelSelectionScript>(*rt, "Canvas/LevelSelection");
  // Both arrays need the same length, because the list opens a button and hides a lock under one
  // index and faults where either array ends.
  EXPECT_EQ(list.LevelButton.size(), 12u);
  EXPECT_EQ(list.LockArray.size(), 12u);
  // The list is still hidden, so its opening step has not run and even the first tile is closed.
  EXPECT_EQ(open_levels(*rt), 0);
  for (int i = 0; i < 12; ++i) EXPECT_TRUE(shown(*rt, level(i) + "/Lock")) << i;
  EXPECT_FALSE(get<Button>(*rt, "Canvas/ModePanel/ModeNextButton").interactable);
  EXPECT_FALSE(get<Button>(*rt, "Canvas/LevelSelection/PlayButton").interactable);
  EXPECT_TRUE(rt->log().lines().empty()) << rt->log().lines().front();
}

// Follows the route of a new player, using taps alone. tap() returns false for something that
// cannot be pressed, so the negative checks prove that a step cannot be skipped: no confirming
// before a mode, no PLAY before a level.
TEST(MainMenuScene, a_player_picks_a_mode_and_a_level_and_takes_off) {
  auto rt = menu_started();
  ASSERT_TRUE(tap(*rt, "Canvas/MainMenuPanel/Play"));
  test::settle(*rt);
  EXPECT_FALSE(tap(*rt, "Canvas/ModePanel/ModeNextButton")) << "usable before a mode is chosen";
  ASSERT_TRUE(tap(*rt, "Canvas/ModePanel/Mode1"));
  test::settle(*rt);
  EXPECT_EQ(rt->prefs().get_int(progress::kMode), 1);
  ASSERT_TRUE(tap(*rt, "Canvas/ModePanel/ModeNextButton"));
  rt->step(test::kFrame);
  // The very first showing of a fresh install opens level 1 only; the seeding follows it.
  EXPECT_EQ(open_levels(*rt), 1);
  EXPECT_TRUE(level_open(*rt, 0));
  EXPECT_FALSE(tap(*rt, "Canvas/LevelSelection/PlayButton"));
  EXPECT_FALSE(tap(*rt, level(1)));

  // Leaving and returning gives the list its second showing. The seeding has raised the value to 1
  // by then, so indices 0 and 1 are open, and level(1), which refused a tap above, now accepts
  // one.
  ASSERT_TRUE(tap(*rt, "Canvas/LevelSelection/BackToModes"));
  test::settle(*rt);
  EXPECT_TRUE(ui_reachable(object(*rt, "Canvas/ModePanel/ModeBack")));
  ASSERT_TRUE(tap(*rt, "Canvas/ModePanel/ModeNextButton"));
  // Read without a step in between: the tiles open while the tap is handled, as the list becomes
  // active.
  EXPECT_EQ(open_levels(*rt), 2);
  ASSERT_TRUE(tap(*rt, level(1)));
  // The stored number counts from 0, so the second tile on screen is recorded as 1.
  EXPECT_EQ(rt->prefs().get_int(progress::kCurrentLevel), 1);
  EXPECT_TRUE(rt->log().contains("Current Level :1"));
  ASSERT_TRUE(tap(*rt, "Canvas/LevelSelection/PlayButton"));
  EXPECT_TRUE(shown(*rt, "Canvas/LoadingPanel"));
  // The loading panel is up while the menu is still the current scene; the switch happens in this
  // frame.
  rt->step(test::kFrame);
  EXPECT_EQ(rt->scene()->name(), "environment");
}

TEST(MainMenuScene, settings_slide_in_apply_at_once_and_are_saved_on_closing) {
  auto rt = menu_started();
  ASSERT_TRUE(tap(*rt, "Canvas/MainMenuPanel/Settings"));
  test::settle(*rt);
  EXPECT_FALSE(shown(*rt, "Canvas/MainMenuPanel"));
  const std::string card = "Canvas/SettingPanel/Card/";
  // The sliders must show the stored preferences, so opening the panel does not change what the
  // player hears.
  EXPECT_EQ(get<Slider>(*rt, card + "MusicRow/Slider").value(), 0.25f);
  EXPECT_EQ(get<Slider>(*rt, card + "EffectsRow/Slider").value(), 0.75f);
  EXPECT_EQ(get<Slider>(*rt, card + "MasterRow/Slider").value(), 1.f);
  get<Slider>(*rt, card + "MusicRow/Slider").set_value(0.5f);
  get<Slider>(*rt, card + "MasterRow/Slider").set_value(0.4f);
  EXPECT_EQ(get<AudioSource>(*rt, "MenuAudio/Music").volume(), 0.5f);
  EXPECT_EQ(rt->listener_volume(), 0.4f);
  // The master volume is written to the store as soon as its slider moves, whereas the music level
  // below is heard at once but still stored as 0.25. That one is saved when Back closes the panel.
  EXPECT_EQ(rt->prefs().get_float(progress::kMusicVolume), 0.4f);
  EXPECT_EQ(rt->prefs().get_float(progress::kBackgroundPref), 0.25f);
  ASSERT_TRUE(tap(*rt, card + "Back"));
  test::settle(*rt);
  EXPECT_EQ(rt->prefs().get_float(progress::kBackgroundPref), 0.5f);
  EXPECT_TRUE(ui_reachable(object(*rt, "Canvas/MainMenuPanel/Play")));
  EXPECT_FALSE(ui_reachable(object(*rt, card + "Back")));
}

TEST(MainMenuScene, the_menu_works_when_a_paused_mission_sent_the_player_home) {
  auto rt = scenes_runtime();
  // Set before the load, because a mission that was paused leaves the scale at zero while the menu
  // scene comes up. The panels must still slide into reach.
  rt->set_time_scale(0.f);
  ASSERT_TRUE(rt->load_scene_now("Main_Menu"));
  rt->step(test::kFrame);
  ASSERT_TRUE(tap(*rt, "Canvas/MainMenuPanel/Settings"));
  test::settle(*rt);
  EXPECT_TRUE(ui_reachable(object(*rt, "Canvas/SettingPanel/Card/Back")));
  ASSERT_TRUE(tap(*rt, "Canvas/SettingPanel/Card/Back"));
  // No settling after Back: the main panel is shown again straight away, so Exit can be tapped
  // while the settings panel is still leaving.
  ASSERT_TRUE(tap(*rt, "Canvas/MainMenuPanel/Exit"));
  test::settle(*rt);
  ASSERT_TRUE(tap(*rt, "Canvas/exitPanel/Dialog/No"));
  test::settle(*rt);
  // "No" slides the dialog out of view, and from then on "Yes" must not accept a tap, or a stray
  // one could end the game.
  EXPECT_FALSE(ui_reachable(object(*rt, "Canvas/exitPanel/Dialog/Yes")));
  EXPECT_FALSE(rt->quit_requested());
}

// This exit only raises the quit request. The QUIT! line belongs to the Level_Selection scene's
// own quit button, which the quick play test covers.
TEST(MainMenuScene, exit_yes_quits_without_the_quit_log_line) {
  auto rt = menu_started();
  ASSERT_TRUE(tap(*rt, "Canvas/MainMenuPanel/Exit"));
  test::settle(*rt);
  ASSERT_TRUE(tap(*rt, "Canvas/exitPanel/Dialog/Yes"));
  EXPECT_TRUE(rt->quit_requested());
  EXPECT_FALSE(rt->log().contains("QUIT!"));
}

TEST(MainMenuScene, stages_opens_the_list_and_privacy_opens_a_note_that_nothing_is_collected) {
  auto rt = menu_started();
  // Drops what the menu played while starting, so the count below covers the taps of this test
  // alone.
  rt->audio().events.clear();
  // Buttons that would lead nowhere are gone; privacy leads to the about panel and back.
  for (const char* gone : {"RateUs", "MoreGames"}) {
    EXPECT_EQ(rt->scene()->find(std::string("Canvas/MainMenuPanel/") + gone), nullptr) << gone;
  }
  ASSERT_TRUE(tap(*rt, "Canvas/MainMenuPanel/PrivacyPolicy"));
  ASSERT_TRUE(shown(*rt, "Canvas/AboutPanel"));
  std::string note;
  for (const SceneObject* line : object(*rt, "Canvas/AboutPanel/Card").children()) {
    // The lines are joined into one string, so the words are found no matter how the note is split
    // over text objects.
    if (const Text* t = line->find<Text>()) note += to_utf8(t->text) + " ";
  }
  EXPECT_NE(note.find("collects"), std::string::npos) << note;
  EXPECT_NE(note.find("nothing"), std::string::npos) << note;
  ASSERT_TRUE(tap(*rt, "Canvas/AboutPanel/Card/Close"));
  EXPECT_FALSE(shown(*rt, "Canvas/AboutPanel"));
  // One click for opening the note and one for closing it. The count is taken before Stages is
  // tapped, which would be free to add another.
  ASSERT_EQ(rt->audio().events.size(), 2u);
  for (const AudioEvent& e : rt->audio().events) {
    EXPECT_EQ(e.kind, AudioEvent::Kind::one_shot);
    EXPECT_EQ(e.clip, "click");
    // Matches the default effects preference, so clicks follow the effects volume and not the
    // music volume.
    EXPECT_EQ(e.volume, 0.75f);
  }
  EXPECT_TRUE(shown(*rt, "Canvas/MainMenuPanel"));
  ASSERT_TRUE(tap(*rt, "Canvas/MainMenuPanel/Stages"));
  EXPECT_FALSE(shown(*rt, "Canvas/MainMenuPanel"));
  EXPECT_TRUE(shown(*rt, "Canvas/LevelSelection"));
  EXPECT_TRUE(rt->log().lines().empty()) << rt->log().lines().front();
}

TEST(MainMenuScene, returning_with_nextlevel_opens_on_the_level_list) {
  auto rt = scenes_runtime();
  rt->prefs().set_int(progress::kNextLevel, 1);
  rt->prefs().set_int(progress::kMode, 2);
  // Indices 0 to 4 are open for a value of 4, which makes the five tiles expected below. Being
  // non-zero, the value is not touched by the seeding, and mode 2 makes it the one that counts.
  rt->prefs().set_int(progress::kLevelModeNumberTwo, 4);
  ASSERT_TRUE(rt->load_scene_now("Main_Menu"));
  rt->step(test::kFrame);
  EXPECT_TRUE(ui_reachable(object(*rt, level(0))));
  EXPECT_FALSE(shown(*rt, "Canvas/MainMenuPanel"));
  EXPECT_EQ(open_levels(*rt), 5);
  EXPECT_EQ(rt->prefs().get_int(progress::kNextLevel), 0);
}

TEST(LevelSelectionScene, quick_play_continues_the_stored_level_or_quits) {
  auto rt = menu_started();
  ASSERT_TRUE(tap(*rt, "Canvas/MainMenuPanel/QuickPlay"));
  rt->step(test::kFrame);
  ASSERT_EQ(rt->scene()->name(), "Level_Selection");
  // The previous step ended with the new scene in place; this one runs its start steps, which
  // apply the stored music volume.
  rt->step(test::kFrame);
  EXPECT_EQ(get<AudioSource>(*rt, "MenuAudio/Music").volume(), 0.25f);
  ASSERT_TRUE(tap(*rt, "Canvas/QuitGame"));
  EXPECT_TRUE(rt->log().contains("QUIT!"));
  EXPECT_TRUE(rt->quit_requested());
  // The quit above is a request the test does not act on, so the scene is still up and takes a
  // second tap.
  ASSERT_TRUE(tap(*rt, "Canvas/Continue"));
  rt->step(test::kFrame);
  EXPECT_EQ(rt->scene()->name(), "environment");
}

}  // namespace
}  // namespace lw
