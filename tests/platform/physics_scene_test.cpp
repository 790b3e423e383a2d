// Colliders and bodies in real scenes: trigger entries through the frame loop, ray hits and
// what they are attributed to.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "platform/colliders.hpp"
#include "platform/runtime.hpp"

namespace lw {
namespace {

// Records every trigger entry it hears; optionally hides the other side's object.
class Toucher : public Component {
  LW_COMPONENT(Toucher)
 public:
  std::vector<std::string> heard;
  bool hide_other = false;
  void on_trigger_enter(Collider& other) override {
    heard.push_back(other.object().name());
    if (hide_other) other.object().set_active(false);
  }
  static void describe(TypeBuilder<Toucher>& t) { t.field("hide_other", &Toucher::hide_other); }
};

class PhysicsSceneTest : public ::testing::Test {
 protected:
  Runtime rt{make_memory_prefs()};
  void SetUp() override {
    rt.log().set_echo(false);
    rt.types().add<Toucher>(Toucher::describe);
  }
  // A hero (body + sphere) at the origin and a 0.2 m thick trigger wall at z = 10.
  void load(const std::string& extra_objects = "", const std::string& physics = "") {
    std::string json = R"({)" + physics + R"("objects":[
      {"name":"Hero","layer":2,"components":[{"type":"Body"},{"type":"SphereCollider","radius":0.5},{"type":"Toucher"}]},
      {"name":"Wall","position":[0,0,10],"components":[{"type":"BoxCollider","is_trigger":true,"size":[4,4,0.2]},{"type":"Toucher"}]})" +
                       extra_objects + "]}";
    rt.add_scene_text("p", json);
    ASSERT_TRUE(rt.load_scene_now("p")) << (rt.log().lines().empty() ? "" : rt.log().lines().back());
  }
  SceneObject& obj(const char* path) {
    SceneObject* o = rt.scene()->find(path);
    if (!o) throw std::runtime_error(std::string("no object at ") + path);
    return *o;
  }
  std::vector<std::string>& heard(const char* path) { return obj(path).find<Toucher>()->heard; }
  void move_hero(float z) {
    obj("Hero").set_position({0.f, 0.f, z});
    rt.step(1.f / 60);
  }
};

TEST_F(PhysicsSceneTest, entry_is_reported_once_per_start_of_overlap_to_both_sides) {
  load();
  rt.step(1.f / 60);
  const float path[] = {9.f, 10.f, 10.1f, 9.9f, 13.f, 10.f};  // in, stay, stay, leave, in again
  for (float z : path) move_hero(z);
  EXPECT_EQ(heard("Hero"), (std::vector<std::string>{"Wall", "Wall"}));
  EXPECT_EQ(heard("Wall"), (std::vector<std::string>{"Hero", "Hero"}));
}

TEST_F(PhysicsSceneTest, a_fast_crossing_between_two_frames_is_caught_by_the_sweep) {
  load();
  rt.step(1.f / 60);
  move_hero(40.f);  // 40 m in one frame, through a 0.2 m wall
  EXPECT_EQ(heard("Hero"), (std::vector<std::string>{"Wall"}));
}

TEST_F(PhysicsSceneTest, a_jump_beyond_the_sweep_limit_is_a_teleport) {
  load();
  rt.step(1.f / 60);
  move_hero(80.f);  // past the default 50 m: only where it lands counts
  EXPECT_TRUE(heard("Hero").empty());
  move_hero(10.f);  // and a teleport into the wall enters it
  EXPECT_EQ(heard("Hero"), (std::vector<std::string>{"Wall"}));
}

TEST_F(PhysicsSceneTest, no_physics_step_while_the_time_scale_is_zero) {
  load();
  rt.step(1.f / 60);
  rt.set_time_scale(0.f);
  move_hero(10.f);
  EXPECT_TRUE(heard("Hero").empty());
  rt.set_time_scale(1.f);
  rt.step(1.f / 60);
  EXPECT_EQ(heard("Hero"), (std::vector<std::string>{"Wall"}));
}

TEST_F(PhysicsSceneTest, the_physics_step_itself_does_nothing_for_a_frame_time_not_above_zero) {
  load();
  rt.step(1.f / 60);
  obj("Hero").set_position({0.f, 0.f, 10.f});
  for (const float dt : {0.f, -1.f, std::numeric_limits<float>::quiet_NaN()}) {
    rt.scene()->physics().step(dt);
    EXPECT_TRUE(heard("Hero").empty()) << dt;
  }
  rt.scene()->physics().step(1.f / 60);
  EXPECT_EQ(heard("Hero"), (std::vector<std::string>{"Wall"}));
}

TEST_F(PhysicsSceneTest, hidden_or_disabled_colliders_take_no_part_and_showing_again_inside_enters_again) {
  load();
  rt.step(1.f / 60);
  obj("Wall").find<BoxCollider>()->set_enabled(false);
  move_hero(10.f);
  EXPECT_TRUE(heard("Hero").empty());
  obj("Wall").find<BoxCollider>()->set_enabled(true);
  rt.step(1.f / 60);
  EXPECT_EQ(heard("Hero").size(), 1u);
  obj("Wall").set_active(false);
  rt.step(1.f / 60);
  obj("Wall").set_active(true);  // shown again while the hero is inside
  rt.step(1.f / 60);
  EXPECT_EQ(heard("Hero").size(), 2u);
}

// With every collider hidden there is nothing to find, and steps change nothing; colliders
// that come back are found again from their first step.
TEST_F(PhysicsSceneTest, colliders_that_come_back_to_a_scene_left_without_any_enter_again) {
  load();
  rt.step(1.f / 60);
  move_hero(10.f);
  obj("Hero").set_active(false);
  obj("Wall").set_active(false);
  for (int i = 0; i < 3; ++i) rt.step(1.f / 60);
  obj("Wall").set_active(true);
  obj("Hero").set_active(true);
  rt.step(1.f / 60);
  EXPECT_EQ(heard("Hero"), (std::vector<std::string>{"Wall", "Wall"}));
  // Shown and hidden again between two steps of an empty scene: it never met the wall.
  obj("Hero").set_active(false);
  obj("Wall").set_active(false);
  rt.step(1.f / 60);
  obj("Wall").set_active(true);
  obj("Wall").set_active(false);
  rt.step(1.f / 60);
  obj("Wall").set_active(true);
  obj("Hero").set_active(true);
  rt.step(1.f / 60);
  EXPECT_EQ(heard("Hero"), (std::vector<std::string>{"Wall", "Wall", "Wall"}));
}

TEST_F(PhysicsSceneTest, a_handler_may_hide_the_other_side_while_entries_are_delivered) {
  load(R"(,{"name":"Wall2","position":[0,0,10.5],"components":[{"type":"BoxCollider","is_trigger":true,"size":[4,4,0.2]}]})");
  obj("Hero").find<Toucher>()->hide_other = true;
  rt.step(1.f / 60);
  move_hero(10.25f);  // inside both walls at once: each is heard once and hidden
  std::vector<std::string> h = heard("Hero");
  std::sort(h.begin(), h.end());
  EXPECT_EQ(h, (std::vector<std::string>{"Wall", "Wall2"}));
  EXPECT_FALSE(obj("Wall").active_self());
  EXPECT_EQ(heard("Wall"), (std::vector<std::string>{"Hero"}));  // the trigger's side hears first
  EXPECT_TRUE(rt.log().lines().empty());
}

struct RayCase {
  const char* name;
  Vec3 origin;
  Vec3 dir;
  const char* physics;
  const char* expect;  // object hit, or "" for none
};

TEST_F(PhysicsSceneTest, rays_skip_the_ignore_layer_follow_the_trigger_setting_and_name_the_body) {
  const RayCase cases[] = {
      {"from inside the hero, past it, to the car's body", {0, 0, 0}, {1, 0, 0}, "", "Car"},
      {"the wall is a trigger and rays hit triggers", {0, 0, 0}, {0, 0, 1}, "", "Wall"},
      {"unless the project says they do not", {0, 0, 0}, {0, 0, 1}, R"("physics":{"rays_hit_triggers":false},)", ""},
      {"a zero direction hits nothing", {0, 0, 0}, {0, 0, 0}, "", ""},
      {"a negative direction casts backwards", {20, 0, 0}, {-5, 0, 0}, "", "Car"},
      {"the hero's own layer is ignored by rays", {0, 0, -5}, {0, 0, 1}, R"("physics":{"rays_hit_triggers":false},)", ""},
  };
  for (const RayCase& c : cases) {
    SCOPED_TRACE(c.name);
    rt.add_scene_text("p", "{}");
    load(R"(,{"name":"Car","position":[8,0,0],"components":[{"type":"Body"}],
              "children":[{"name":"Wheel","position":[0,0,0],"components":[{"type":"SphereCollider","radius":1}]}]})",
         c.physics);
    auto hit = rt.scene()->physics().raycast(c.origin, c.dir);
    if (std::string(c.expect).empty()) {
      EXPECT_FALSE(hit.has_value());
    } else {
      ASSERT_TRUE(hit.has_value());
      EXPECT_EQ(hit->object->name(), c.expect);
      if (std::string(c.expect) == "Car") {
        EXPECT_EQ(hit->collider->object().name(), "Wheel");
      }
    }
  }
}

// A collider's proxy follows every change that reaches its object, from the object itself, an
// ancestor, a new parent or a return from hiding, however long it stood still before.
TEST_F(PhysicsSceneTest, a_collider_follows_every_change_on_its_chain_after_standing_still) {
  load(R"(,{"name":"Rig","position":[0,0,-40],"children":[
             {"name":"Car","position":[8,0,0],"components":[{"type":"Body"}],
              "children":[{"name":"Wheel","components":[{"type":"SphereCollider","radius":1}]}]}]},
           {"name":"Dock","position":[-30,0,-30]})");
  // What a ray straight down at (x, z) hits first.
  const auto hit_at = [&](float x, float z) {
    auto hit = rt.scene()->physics().raycast({x, 20.f, z}, {0.f, -1.f, 0.f});
    return hit ? hit->collider->object().name() : std::string();
  };
  struct Change {
    const char* name;
    std::function<void()> change;
    Vec2 now;  // where the wheel is afterwards, in x and z
    Vec2 before;
  };
  const Change changes[] = {
      {"its grandparent moves", [&] { obj("Rig").set_position({0, 0, -60}); }, {8, -60}, {8, -40}},
      {"its grandparent turns", [&] { obj("Rig").set_rotation(axis_angle(kWorldUp, 90)); }, {0, -68}, {8, -60}},
      {"its body moves", [&] { obj("Rig/Car").set_local_position({0, 0, 20}); }, {20, -60}, {0, -68}},
      {"it changes parent", [&] { obj("Rig/Car/Wheel").set_parent(&obj("Dock"), false); }, {-30, -30}, {20, -60}},
      {"its new parent moves", [&] { obj("Dock").set_position({-50, 0, -30}); }, {-50, -30}, {-30, -30}},
      {"it moves while hidden",
       [&] {
         SceneObject& dock = obj("Dock");
         dock.set_active(false);
         dock.set_position({-50, 0, -50});
         rt.step(1.f / 60);
         dock.set_active(true);
       },
       {-50, -50}, {-50, -30}},
  };
  for (const Change& c : changes) {
    SCOPED_TRACE(c.name);
    for (int i = 0; i < 3; ++i) rt.step(1.f / 60);  // standing still first
    c.change();
    rt.step(1.f / 60);
    EXPECT_EQ(hit_at(c.now.x, c.now.y), "Wheel");
    EXPECT_EQ(hit_at(c.before.x, c.before.y), "");
  }
}

// The step passes over still colliders several at a time: a move must be seen wherever its
// collider sits in the list, at the start or end of a group or in the short group at the end.
TEST_F(PhysicsSceneTest, a_move_is_seen_wherever_its_collider_sits_among_many) {
  std::string posts;
  constexpr int kPosts = 20;  // after the hero and the wall: 22 live colliders
  for (int i = 0; i < kPosts; ++i) {
    posts += R"(,{"name":"Post)" + std::to_string(i) + R"(","position":[)" + std::to_string(3 * i) +
             R"(,0,-20],"components":[{"type":"Body"},{"type":"SphereCollider","radius":0.5}]})";
  }
  load(posts);
  const auto hit_at = [&](float x, float z) {
    auto hit = rt.scene()->physics().raycast({x, 20.f, z}, {0.f, -1.f, 0.f});
    return hit ? hit->collider->object().name() : std::string();
  };
  for (const int post : {0, 5, 6, 13, 14, 19}) {
    const std::string name = "Post" + std::to_string(post);
    SCOPED_TRACE(name);
    rt.step(1.f / 60);
    const float x = 3.f * float(post);
    obj(name.c_str()).set_position({x, 0.f, -40.f});
    rt.step(1.f / 60);
    EXPECT_EQ(hit_at(x, -40.f), name);
    EXPECT_EQ(hit_at(x, -20.f), "");
  }
}

TEST_F(PhysicsSceneTest, a_hit_names_the_body_the_collider_has_now) {
  load(R"(,{"name":"Car","position":[8,0,0],"components":[{"type":"Body"}],
            "children":[{"name":"Wheel","components":[{"type":"SphereCollider","radius":1}]}]},
          {"name":"Dock","position":[8,0,0]})");
  const auto named = [&] {
    rt.step(1.f / 60);
    auto hit = rt.scene()->physics().raycast({8.f, 20.f, 0.f}, {0.f, -1.f, 0.f});
    return hit ? hit->object->name() : std::string();
  };
  EXPECT_EQ(named(), "Car");
  obj("Car/Wheel").set_parent(&obj("Dock"));
  EXPECT_EQ(named(), "Wheel");
  obj("Dock").add<Body>();
  EXPECT_EQ(named(), "Dock");
}

}  // namespace
}  // namespace lw
