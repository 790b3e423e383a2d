// The real "environment" scene: it loads, every level is well formed (course order, tags,
// triggers, a finish last, only the first element shown; hunt targets not above the enemies
// present, every enemy complete with its parts), the hero, camera and UI are wired as the
// mission expects, and a simple pilot finishes each level well inside the countdown.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "content/hero_controller.hpp"
#include "content/hud_helpers.hpp"
#include "content/vehicle_movers.hpp"
#include "content_fixture.hpp"
#include "mission/countdown.hpp"
#include "mission/enemy_power.hpp"
#include "mission/enemy_wreck.hpp"
#include "mission/briefing_reveal.hpp"
#include "mission/game_manager.hpp"
#include "mission/kill_objective.hpp"
#include "mission/laser.hpp"
#include "mission/player_triggers.hpp"
#include "mission/raycast_detect.hpp"
#include "platform/animation.hpp"
#include "platform/audio.hpp"
#include "platform/look.hpp"
#include "platform/physics_system.hpp"
#include "platform/ui.hpp"
#include "progress/keys.hpp"

namespace lw {
namespace {

// Sizes the manager's arrays in the checks and the range of played levels, so a level added to the
// scene has to be counted here too.
constexpr int kLevelCount = 12;

// Shared by the layout checks and the played levels. Each load() builds a new Runtime, so
// preferences and log lines never carry over between tests; a test that wants them kept reloads
// the scene on the same runtime.
class EnvironmentTest : public ::testing::Test {
 protected:
  void load(int32_t level = 0) {
    rt = test::make_runtime();
    rt->add_scene_file("environment", LW_CONTENT_SCENES "/environment.json");
    // The preferences go in before the load, so the scene starts on the chosen level.
    rt->prefs().set_int(progress::kCurrentLevel, level);
    rt->prefs().set_int(progress::kMode, 1);
    ASSERT_TRUE(rt->load_scene_now("environment")) << problems();
  }
  // Joins the whole log into one string, used as the failure message so that a broken scene file
  // explains itself in the test output.
  std::string problems() {
    std::string all;
    for (const auto& l : rt->log().lines()) all += l + "\n";
    return all;
  }
  GameManagerScript& manager() { return test::get<GameManagerScript>(*rt, "GameManager"); }
  // A component by type name, for the types this module does not include.
  static const Component* by_type(const SceneObject& o, std::string_view type) {
    // Gives the first component whose registered name matches, or null when the object has none.
    for (const auto& c : o.components()) {
      if (c->type_name() == type) return c.get();
    }
    return nullptr;
  }
  // Reads a field through the type registry as Json, without the component's header. The name must
  // be a registered field of that type, because the lookup results are used directly.
  Json field(const Component& c, const char* name) { return rt->types().find(c.type_name())->field(name)->write(c); }
  // False both when there is no Body and when the Body is not kinematic.
  bool kinematic_body(const SceneObject& o) {
    const Component* body = by_type(o, "Body");
    return body && field(*body, "kinematic") == Json(true);
  }
  // Starts at the parent, so an object does not count as being under itself.
  static bool under(const SceneObject& o, const SceneObject& ancestor) {
    for (const SceneObject* p = o.parent(); p; p = p->parent()) {
      if (p == &ancestor) return true;
    }
    return false;
  }
  std::unique_ptr<Runtime> rt;
};

TEST_F(EnvironmentTest, loads_without_a_problem) {
  rt = test::make_runtime();
  rt->add_scene_file("environment", LW_CONTENT_SCENES "/environment.json");
  // Asks for the list of problems without loading the scene, so one run reports all that were
  // found and not just the first.
  const auto found = rt->check_scene("environment");
  std::string all;
  for (const auto& p : found) all += p + "\n";
  EXPECT_TRUE(found.empty()) << all;
}

TEST_F(EnvironmentTest, the_managers_arrays_cover_twelve_levels_and_only_the_chosen_one_is_on) {
  load(0);
  GameManagerScript& gm = manager();
  // The sizes are asserted because the loop below indexes all four arrays with the same level
  // number.
  ASSERT_EQ(gm.Levels.size(), size_t{kLevelCount});
  ASSERT_EQ(gm.LevelsText.size(), size_t{kLevelCount});
  ASSERT_EQ(gm.positions.size(), size_t{kLevelCount});
  ASSERT_EQ(gm.DestroyCounter.size(), size_t{kLevelCount});
  for (int i = 0; i < kLevelCount; ++i) {
    SCOPED_TRACE("level " + std::to_string(i));
    ASSERT_TRUE(gm.Levels[i].valid() && gm.LevelsText[i].valid() && gm.positions[i].valid());
    EXPECT_EQ(gm.Levels[i]->active_self(), i == 0);
    EXPECT_EQ(gm.LevelsText[i]->active_self(), i == 0);
    const TypeWriterEffect& brief = gm.LevelsText[i]->require<TypeWriterEffect>();
    EXPECT_NE(gm.LevelsText[i]->find<Text>(), nullptr);
    // The reveal never writes the last unit: a closing space keeps every word on screen.
    ASSERT_GT(brief.fullText.size(), 80u);
    EXPECT_EQ(brief.fullText.back(), u' ');
    // Typed out in about three seconds; it steps at most one letter a frame at 60 frames a second.
    const float seconds = static_cast<float>(brief.fullText.size()) * std::max(brief.delay, 1.f / 60);
    EXPECT_GT(seconds, 1.5f);
    EXPECT_LT(seconds, 3.5f);
    EXPECT_EQ(gm.positions[i]->position().y, 0.f);
  }
}

// Levels 0 and 1 are courses on foot, 2, 4, 6, 8 and 10 are flying courses, and 3, 5, 7, 9 and 11
// are hunts. A LevelScript on the level's root is what marks a hunt. The Pilot below depends on
// the same split, holding the flight control from level 2 on.
TEST_F(EnvironmentTest, the_campaign_walks_then_flies_then_alternates_hunts_and_courses) {
  load();
  GameManagerScript& gm = manager();
  for (int i = 0; i < kLevelCount; ++i) {
    SCOPED_TRACE("level " + std::to_string(i));
    const SceneObject& root = *gm.Levels[i];
    const bool hunt = root.find<LevelScript>() != nullptr;
    EXPECT_EQ(hunt, i >= 3 && i % 2 == 1);
    if (hunt) continue;
    float highest = 0.f;
    // The finish is included, so on foot it too must be low enough to reach.
    for (const SceneObject* c : root.children()) highest = std::max(highest, c->position().y);
    if (i < 2) {
      EXPECT_LT(highest, 4.f) << "on foot: every ring within reach from the ground";
    } else {
      EXPECT_GT(highest, 8.f) << "a flying course";
    }
  }
  // Courses grow: more rings each time a course comes round again.
  size_t rings = 0;
  for (int i : {2, 4, 6, 8, 10}) {
    // The count includes the finish, but each course has exactly one, so comparing children still
    // compares rings.
    EXPECT_GT(gm.Levels[i]->children().size(), rings) << "level " << i;
    rings = gm.Levels[i]->children().size();
  }
}

// The order of the children is the order of play. With three children, the first two must be rings
// and the third the finish; the Pilot relies on this by heading for the first child that is
// showing.
TEST_F(EnvironmentTest, every_course_is_ordered_rings_then_a_finish_with_only_the_first_shown) {
  load();
  GameManagerScript& gm = manager();
  for (int i = 0; i < kLevelCount; ++i) {
    const SceneObject& root = *gm.Levels[i];
    if (root.find<LevelScript>()) continue;
    SCOPED_TRACE("level " + std::to_string(i));
    const auto& course = root.children();
    // At least two rings and a finish.
    ASSERT_GE(course.size(), 3u);
    // The kill target is zero on a course and above zero on a hunt, which the hunt test checks
    // from the other side.
    EXPECT_EQ(gm.DestroyCounter[i], 0);
    for (size_t k = 0; k < course.size(); ++k) {
      const SceneObject& e = *course[k];
      SCOPED_TRACE(e.path());
      EXPECT_EQ(e.tag(), k + 1 == course.size() ? "complete" : "ring");
      EXPECT_EQ(e.active_self(), k == 0);
      const Collider* trigger = e.find<Collider>();
      ASSERT_NE(trigger, nullptr);
      EXPECT_TRUE(trigger->is_trigger);
      ASSERT_NE(e.find<Look>(), nullptr);
      // Rings are named in course order, so a reader of the file sees the order too.
      if (k + 1 < course.size()) {
        // The zero pads single digits: index 9 gives Ring_09 and index 10 gives Ring_10.
        EXPECT_EQ(e.name(), (k < 10 ? "Ring_0" : "Ring_") + std::to_string(k));
      }
    }
  }
}

// Walks the direct children of each hunt and checks what being shot down needs: a hull that rays
// can hit, a power bar, and a wreck to take the place of the car. The number of enemies then
// limits the kill target.
TEST_F(EnvironmentTest, every_hunt_has_enough_complete_enemies_for_its_target) {
  load();
  GameManagerScript& gm = manager();
  for (int i = 0; i < kLevelCount; ++i) {
    const SceneObject& root = *gm.Levels[i];
    if (!root.find<LevelScript>()) continue;
    SCOPED_TRACE("level " + std::to_string(i));
    int32_t enemies = 0;
    for (const SceneObject* e : root.children()) {
      SCOPED_TRACE(e->path());
      ASSERT_EQ(e->tag(), "enemy");
      ++enemies;
      EXPECT_TRUE(kinematic_body(*e));
      const Collider* hull = e->find<Collider>();
      ASSERT_NE(hull, nullptr);
      // Rays do not hit triggers in this scene, as the hero test checks, so a trigger hull could
      // not be hit by the laser's ray. An enemy on the ignored layer would be missed in the same
      // way.
      EXPECT_FALSE(hull->is_trigger);
      EXPECT_NE(e->layer(), kIgnoreRaysLayer);
      EXPECT_TRUE(e->find<PatrolMover>() || e->find<HoverMover>());
      const EnemyPowerScript& power = e->require<EnemyPowerScript>();
      // Asserted before use, since the next lines look through the reference.
      ASSERT_TRUE(power.EnemyPower.valid());
      EXPECT_NE(power.EnemyPower->find<Image>(), nullptr);
      EXPECT_TRUE(under(*power.EnemyPower, *e));
      EXPECT_GT(power.EnemyDecreamentPower, 0.f);
      const DestroyEnemyScript& wreck = e->require<DestroyEnemyScript>();
      ASSERT_TRUE(wreck.DestroyParticle.valid() && wreck.CarDestroy.valid() && wreck.OriginalCar.valid());
      EXPECT_TRUE(under(*wreck.CarDestroy, *e)) << "the wreck is detached from the enemy on destruction";
      EXPECT_TRUE(under(*wreck.OriginalCar, *e));
      EXPECT_FALSE(wreck.CarDestroy->active_self());
      EXPECT_TRUE(wreck.OriginalCar->active_self());
      EXPECT_FALSE(wreck.DestroyParticle->active_self());
      // An effect left under the enemy itself would be destroyed in the frame it is shown.
      if (under(*wreck.DestroyParticle, *e)) {
        EXPECT_TRUE(under(*wreck.DestroyParticle, *wreck.CarDestroy));
      }
    }
    EXPECT_GT(gm.DestroyCounter[i], 0);
    // A target above the number of enemies could never be reached.
    EXPECT_LE(gm.DestroyCounter[i], enemies);
  }
}

// Follows the references between manager, hero, camera and screen controls. These are links by
// object or by name, so a mismatch would load without complaint and show only as a control that
// does nothing.
TEST_F(EnvironmentTest, hero_camera_and_beam_are_wired_for_the_laser_and_ignored_by_rays) {
  load();
  GameManagerScript& gm = manager();
  SceneObject& hero = *gm.Player;
  EXPECT_EQ(hero.path(), "Hero");
  const Collider* body = hero.find<Collider>();
  ASSERT_NE(body, nullptr);
  EXPECT_FALSE(body->is_trigger);
  EXPECT_TRUE(kinematic_body(hero));
  EXPECT_NE(hero.find<playerscript>(), nullptr);
  const Animator& anim = hero.require<Animator>();
  for (const char* p : {"laser", "complete", "walk", "fly"}) {
    EXPECT_NE(std::find(anim.bool_names.begin(), anim.bool_names.end(), p), anim.bool_names.end()) << p;
  }
  const HeroController& ctl = hero.require<HeroController>();
  EXPECT_EQ(ctl.fly_button, gm.Flybutton);
  // The screen button and the hero controller share only a control name. If the two names
  // differed, the press would reach a control the hero does not read.
  EXPECT_EQ(gm.Flybutton->require<OnScreenControl>().control, ctl.fly_control);
  const LaserScript& laser = hero.require<LaserScript>();
  EXPECT_EQ(gm.Firebutton->require<OnScreenControl>().control, laser.LazerButton);
  // The Pilot presses this literal name, so renaming the control in the scene means changing it
  // there as well.
  EXPECT_EQ(laser.LazerButton, "Lazer");
  ASSERT_TRUE(laser.LaserObject.valid() && laser.PlayerCamera.valid());
  EXPECT_FALSE(laser.LaserObject->active_self());
  const RaycastDetectScript& ray = laser.PlayerCamera->require<RaycastDetectScript>();
  EXPECT_FALSE(ray.enabled());
  EXPECT_NE(laser.PlayerCamera->find<Camera>(), nullptr);
  EXPECT_FALSE(rt->scene()->physics().rays_hit_triggers());

  // The camera is added by itself, so it is checked even if it does not sit under the hero.
  std::vector<const SceneObject*> ignored{laser.PlayerCamera.get()};
  rt->scene()->for_each_object([&](SceneObject& o) {
    if (&o == &hero || under(o, hero)) ignored.push_back(&o);
  });
  // The laser's ray starts at the camera, so the hero's own body or parts could otherwise stop it
  // before it reached an enemy.
  for (const SceneObject* o : ignored) EXPECT_EQ(o->layer(), kIgnoreRaysLayer) << o->path();
  EXPECT_FALSE(gm.Flybutton->active_self());
  EXPECT_FALSE(gm.Firebutton->active_self());
}

// Checks the starting state of each panel, then gathers the commands bound to buttons across the
// scene, so that a command losing its last button is noticed.
TEST_F(EnvironmentTest, panels_start_as_the_mission_expects_and_every_command_has_a_button) {
  load();
  GameManagerScript& gm = manager();
  EXPECT_TRUE(gm.ObjectivePanel->active_self());
  EXPECT_FALSE(gm.OkButton->active_self());
  EXPECT_TRUE(under(*gm.OkButton, *gm.ObjectivePanel));
  for (const auto* p : {&gm.PausePanel, &gm.FailPanel, &gm.CompletePanel, &gm.ExitPanel, &gm.SettingPanel,
                        &gm.LoadingPanel}) {
    ASSERT_TRUE(p->valid());
    EXPECT_FALSE((*p)->active_self()) << (*p)->path();
  }
  // The countdown and the manager must hold the same fail panel, or running out of time would show
  // a panel the manager does not control.
  EXPECT_EQ(rt->scene()->find("GameManager")->require<Timer>().FailPanel, gm.FailPanel);
  EXPECT_NE(gm.Level1->find<AudioSource>(), nullptr);

  std::multiset<std::string> commands;
  bool ok_bound = false;
  for (const Button* b : rt->scene()->find_components<Button>()) {
    for (const Binding& binding : b->on_click) {
      ASSERT_NE(binding.handler, nullptr);
      // The argument must hold a string: std::get throws for any other type, which fails the test.
      if (binding.handler->name == "AllButtonHandlerFunction") commands.insert(to_utf8(std::get<std::u16string>(binding.arg)));
      // It is not enough that some button closes the briefing; it has to be the one the manager
      // knows as its OK button.
      if (binding.handler->name == "ObjectivePanelFunction") ok_bound = ok_bound || &b->object() == gm.OkButton.get();
    }
  }
  EXPECT_TRUE(ok_bound);
  // "setting" (settings over a running game) has no button: the gear pauses first.
  for (const char* c : {"resume", "pause", "restart", "home", "next", "nextlevel", "Setting", "Settingback", "exit",
                        "back"}) {
    // Several buttons may send the same command, so one or more is enough.
    EXPECT_GE(commands.count(c), 1u) << c;
  }
}

// Works the panel's own controls and then looks in three places: the live hero, the stored
// preferences, and a fresh hero after a reload.
TEST_F(EnvironmentTest, the_settings_panel_sets_the_heros_look_speed_and_invert_y_and_keeps_them) {
  load();
  rt->step(test::kFrame);
  const std::string panel = "Canvas/SettingPanel/";
  test::get<Slider>(*rt, panel + "Look/Slider").set_value(2.f);
  test::get<Button>(*rt, panel + "Invert").click();
  const HeroController& hero = test::get<HeroController>(*rt, "Hero");
  // No frame runs between the input and this check, so the change has to reach the hero at once.
  EXPECT_FLOAT_EQ(hero.look_sensitivity, 2.f);
  EXPECT_TRUE(hero.invert_look_y);
  EXPECT_EQ(test::get<Text>(*rt, panel + "Invert").text, u"Invert Y: On");
  EXPECT_FLOAT_EQ(rt->prefs().get_float(progress::kLookSensitivity), 2.f);
  EXPECT_EQ(rt->prefs().get_int(progress::kInvertLookY), 1);
  // The next mission starts with them.
  ASSERT_TRUE(rt->load_scene_now("environment"));
  rt->step(test::kFrame);
  EXPECT_FLOAT_EQ(test::get<HeroController>(*rt, "Hero").look_sensitivity, 2.f);
  EXPECT_FLOAT_EQ(test::get<Slider>(*rt, panel + "Look/Slider").value(), 2.f);
  EXPECT_TRUE(problems().find("error") == std::string::npos) << problems();
}

TEST_F(EnvironmentTest, the_laser_sounds_for_as_long_as_the_fire_control_is_held) {
  // Level 3 is the first hunt.
  load(3);
  // Closes the briefing directly, without waiting for its OK button to show.
  manager().ObjectivePanelFunction();
  test::run(*rt, 0.5f);
  const LaserScript& laser = manager().Player->require<LaserScript>();
  const AudioSource& hum = laser.LaserObject->require<AudioSource>();
  EXPECT_FALSE(hum.playing());
  rt->input().press(laser.LazerButton);
  // Two seconds of holding tells a continuous sound from a short one that merely starts with the
  // press.
  test::run(*rt, 2.f);
  EXPECT_TRUE(hum.playing()) << "still sounding two seconds into the press";
  EXPECT_TRUE(hum.loop);
  rt->input().release(laser.LazerButton);
  rt->step(test::kFrame);
  EXPECT_FALSE(hum.playing()) << "silent the frame the control is let go";
  rt->input().press(laser.LazerButton);
  rt->step(test::kFrame);
  EXPECT_TRUE(hum.playing()) << "a second press sounds again";
}

// Goes through four cases: leaving while playing, coming back, leaving while already paused, and
// leaving while the pause button is hidden.
TEST_F(EnvironmentTest, leaving_the_game_pauses_a_running_mission_as_the_pause_button_does) {
  load();
  manager().ObjectivePanelFunction();
  test::run(*rt, 0.5f);
  SceneObject& pause_button = test::object(*rt, "Canvas/HUD/PauseButton");
  ASSERT_NE(pause_button.find<PauseWhenAway>(), nullptr);
  // The button has to be within reach at first, or the pause below would prove nothing and the
  // last case, with the button hidden, would have nothing to contrast with.
  ASSERT_TRUE(ui_reachable(pause_button));

  rt->set_focus(false);
  // Checked without a step in between: the pause must take effect inside set_focus, since the game
  // may get no more frames once it is away.
  EXPECT_EQ(rt->time_scale(), 0.f);
  EXPECT_TRUE(manager().PausePanel->active_self());
  // Coming back leaves the choice to the player; leaving again while paused stays paused.
  rt->set_focus(true);
  test::run(*rt, 0.5f);
  EXPECT_EQ(rt->time_scale(), 0.f);
  rt->set_focus(false);
  EXPECT_EQ(rt->time_scale(), 0.f);
  EXPECT_TRUE(manager().PausePanel->active_self());

  // Once the player resumes, a pause button out of sight is not tapped behind the player's back.
  manager().AllButtonHandlerFunction(u"resume");
  pause_button.set_active(false);
  rt->set_focus(false);
  // Still at the normal speed that resuming restored, so leaving had no effect this time.
  EXPECT_EQ(rt->time_scale(), 1.f);
  EXPECT_FALSE(manager().PausePanel->active_self());
}

// An upright phone shrinks the canvas no further than to its minimum layout width: every HUD
// control, panel and button must still be whole there (backdrops may bleed past the edges).
TEST_F(EnvironmentTest, every_button_and_picture_is_whole_on_the_narrowest_canvas) {
  load();
  for (Canvas* canvas : rt->scene()->find_components<Canvas>()) {
    // Fits each canvas to a 720 by 1280 screen and writes the result back as its reference size,
    // so the layout_rect calls below measure against the narrow canvas.
    const CanvasFit fit = fit_canvas(canvas->reference_size, 720.f, 1280.f, canvas->min_size);
    canvas->reference_size = {fit.root.w, fit.root.h};
  }
  rt->scene()->for_each_object([&](SceneObject& o) {
    if (!o.find<UIRect>() || !(o.find<Button>() || o.find<Image>())) return;
    // Climbs to the nearest object with a Canvas, because each rectangle must be judged against
    // its own canvas.
    const SceneObject* root = &o;
    while (root->parent() && !root->find<Canvas>()) root = root->parent();
    const Rect r = layout_rect(o);
    const Rect canvas = layout_rect(*root);
    // Both sides must cover the canvas to be excused. A strip that is too wide but not full height
    // is still checked.
    if (r.w >= canvas.w && r.h >= canvas.h) return;  // a backdrop bleeding past the edges on purpose
    // Half a unit of slack absorbs rounding. On a canvas 800 wide, an item at x 790 with width 20
    // ends at 810, past 800.5, and fails.
    EXPECT_TRUE(r.x >= -0.5f && r.x + r.w <= canvas.w + 0.5f && r.y >= -0.5f && r.y + r.h <= canvas.h + 0.5f)
        << o.path() << " at " << r.x << "," << r.y << " size " << r.w << "x" << r.h << " on " << canvas.w << "x" << canvas.h;
  });
}

// Things under the canvas need a layout rectangle. Elsewhere only the leaves of the four drawn
// trees need a Look, so objects that merely group others may go without one.
TEST_F(EnvironmentTest, everything_drawn_has_a_look_or_a_layout) {
  load();
  static const std::set<std::string> shapes{"box", "sphere", "cylinder", "capsule", "torus", "cone", "plane"};
  SceneObject& canvas = *rt->scene()->find("Canvas");
  rt->scene()->for_each_object([&](SceneObject& o) {
    if (const Look* l = o.find<Look>()) {
      EXPECT_TRUE(shapes.count(l->shape)) << o.path() << ": " << l->shape;
    }
    if (under(o, canvas)) {
      EXPECT_NE(o.find<UIRect>(), nullptr) << o.path();
      return;
    }
    // Leaves of the world, the levels, the starts and the hero are things to see.
    const std::string root = o.path().substr(0, o.path().find('/'));
    const bool drawn_tree = root == "World" || root == "Levels" || root == "Starts" || root == "Hero";
    if (drawn_tree && o.children().empty()) {
      EXPECT_NE(o.find<Look>(), nullptr) << o.path();
    }
  });
}

// --- every level can be finished ------------------------------------------------------------

// A pilot with a perfect mouse: it points the aim straight at the goal (through the hero
// controller's own aim, as a look input would end up), pushes forward, holds the flight control
// where flight is open and keeps the laser on in hunts. It never moves anything itself.
class Pilot {
 public:
  // Keeps a reference, so the Runtime must outlive the pilot.
  Pilot(Runtime& rt, int32_t level) : rt_(rt), level_(level) {}

  // Advances the runtime by exactly one frame on every path, either at the end or through idle(),
  // so the caller's loop always moves on. The goal is worked out again each frame, which lets the
  // pilot follow moving enemies and newly shown rings.
  void fly_one_frame(float frame) {
    GameManagerScript& gm = *GameManagerScript::GameScriptInstance;
    // The controls wait behind the briefing: close it as soon as its OK button shows.
    if (gm.ObjectivePanel->active_self()) {
      if (ui_reachable(*gm.OkButton)) gm.OkButton->require<Button>().click();
      // The frame of the click is still spent idle; steering begins on the next call.
      return idle(frame);
    }
    SceneObject& hero = *gm.Player;
    HeroController& ctl = hero.require<HeroController>();
    SceneObject& camera = *hero.require<LaserScript>().PlayerCamera;
    const SceneObject& root = *at(gm.Levels, level_, "Levels");
    const bool hunt = root.find<LevelScript>() != nullptr;
    Input& in = rt_.input();
    // Pressed once and then left held, also through idle frames. The held check keeps the press
    // from being repeated every frame.
    if (level_ >= 2 && !in.held("Fly")) in.press("Fly");
    Vec3 from = hero.position() + Vec3{0.f, 0.9f, 0.f};
    Vec3 goal{0.f};
    float push = 1.f;
    if (hunt) {
      if (!in.held("Lazer")) in.press("Lazer");
      // A start value larger than any real distance. If it is still there after the loop, no
      // active enemy was found.
      float best = 1e9f;
      for (const SceneObject* e : root.children()) {
        if (!e->active_in_scene() || e->tag() != "enemy") continue;
        const float d = glm::length(e->position() - hero.position());
        if (d < best) {
          best = d;
          // The aim is raised by one unit for patrolling enemies, while the others are aimed at by
          // their position itself.
          goal = e->position() + (e->find<PatrolMover>() ? Vec3{0.f, 1.f, 0.f} : Vec3{0.f});
        }
      }
      if (best > 1e8f) return idle(frame);  // every enemy down: the completion is on its way
      from = camera.position();  // the ray leaves from the camera
      // Holds a distance of about 22 units: full speed ahead from 32 on, half speed at 27,
      // standing at 22, and full speed back at 12 or nearer.
      push = std::clamp((best - 22.f) / 10.f, -1.f, 1.f);
    } else {
      const SceneObject* next = nullptr;
      // Only one element of a course is shown at a time, so the first active child is the one to
      // reach.
      for (const SceneObject* c : root.children()) {
        if (c->active_in_scene()) {
          next = c;
          break;
        }
      }
      // Nothing is showing once the finish has been taken, so wait for the completion panel.
      if (!next) return idle(frame);
      goal = next->position();
    }
    const Vec3 d = goal - from;
    // Yaw is measured from the z axis towards x: a goal 10 along each gives 45 degrees, and one
    // straight along negative x gives -90.
    ctl.yaw = glm::degrees(std::atan2(d.x, d.z));
    // Height against horizontal distance, so 5 up at 5 away is 45 degrees. The clamp keeps the aim
    // within the limits the hero controller sets.
    ctl.pitch = std::clamp(glm::degrees(std::atan2(d.y, std::hypot(d.x, d.z))), ctl.min_pitch, ctl.max_pitch);
    in.set_move_axis({0.f, push});
    rt_.step(frame);
  }

 private:
  void idle(float frame) {
    // Only the movement is cleared, because the axis would otherwise keep its last value and the
    // hero would drift on.
    rt_.input().set_move_axis({0.f, 0.f});
    rt_.step(frame);
  }

  Runtime& rt_;
  int32_t level_;
};

// Takes the parameter interface alone. TestWithParam would bring in a second ::testing::Test base
// beside the one from EnvironmentTest.
class LevelPlayTest : public EnvironmentTest, public ::testing::WithParamInterface<int> {};

TEST_P(LevelPlayTest, a_steady_pilot_finishes_well_inside_the_countdown) {
  const int level = GetParam();
  load(level);
  GameManagerScript& gm = manager();
  Pilot pilot(*rt, level);
  constexpr float kFrame = 1.f / 60.f;
  constexpr double kLimit = 240.0;  // of the 419 s countdown
  // The limit counts game time, the clock the pilot's own frames advance.
  while (!gm.CompletePanel->active_self() && rt->game_time() < kLimit) {
    pilot.fly_one_frame(kFrame);
    // Checked after every frame, so a failed mission ends the test at once and not at the time
    // limit.
    ASSERT_FALSE(gm.FailPanel->active_self());
  }
  EXPECT_TRUE(gm.CompletePanel->active_self()) << "not finished after " << rt->game_time() << " s";
  // Only lines that begin with "error" count; the word further along in a line is allowed.
  for (const auto& line : rt->log().lines()) ASSERT_EQ(line.rfind("error", 0), std::string::npos) << line;
  RecordProperty("seconds", static_cast<int>(rt->game_time()));
}

// The range leaves out its end, giving levels 0 to 11, each as a test of its own.
INSTANTIATE_TEST_SUITE_P(Levels, LevelPlayTest, ::testing::Range(0, kLevelCount));

}  // namespace
}  // namespace lw
