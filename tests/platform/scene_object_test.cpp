// Scene objects: kept world poses and their stamps against poses composed afresh up the parent
// chain, through random edits of a tree; component lookup by type for exact classes, base classes and classes
// derived without a type name of their own.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "platform/colliders.hpp"
#include "platform/runtime.hpp"

namespace lw {
namespace {

// The world pose the way it reads without any cache: every level composed on each read.
struct Fresh {
  static Mat4 matrix(const SceneObject& o) {
    Mat4 local = glm::mat4_cast(o.local_rotation());
    local[0] *= o.local_scale().x;
    local[1] *= o.local_scale().y;
    local[2] *= o.local_scale().z;
    local[3] = Vec4(o.local_position(), 1.f);
    return o.parent() ? matrix(*o.parent()) * local : local;
  }
  static Quat rotation(const SceneObject& o) {
    return o.parent() ? glm::normalize(rotation(*o.parent()) * o.local_rotation()) : o.local_rotation();
  }
  static Vec3 scale(const SceneObject& o) { return o.parent() ? scale(*o.parent()) * o.local_scale() : o.local_scale(); }
  static Vec3 position(const SceneObject& o) {
    return o.parent() ? Vec3(matrix(*o.parent()) * Vec4(o.local_position(), 1.f)) : o.local_position();
  }
};

template <class T>
bool same_bits(const T& a, const T& b) {
  return std::memcmp(&a, &b, sizeof(T)) == 0;
}

class Tick : public Component {
  LW_COMPONENT(Tick)
};
// Derives from a named type without naming itself: it shares Tick's type name, not its class.
class LoudTick : public Tick {};

class SceneObjectTest : public ::testing::Test {
 protected:
  Runtime rt{make_memory_prefs()};
  void SetUp() override {
    rt.log().set_echo(false);
    rt.add_scene_text("empty", R"({"objects":[]})");
    ASSERT_TRUE(rt.load_scene_now("empty"));
  }
  Scene& scene() { return *rt.scene(); }
};

TEST_F(SceneObjectTest, kept_world_poses_match_fresh_ones_through_random_edits) {
  std::mt19937 rng(20261230);
  std::uniform_real_distribution<float> u(-1.f, 1.f);
  std::vector<SceneObject*> all;
  for (int i = 0; i < 40; ++i) {
    SceneObject* parent = all.empty() || i % 5 == 0 ? nullptr : all[rng() % all.size()];
    SceneObject& o = scene().create_object("o" + std::to_string(i), parent);
    o.set_local_position({5 * u(rng), 5 * u(rng), 5 * u(rng)});
    o.set_local_rotation(euler_degrees({180 * u(rng), 180 * u(rng), 180 * u(rng)}));
    o.set_local_scale({1.5f + u(rng), 1.5f + u(rng), 1.5f + u(rng)});
    all.push_back(&o);
  }
  // A stamp seen before promises the pose seen with it.
  std::vector<std::pair<uint64_t, Mat4>> seen(all.size(), {~0ull, Mat4(0.f)});
  for (int step = 0; step < 3000; ++step) {
    SceneObject& o = *all[rng() % all.size()];
    const Vec3 v{10 * u(rng), 10 * u(rng), 10 * u(rng)};
    switch (rng() % 8) {
      case 0: o.set_local_position(v); break;
      case 1: o.set_local_rotation(euler_degrees(18.f * v)); break;
      case 2: o.set_local_scale(glm::abs(v) * 0.2f + 0.5f); break;
      case 3: o.set_position(v); break;
      case 4: o.set_rotation(euler_degrees(18.f * v)); break;
      case 5: o.rotate_world(v, 30 * u(rng)); break;
      case 6: o.set_parent(rng() % 4 ? all[rng() % all.size()] : nullptr, rng() % 2); break;
      default: break;  // reads only
    }
    // Read a few objects, so that fresh and stale kept poses mix across the tree.
    for (int r = 0; r < 3; ++r) {
      const size_t i = rng() % all.size();
      const SceneObject& x = *all[i];
      const uint64_t stamp = x.world_transform_stamp();
      if (stamp == seen[i].first) {
        ASSERT_TRUE(same_bits(Fresh::matrix(x), seen[i].second)) << "step " << step << " " << x.path();
      }
      seen[i] = {stamp, Fresh::matrix(x)};
      ASSERT_TRUE(same_bits(x.world_matrix(), Fresh::matrix(x))) << "step " << step << " " << x.path();
      ASSERT_TRUE(same_bits(x.rotation(), Fresh::rotation(x))) << "step " << step << " " << x.path();
      ASSERT_TRUE(same_bits(x.lossy_scale(), Fresh::scale(x))) << "step " << step << " " << x.path();
      ASSERT_TRUE(same_bits(x.position(), Fresh::position(x))) << "step " << step << " " << x.path();
    }
  }
}

TEST_F(SceneObjectTest, a_parent_moved_after_its_child_was_read_moves_the_child) {
  SceneObject& a = scene().create_object("A");
  SceneObject& b = scene().create_object("B", &a);
  SceneObject& c = scene().create_object("C", &b);
  c.set_local_position({0, 0, 1});
  EXPECT_EQ(c.position(), Vec3(0, 0, 1));
  a.set_local_position({10, 0, 0});
  b.set_local_rotation(axis_angle({0, 1, 0}, 90));
  EXPECT_NEAR(glm::distance(c.position(), Vec3(11, 0, 0)), 0.f, 1e-5f);
  c.set_position({0, 0, 0});  // through the parent's kept inverse
  EXPECT_NEAR(glm::distance(c.position(), Vec3(0, 0, 0)), 0.f, 1e-5f);
  a.set_local_scale({2, 2, 2});  // the kept inverse must follow the grandparent
  c.set_position({4, 0, 0});
  EXPECT_NEAR(glm::distance(c.position(), Vec3(4, 0, 0)), 0.f, 1e-5f);
  c.set_parent(nullptr, false);
  EXPECT_EQ(c.position(), c.local_position());
}

TEST_F(SceneObjectTest, lookup_by_type_finds_the_first_component_that_is_one) {
  SceneObject& o = scene().create_object("O");
  Tick& plain = o.add<Tick>();
  LoudTick& loud = o.add<LoudTick>();
  BoxCollider& box = o.add<BoxCollider>();
  SphereCollider& sphere = o.add<SphereCollider>();
  // Asked in an order that fills the base-class answers before the exact ones are needed.
  EXPECT_EQ(o.find<Collider>(), &box);
  EXPECT_EQ(o.find<LoudTick>(), &loud);
  EXPECT_EQ(o.find<Tick>(), &plain);
  EXPECT_EQ(o.find<SphereCollider>(), &sphere);
  EXPECT_EQ(o.find<Body>(), nullptr);
  EXPECT_EQ(scene().find_components<Collider>(), (std::vector<Collider*>{&box, &sphere}));
  EXPECT_EQ(scene().find_components<Tick>(), (std::vector<Tick*>{&plain, &loud}));

  SceneObject& only_plain = scene().create_object("P");
  only_plain.add<Tick>();
  EXPECT_EQ(only_plain.find<LoudTick>(), nullptr);  // a Tick is not a LoudTick, however it was asked before
  try {
    only_plain.require<Body>();
    FAIL() << "require<Body> returned";
  } catch (const ScriptError& e) {
    EXPECT_STREQ(e.what(), "object P has no Body");
  }
  EXPECT_NE(component_type_id<Tick>(), component_type_id<LoudTick>());
  EXPECT_EQ(o.components()[1]->type_id(), component_type_id<LoudTick>());
}

}  // namespace
}  // namespace lw
