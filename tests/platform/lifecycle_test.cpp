// Lifecycle, time, routines, faults and scene loads of the frame loop, through real scenes.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "platform/runtime.hpp"
#include "platform/ui.hpp"

namespace lw {
namespace {

std::vector<std::string> events;

class Probe : public Component {
  LW_COMPONENT(Probe)
 public:
  std::string label = "p";
  Ref<SceneObject> show_on_update;  // shown in this component's update number `act_at`
  Ref<SceneObject> hide_on_update;  // hidden in the same update, after the one above is shown
  int32_t act_at = 1;
  Ref<SceneObject> fault_ref;       // dereferenced in update when `fault` is set
  bool fault = false;
  bool engine_bug = false;  // throws something that is not a script fault, in update
  int32_t updates = 0;
  static Ref<Probe> instance;

  void on_create() override {
    register_single_instance(instance, *this);
    events.push_back(label + ":create");
  }
  void on_enable() override { events.push_back(label + ":enable"); }
  void on_disable() override { events.push_back(label + ":disable"); }
  void on_start() override { events.push_back(label + ":start"); }
  void on_destroy() override { events.push_back(label + ":destroy"); }
  void on_focus(bool f) override { events.push_back(label + (f ? ":focus" : ":blur")); }
  void on_update() override {
    ++updates;
    events.push_back(label + ":update");
    if (updates == act_at) {
      if (show_on_update) show_on_update->set_active(true);
      if (hide_on_update) hide_on_update->set_active(false);
    }
    if (fault) {
      events.push_back(label + ":before-fault");
      fault_ref->set_active(false);  // throws when absent
      events.push_back(label + ":after-fault");
    }
    if (engine_bug) throw std::logic_error("broken invariant");
  }
  static void describe(TypeBuilder<Probe>& t) {
    t.field("label", &Probe::label).field("show_on_update", &Probe::show_on_update).field("hide_on_update", &Probe::hide_on_update);
    t.field("act_at", &Probe::act_at);
    t.field("fault", &Probe::fault).field("fault_ref", &Probe::fault_ref).field("engine_bug", &Probe::engine_bug).internal("updates", &Probe::updates);
  }
};
Ref<Probe> Probe::instance;

// Waits in game time and records each step; ends after three.
class Waiter : public Component {
  LW_COMPONENT(Waiter)
 public:
  float delay = 1.f;
  int32_t steps = 0;
  void on_start() override { start_routine(run(), "run"); }
  Routine run() {
    for (int i = 0; i < 3; ++i) {
      ++steps;
      events.push_back("wait:" + std::to_string(steps));
      co_await wait_seconds(delay);
    }
    events.push_back("wait:done");
  }
  void later() { events.push_back("delayed"); }
  static void describe(TypeBuilder<Waiter>& t) { t.field("delay", &Waiter::delay).handler("later", &Waiter::later); }
};

class LifecycleTest : public ::testing::Test {
 protected:
  Runtime rt{make_memory_prefs()};
  void SetUp() override {
    events.clear();
    rt.log().set_echo(false);
    rt.types().add<Probe>(Probe::describe);
    rt.types().add<Waiter>(Waiter::describe);
  }
  void load(const std::string& json) {
    rt.add_scene_text("t", json);
    ASSERT_TRUE(rt.load_scene_now("t")) << (rt.log().lines().empty() ? "" : rt.log().lines().back());
  }
  SceneObject& obj(const char* path) {
    SceneObject* o = rt.scene()->find(path);
    if (!o) throw std::runtime_error(std::string("no object at ") + path);
    return *o;
  }
  std::vector<std::string> take() { return std::exchange(events, {}); }
};

using Events = std::vector<std::string>;

TEST_F(LifecycleTest, load_creates_and_enables_active_objects_and_starts_before_first_update) {
  load(R"({"objects":[
    {"name":"A","components":[{"type":"Probe","label":"a"}]},
    {"name":"B","components":[{"type":"Probe","label":"b","enabled":false}]},
    {"name":"C","active":false,"components":[{"type":"Probe","label":"c"}]}]})");
  // A disabled component is still created; one on a hidden object is not.
  EXPECT_EQ(take(), (Events{"a:create", "a:enable", "b:create"}));
  rt.step(0.1f);
  EXPECT_EQ(take(), (Events{"a:start", "a:update"}));
  rt.step(0.1f);
  EXPECT_EQ(take(), (Events{"a:update"}));
}

TEST_F(LifecycleTest, showing_and_enabling_run_their_calls_inside_the_call) {
  load(R"({"objects":[{"name":"P","active":false,"children":[
    {"name":"C","components":[{"type":"Probe","label":"c"}]}]},
    {"name":"D","components":[{"type":"Probe","label":"d","enabled":false}]}]})");
  take();
  obj("P").set_active(true);
  EXPECT_EQ(take(), (Events{"c:create", "c:enable"}));
  obj("D").find<Probe>()->set_enabled(true);
  EXPECT_EQ(take(), (Events{"d:enable"}));  // created at load already, while disabled
}

TEST_F(LifecycleTest, hiding_deactivates_and_showing_again_reactivates_without_new_creation_or_start) {
  load(R"({"objects":[{"name":"P","children":[{"name":"C","components":[{"type":"Probe","label":"c"}]}]}]})");
  rt.step(0.1f);
  take();
  obj("P").set_active(false);
  EXPECT_EQ(take(), (Events{"c:disable"}));
  rt.step(0.1f);
  EXPECT_EQ(take(), Events{});  // no update while hidden by an ancestor
  obj("P").set_active(true);
  EXPECT_EQ(take(), (Events{"c:enable"}));
  rt.step(0.1f);
  EXPECT_EQ(take(), (Events{"c:update"}));
}

TEST_F(LifecycleTest, object_shown_during_a_frame_starts_and_updates_from_the_next_frame) {
  load(R"({"objects":[
    {"name":"A","components":[{"type":"Probe","label":"a","show_on_update":"B"}]},
    {"name":"B","active":false,"components":[{"type":"Probe","label":"b"}]}]})");
  take();
  rt.step(0.1f);
  EXPECT_EQ(take(), (Events{"a:start", "a:update", "b:create", "b:enable"}));
  rt.step(0.1f);
  EXPECT_EQ(take(), (Events{"b:start", "a:update", "b:update"}));
}

// The per-frame list while it is walked: one that leaves before its turn is not updated, one
// that comes back waits for the next frame, and one that comes back and leaves again within
// the same frame leaves no trace in the order.
TEST_F(LifecycleTest, components_that_leave_or_come_back_during_the_updates_keep_the_order) {
  load(R"({"objects":[
    {"name":"A","components":[{"type":"Probe","label":"a","show_on_update":"D","act_at":2}]},
    {"name":"B","components":[{"type":"Probe","label":"b","hide_on_update":"D","act_at":2}]},
    {"name":"C","components":[{"type":"Probe","label":"c","hide_on_update":"E","act_at":2}]},
    {"name":"E","components":[{"type":"Probe","label":"e"}]},
    {"name":"D","components":[{"type":"Probe","label":"d"}]}]})");
  rt.step(0.1f);
  take();
  obj("D").set_active(false);  // started, so showing it puts it straight back on the list
  EXPECT_EQ(take(), (Events{"d:disable"}));
  rt.step(0.1f);
  EXPECT_EQ(take(), (Events{"a:update", "d:enable", "b:update", "d:disable", "c:update", "e:disable"}));
  EXPECT_EQ(rt.scene()->updating_count(), 3u);
  rt.step(0.1f);
  EXPECT_EQ(take(), (Events{"a:update", "b:update", "c:update"}));
  obj("D").set_active(true);
  obj("E").set_active(true);
  rt.step(0.1f);
  EXPECT_EQ(take(), (Events{"d:enable", "e:enable", "a:update", "b:update", "c:update", "d:update", "e:update"}));
}

TEST_F(LifecycleTest, a_fault_stops_only_its_callback_and_is_logged_once) {
  load(R"({"objects":[
    {"name":"A","components":[{"type":"Probe","label":"a","fault":true}]},
    {"name":"B","components":[{"type":"Probe","label":"b"}]}]})");
  take();
  rt.step(0.1f);
  const Events e = take();
  EXPECT_EQ(e, (Events{"a:start", "b:start", "a:update", "a:before-fault", "b:update"}));
  ASSERT_EQ(rt.log().lines().size(), 1u);
  EXPECT_EQ(rt.log().lines()[0], "error: Probe on A (update): reference not set (Probe.fault_ref)");
}

TEST_F(LifecycleTest, an_exception_that_is_no_script_fault_is_an_internal_error) {
  load(R"({"objects":[
    {"name":"A","components":[{"type":"Probe","label":"a","engine_bug":true}]},
    {"name":"B","components":[{"type":"Probe","label":"b"}]}]})");
  take();
  if (kInternalErrorsAbort) {
    // Builds without death tests (the web one under node) only say so.
    EXPECT_DEATH_IF_SUPPORTED(rt.step(0.1f), "internal error: Probe on A \\(update\\): broken invariant");
    return;
  }
  rt.step(0.1f);
  EXPECT_EQ(take(), (Events{"a:start", "b:start", "a:update", "b:update"}));
  EXPECT_EQ(rt.log().lines(), std::vector<std::string>{"internal error: Probe on A (update): broken invariant"});
}

TEST_F(LifecycleTest, time_scale_zero_freezes_game_time_delays_and_waits_but_not_updates) {
  load(R"({"objects":[{"name":"W","components":[{"type":"Waiter","delay":1.0},{"type":"Probe","label":"p"}]}]})");
  take();
  rt.step(0.5f);
  EXPECT_EQ(take(), (Events{"wait:1", "p:start", "p:update"}));  // the routine ran at once to its first wait
  auto& w = *obj("W").find<Waiter>();
  w.schedule(0.25f, "later", [&w] { w.later(); });
  rt.set_time_scale(0.f);
  for (int i = 0; i < 10; ++i) rt.step(1.f);
  EXPECT_EQ(rt.delta_time(), 0.f);
  EXPECT_EQ(take(), Events(10, "p:update"));
  rt.set_time_scale(1.f);
  rt.step(0.5f);
  EXPECT_EQ(take(), (Events{"p:update", "delayed"}));
  rt.step(0.5f);
  EXPECT_EQ(take(), (Events{"p:update", "wait:2"}));
}

TEST_F(LifecycleTest, routine_ends_when_its_object_is_hidden_and_does_not_resume_when_shown) {
  load(R"({"objects":[{"name":"P","children":[{"name":"W","components":[{"type":"Waiter","delay":1.0}]}]}]})");
  rt.step(0.1f);
  EXPECT_EQ(take(), (Events{"wait:1"}));
  obj("P").set_active(false);
  rt.step(2.f);
  obj("P").set_active(true);
  for (int i = 0; i < 5; ++i) rt.step(1.f);
  EXPECT_EQ(take(), Events{});
}

TEST_F(LifecycleTest, delayed_call_runs_when_component_disabled_but_not_after_destruction) {
  load(R"({"objects":[{"name":"A","components":[{"type":"Waiter","delay":100}]},
                      {"name":"B","components":[{"type":"Waiter","delay":100}]}]})");
  rt.step(0.1f);
  take();
  auto& a = *obj("A").find<Waiter>();
  auto& b = *obj("B").find<Waiter>();
  a.schedule(1.f, "later", [&a] { a.later(); });
  b.schedule(1.f, "later", [&b] { b.later(); });
  a.set_enabled(false);
  obj("A").set_active(false);
  rt.scene()->destroy(obj("B"));
  rt.step(0.5f);
  rt.step(0.6f);
  EXPECT_EQ(take(), (Events{"delayed"}));
}

TEST_F(LifecycleTest, scene_load_takes_effect_at_end_of_frame_and_drops_pending_work_and_instances) {
  rt.add_scene_text("other", R"({"objects":[{"name":"O","components":[{"type":"Probe","label":"o"}]}]})");
  load(R"({"objects":[{"name":"A","components":[{"type":"Probe","label":"a"},{"type":"Waiter","delay":1}]}]})");
  rt.step(0.1f);
  Ref<Probe> old = Probe::instance;
  ASSERT_TRUE(old.valid());
  auto& w = *obj("A").find<Waiter>();
  w.schedule(0.05f, "later", [&w] { w.later(); });
  take();
  rt.load_scene("other");
  EXPECT_EQ(rt.scene()->name(), "t");  // still the old scene until the frame ends
  rt.step(0.01f);
  EXPECT_EQ(take(), (Events{"a:update", "a:disable", "a:destroy", "o:create", "o:enable"}));
  EXPECT_EQ(rt.scene()->name(), "other");
  EXPECT_FALSE(old.valid());
  EXPECT_TRUE(Probe::instance.valid());  // the new scene's instance registered itself
  EXPECT_EQ(&*Probe::instance, rt.scene()->find("O")->find<Probe>());
  rt.step(1.f);
  EXPECT_EQ(take(), (Events{"o:start", "o:update"}));  // the old delayed call and routine are gone
}

TEST_F(LifecycleTest, destroy_happens_at_end_of_frame_with_children_and_handles_go_absent) {
  load(R"({"objects":[{"name":"P","components":[{"type":"Probe","label":"p"}],
                       "children":[{"name":"C","components":[{"type":"Probe","label":"c"}]}]}]})");
  rt.step(0.1f);
  take();
  Ref<SceneObject> p(obj("P")), c(obj("P/C"));
  rt.scene()->destroy(*p);
  EXPECT_TRUE(p.valid());
  rt.step(0.1f);
  EXPECT_EQ(take(), (Events{"p:update", "c:update", "p:disable", "c:disable", "c:destroy", "p:destroy"}));
  EXPECT_FALSE(p.valid());
  EXPECT_FALSE(c.valid());
  EXPECT_THROW(p->name(), ScriptError);
  // A new object never reuses the dead handle.
  SceneObject& n = rt.scene()->create_object("N");
  EXPECT_FALSE(Ref<SceneObject>(n) == p);
  EXPECT_FALSE(p.valid());
}

// Objects die and are made over many frames, more at a time than fit together in one block of
// the scene's storage: each live object keeps its own name, parent and pose, and every dead one
// reads as absent, however the storage of the dead is handed out again.
TEST_F(LifecycleTest, objects_made_where_others_died_keep_their_own_state) {
  load(R"({"objects":[]})");
  Scene& s = *rt.scene();
  struct Made {
    Ref<SceneObject> ref;
    Ref<SceneObject> parent;
    std::string name;
    float x;
    bool dies;
  };
  std::vector<Made> made;
  int next = 0;
  auto make = [&](int count) {
    for (int i = 0; i < count; ++i, ++next) {
      SceneObject* parent = next % 5 == 4 ? made[static_cast<size_t>(next - 1)].ref.get() : nullptr;
      SceneObject& o = s.create_object("o" + std::to_string(next), parent);
      o.set_local_position({static_cast<float>(next), 0.f, 0.f});
      // Every third dies, and a child with its parent whatever its own number.
      const bool dies = next % 3 == 0 || (parent && made[static_cast<size_t>(next - 1)].dies);
      made.push_back({Ref<SceneObject>(o), Ref<SceneObject>(parent), o.name(), static_cast<float>(next), dies});
    }
  };
  for (int round = 0; round < 4; ++round) {
    make(round == 0 ? 400 : 150);
    for (Made& m : made) {
      if (m.dies && m.ref.valid()) s.destroy(*m.ref);
    }
    rt.step(0.1f);
    size_t live = 0;
    for (const Made& m : made) {
      ASSERT_EQ(m.ref.valid(), !m.dies) << m.name;
      if (!m.dies) {
        ++live;
        EXPECT_EQ(m.ref->name(), m.name);
        EXPECT_EQ(m.ref->local_position().x, m.x) << m.name;
        EXPECT_EQ(m.ref->parent(), m.parent.get()) << m.name;
      }
    }
    EXPECT_EQ(s.object_count(), live);
  }
  EXPECT_NE(s.find("o13/o14"), nullptr);
  EXPECT_EQ(s.find("o8/o9"), nullptr);
}

TEST_F(LifecycleTest, focus_reaches_components_on_active_objects_only) {
  load(R"({"objects":[{"name":"A","components":[{"type":"Probe","label":"a","enabled":false}]},
                      {"name":"B","active":false,"components":[{"type":"Probe","label":"b"}]}]})");
  take();
  rt.set_focus(false);
  EXPECT_EQ(take(), (Events{"a:blur"}));
}

TEST_F(LifecycleTest, detach_keeps_world_pose) {
  load(R"({"objects":[{"name":"P","position":[10,0,0],"rotation":[0,90,0],"scale":[2,2,2],
                       "children":[{"name":"C","position":[0,0,1]}]}]})");
  SceneObject& c = obj("P/C");
  const Vec3 before = c.position();
  const Quat rot = c.rotation();
  c.detach();
  EXPECT_EQ(c.parent(), nullptr);
  EXPECT_NEAR(glm::distance(c.position(), before), 0.f, 1e-5f);
  EXPECT_NEAR(std::abs(glm::dot(c.rotation(), rot)), 1.f, 1e-5f);
  EXPECT_NEAR(before.x, 12.f, 1e-5f);  // 2 m along the parent's forward (+x after 90 degrees of yaw)
  EXPECT_EQ(rt.scene()->find("C"), &c);
}

}  // namespace
}  // namespace lw
