/*
 * Builds a small mission in memory and drives it by hand, one step or one event at a time. The
 * scene starts as JSON text that each Mission parses into its own doc; a test edits doc and the
 * prefs first, then load() turns the document into the "environment" scene. After that run()
 * advances time, while call() and enter() send button presses and trigger entries through the
 * scene's dispatcher. Results are read back from objects, prefs and log lines. It all hangs on the
 * one Runtime in Mission, so prefs written before load() are there when the components are
 * created.
 */
#pragma once
// A small mission scene for the component tests: a manager with five levels (a ring course on
// level 0, a hunt on level 3), the panels, a countdown, the hero with its camera. Tests patch
// the JSON before loading it, so each one shows only what it needs.

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "mission/mission_types.hpp"
#include "platform/physics/world.hpp"
#include "platform/physics_system.hpp"
#include "platform/runtime.hpp"
#include "tests/support/scene_fixture.hpp"

namespace lw::test {

// Stands in for a trigger volume where a test calls trigger entry itself.
class TestTrigger : public Collider {
  LW_COMPONENT(TestTrigger)
 public:
  physics::ShapeDef shape() const override { return {}; }  // a unit box; never touched by a body
};

// Writes "CurrentLevel" when created: shows that the manager reads the store again.
class StoreWriter : public Component {
  LW_COMPONENT(StoreWriter)
 public:
  int32_t value = 0;
  // Replaces whatever the test stored before the load, so code that reads the key both before and
  // after this component is created sees two different values.
  void on_create() override { runtime().prefs().set_int("CurrentLevel", value); }
};

// References are full paths from the root, so renaming an object means changing each path through
// it. Levels, LevelsText, positions and DestroyCounter are parallel lists by level index: index 3
// pairs L3, T3 and S3 at x = 30 with a counter of 2, one for each of CarA and CarB. All levels
// start inactive, so an active one was switched on by code. The hero starts at (-5, 0, -5), which
// is none of the start points, so a test can tell that it was moved.
inline constexpr const char* kMissionScene = R"json({
 "objects": [
  {"name": "Manager", "components": [{"type": "GameManagerScript",
     "ObjectivePanel": "Canvas/Objective", "OkButton": "Canvas/Objective/Ok",
     "PausePanel": "Canvas/Pause", "FailPanel": "Canvas/Fail", "CompletePanel": "Canvas/Complete",
     "ExitPanel": "Canvas/Exit", "SettingPanel": "Canvas/Setting", "LoadingPanel": "Canvas/Loading",
     "Level1": "Music", "Flybutton": "Canvas/Fly", "Firebutton": "Canvas/Fire",
     "Levels": ["Levels/L0", "Levels/L1", "Levels/L2", "Levels/L3", "Levels/L4"],
     "LevelsText": ["Canvas/Objective/T0", "Canvas/Objective/T1", "Canvas/Objective/T2",
                    "Canvas/Objective/T3", "Canvas/Objective/T4"],
     "positions": ["Starts/S0", "Starts/S1", "Starts/S2", "Starts/S3", "Starts/S4"],
     "Player": "Hero",
     "DestroyCounter": [0, 0, 0, 2, 1]}]},
  {"name": "Music", "components": [{"type": "AudioSource", "clip": "briefing", "volume": 0.8}]},
  {"name": "Canvas", "children": [
     {"name": "Objective", "children": [
        {"name": "Ok", "active": false},
        {"name": "T0", "active": false, "components": [{"type": "Text", "text": "scene text"}]},
        {"name": "T1", "active": false, "components": [{"type": "Text"}]},
        {"name": "T2", "active": false, "components": [{"type": "Text"}]},
        {"name": "T3", "active": false, "components": [{"type": "Text"}]},
        {"name": "T4", "active": false, "components": [{"type": "Text"}]}]},
     {"name": "Pause", "active": false},
     {"name": "Fail", "active": false},
     {"name": "Complete", "active": false},
     {"name": "Exit", "active": false},
     {"name": "Setting", "active": false},
     {"name": "Loading", "active": false},
     {"name": "Fly", "active": false},
     {"name": "Fire", "active": false},
     {"name": "Countdown", "components": [
        {"type": "Text"},
        {"type": "Timer", "FailPanel": "Canvas/Fail", "countdowntext": "Canvas/Countdown"}]}]},
  {"name": "Levels", "children": [
     {"name": "L0", "active": false, "children": [
        {"name": "R0", "tag": "ring", "components": [{"type": "TestTrigger"}]},
        {"name": "R1", "tag": "ring", "active": false, "components": [{"type": "TestTrigger"}]},
        {"name": "R2", "tag": "ring", "active": false, "components": [{"type": "TestTrigger"}]},
        {"name": "Finish", "tag": "complete", "active": false, "components": [{"type": "TestTrigger"}]}]},
     {"name": "L1", "active": false},
     {"name": "L2", "active": false},
     {"name": "L3", "active": false, "components": [{"type": "LevelScript"}], "children": [
        {"name": "CarA", "tag": "enemy", "position": [0, 0, 20], "components": [
           {"type": "EnemyPowerScript", "EnemyPower": "Levels/L3/CarA/Bar"},
           {"type": "DestroyEnemyScript", "DestroyParticle": "Levels/L3/CarA/Boom",
            "CarDestroy": "Levels/L3/CarA/Wreck", "OriginalCar": "Levels/L3/CarA/Body"}],
         "children": [
           {"name": "Bar", "components": [{"type": "Image"}]},
           {"name": "Boom", "active": false},
           {"name": "Wreck", "active": false, "position": [1, 0, 0]},
           {"name": "Body"}]},
        {"name": "CarB", "tag": "enemy", "position": [10, 0, 20], "components": [
           {"type": "EnemyPowerScript", "EnemyPower": "Levels/L3/CarB/Bar"},
           {"type": "DestroyEnemyScript", "DestroyParticle": "Levels/L3/CarB/Boom",
            "CarDestroy": "Levels/L3/CarB/Wreck", "OriginalCar": "Levels/L3/CarB/Body"}],
         "children": [
           {"name": "Bar", "components": [{"type": "Image"}]},
           {"name": "Boom", "active": false},
           {"name": "Wreck", "active": false},
           {"name": "Body"}]}]},
     {"name": "L4", "active": false}]},
  {"name": "Starts", "children": [
     {"name": "S0", "position": [0, 0, 0]},
     {"name": "S1", "position": [10, 0, 0], "rotation": [0, 90, 0]},
     {"name": "S2", "position": [20, 5, 0], "rotation": [0, 180, 0]},
     {"name": "S3", "position": [30, 10, 0], "rotation": [0, -90, 0]},
     {"name": "S4", "position": [40, 20, 0], "rotation": [10, 45, 0]}]},
  {"name": "Hero", "position": [-5, 0, -5], "components": [
     {"type": "Animator", "parameters": ["laser", "complete"]},
     {"type": "playerscript"},
     {"type": "LaserScript", "LaserObject": "Hero/Beam", "PlayerCamera": "Hero/Cam"}],
   "children": [
     {"name": "Beam", "active": false},
     {"name": "Cam", "position": [0, 1.5, 0], "components": [{"type": "RaycastDetectScript", "enabled": false}]}]}
 ]
})json";

struct Mission {
  Runtime rt{make_memory_prefs()};
  // Parsed anew for each Mission, so a patch made by one test cannot reach another.
  Json doc = Json::parse(kMissionScene);

  Mission() {
    rt.log().set_echo(false);
    // Types must be known before load() creates components from their names, which is why
    // registration happens in the constructor.
    register_mission_types(rt.types());
    rt.types().add<TestTrigger>([](auto&) {});
    rt.types().add<StoreWriter>([](auto& t) { t.field("value", &StoreWriter::value); });
    // A stub target, so that leaving the mission for the menu has a scene to load.
    rt.add_scene_text("Main_Menu", R"({"objects": [{"name": "Menu"}]})");
  }

  PrefsStore& prefs() { return rt.prefs(); }

  // Registers the (patched) document as "environment" and loads it.
  void load() {
    // dump() takes the document as it is now; later edits to doc have no effect until load() is
    // called again.
    rt.add_scene_text("environment", doc.dump());
    // A failed ASSERT returns from load() only, not from the test that called it. ASSERT also
    // needs a void function, as in call() below.
    ASSERT_TRUE(rt.load_scene_now("environment")) << dump_log();
  }

  SceneObject& obj(std::string_view path) { return object(rt, path); }
  // The test:: prefix is needed: inside the struct the bare name finds this member, which hides
  // the free function with the extra Runtime argument.
  bool shown(std::string_view path) { return test::shown(rt, path); }
  bool in_scene(std::string_view path) { return test::in_scene(rt, path); }
  template <class T>
  T& comp(std::string_view path) {
    return get<T>(rt, path);
  }

  // Runs a handler through the dispatcher, as a bound button would.
  void call(Component& c, const char* handler, Arg arg = {}) {
    // Goes from the component's type name to its registered type and then to the handler by name,
    // so a handler missing from the registration fails here even if the C++ method exists.
    const ComponentType* type = rt.types().find(c.type_name());
    ASSERT_NE(type, nullptr);
    const HandlerInfo* h = type->handler(handler);
    ASSERT_NE(h, nullptr) << c.type_name() << " has no handler " << handler;
    rt.scene()->invoke(Binding{Ref<Component>(c), type, h, std::move(arg)});
  }

  // Trigger entry of `who` with the collider on `trigger`, through the dispatcher.
  template <class C>
  void enter(C& who, std::string_view trigger) {
    // The path must name an object with a TestTrigger, as R0 to R2 and Finish have in the base
    // scene. No body touches those volumes, so a test decides exactly when and in what order
    // entries happen.
    Collider& other = comp<TestTrigger>(trigger);
    rt.scene()->dispatch(who, "trigger", [&] { who.on_trigger_enter(other); });
  }

  // Steps `seconds` of raw time in frames of `dt`.
  void run(float seconds, float dt = 0.25f) {
    // Rounds up to whole frames: run(1) makes 4 steps of 0.25, run(0.6f) makes 3 and so covers
    // 0.75 s, and run(0) makes none. The 1e-4 margin stops an extra step when the float sum ends
    // just below the target. dt must be above zero or the loop would not end.
    for (float t = 0.f; t < seconds - 1e-4f; t += dt) rt.step(dt);
  }

  int count_lines(std::string_view text) {
    int n = 0;
    // Counts only lines equal to the whole text, which lets a test prove that something was logged
    // exactly once; the variant below is for lines that end in a changing value.
    for (const auto& l : rt.log().lines()) n += l == text ? 1 : 0;
    return n;
  }
  int count_lines_starting(std::string_view prefix) {
    int n = 0;
    for (const auto& l : rt.log().lines()) n += l.rfind(prefix, 0) == 0 ? 1 : 0;
    return n;
  }
  // Joins the log into one string for failure messages, as load() does, so a scene that fails to
  // load shows its reasons in the test output.
  std::string dump_log() {
    std::string s;
    for (const auto& l : rt.log().lines()) s += l + "\n";
    return s;
  }
};

}  // namespace lw::test
