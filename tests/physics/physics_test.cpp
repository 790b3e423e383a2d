// Tests of platform/physics: ray cases by table, trigger entry scenarios, randomized rays against
// an independent double-precision reference, and the exact shape tests against slow references.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include <glm/gtc/constants.hpp>

#include "platform/physics/aabb_tree.hpp"
#include "platform/portable.hpp"
#include "platform/physics/narrow_phase.hpp"
#include "platform/physics/world.hpp"
#include "tests/physics/random_scene.hpp"
#include "tests/physics/reference.hpp"

namespace lw::physics {
namespace {

using testing::D3;
using testing::Rng;

// The axis is normalised here because glm::angleAxis expects a unit axis. Callers can therefore
// pass {1, 2, 3} as it stands, but not a zero vector, which has no direction to normalise.
glm::quat about(glm::vec3 axis, float degrees) { return glm::angleAxis(glm::radians(degrees), glm::normalize(axis)); }

// The size is the full edge length, not the half extent: {2, 2, 2} at the origin has faces at plus
// and minus 1, so a ray from x = 5 travels 4. glm::quat takes w first, so {1, 0, 0, 0} is no
// rotation.
ProxyDef box(glm::vec3 position, glm::vec3 size, glm::quat rotation = {1, 0, 0, 0}, glm::vec3 scale = glm::vec3(1)) {
  ProxyDef d;
  d.shape.kind = ShapeKind::box;
  d.shape.size = size;
  d.pose = {position, rotation, scale};
  return d;
}

// There is no rotation argument, as turning a sphere about its own centre changes nothing. Under
// an uneven scale the largest absolute factor sets the radius: radius 1 with scale {1, -3, 2} acts
// as radius 3, so a ray from 10 away travels 7.
ProxyDef sphere(glm::vec3 position, float radius, glm::vec3 scale = glm::vec3(1)) {
  ProxyDef d;
  d.shape.kind = ShapeKind::sphere;
  d.shape.radius = radius;
  d.pose.position = position;
  d.pose.scale = scale;
  return d;
}

// The height covers both round caps. Radius 0.5 and height 3 leave a core segment of half length 3
// / 2 - 0.5 = 1 and a tip 1.5 from the centre. The axis index 0, 1 or 2 picks local x, y or z.
ProxyDef capsule(glm::vec3 position, float radius, float height, int axis = 1, glm::quat rotation = {1, 0, 0, 0},
                 glm::vec3 scale = glm::vec3(1)) {
  ProxyDef d;
  d.shape.kind = ShapeKind::capsule;
  d.shape.radius = radius;
  d.shape.height = height;
  d.shape.axis = axis;
  d.pose = {position, rotation, scale};
  return d;
}

// The definition comes in by value and goes back changed, so a shared one such as unit_box keeps
// its state when one table row needs a variant of it.
template <class F>
ProxyDef with(ProxyDef d, F&& change) {
  change(d);
  return d;
}

// ---------------------------------------------------------------------------------------------
// Rays, by table.

struct RayCase {
  const char* name;
  std::vector<ProxyDef> proxies;
  glm::vec3 origin;
  glm::vec3 dir;
  int expect;  // index into proxies, -1: no hit
  // Measured along the unit direction whatever the length of dir, and read only when a hit is
  // expected.
  float distance = 0.f;
  glm::vec3 normal{0.f};  // checked when non-zero
  uint32_t mask = kDefaultRayMask;
  bool hit_triggers = true;
};

// The expected numbers are worked out by hand from each shape. In box_offset_and_scaled the centre
// offset 1 is scaled by 2, giving x = 12, and the half height is 0.5 * 3 = 1.5, so a ray from y =
// 10 travels 8.5. In box_negative_scale_mirrors_offset the offset becomes -2 and the half width 1,
// so the near face is at -3, which is 7 from -10.
std::vector<RayCase> ray_cases() {
  const ProxyDef unit_box = box({0, 0, 0}, {2, 2, 2});
  // With the box turned by 30 degrees, its face still lies 1 from the centre along its own normal,
  // so it cuts the x axis at 1 / cos 30 = 1.1547. A ray from x = 5 therefore travels about 3.845.
  const glm::quat tilt = about({0, 0, 1}, 30);
  // Rows may stop early: the fields left out take the defaults of RayCase, so a row without a
  // normal does not check it. A row that sets the mask must first spell out distance and normal.
  // In near_tie_a_kilometre_out the sphere's surface on the x axis is at 1005 - sqrt(25 - 9) =
  // 1001, and the plate's face is at 1001.5 - 0.51 = 1000.99.
  std::vector<RayCase> cases = {
      {"box_from_plus_x", {unit_box}, {5, 0.3f, -0.2f}, {-1, 0, 0}, 0, 4, {1, 0, 0}},
      {"box_from_minus_x", {unit_box}, {-5, 0.3f, 0.4f}, {1, 0, 0}, 0, 4, {-1, 0, 0}},
      {"box_from_plus_y", {unit_box}, {0.5f, 7, 0}, {0, -1, 0}, 0, 6, {0, 1, 0}},
      {"box_from_minus_y", {unit_box}, {0, -3, 0.9f}, {0, 1, 0}, 0, 2, {0, -1, 0}},
      {"box_from_plus_z", {unit_box}, {-0.9f, 0.9f, 11}, {0, 0, -1}, 0, 10, {0, 0, 1}},
      {"box_from_minus_z", {unit_box}, {0, 0, -1.5f}, {0, 0, 1}, 0, 0.5f, {0, 0, -1}},
      {"box_rotated_face", {box({0, 0, 0}, {2, 2, 2}, tilt)}, {5, 0, 0}, {-1, 0, 0}, 0,
       5.f - 1.f / std::cos(glm::radians(30.f)), {std::cos(glm::radians(30.f)), std::sin(glm::radians(30.f)), 0}},
      {"box_rotated_miss_past_corner", {box({0, 0, 0}, {2, 2, 2}, about({0, 1, 0}, 45))}, {5, 0, 1.45f}, {-1, 0, 0},
       -1},
      {"box_offset_and_scaled",
       {with(box({10, 0, 0}, {1, 1, 1}, {1, 0, 0, 0}, {2, 3, 1}), [](ProxyDef& d) { d.shape.center = {1, 0, 0}; })},
       {12, 10, 0}, {0, -1, 0}, 0, 8.5f, {0, 1, 0}},
      {"box_negative_scale_mirrors_offset",
       {with(box({0, 0, 0}, {1, 1, 1}, {1, 0, 0, 0}, {-2, 1, 1}), [](ProxyDef& d) { d.shape.center = {1, 0, 0}; })},
       {-10, 0, 0}, {1, 0, 0}, 0, 7, {-1, 0, 0}},
      {"box_scale_follows_rotation", {box({0, 0, 0}, {2, 2, 2}, about({0, 0, 1}, 90), {3, 1, 1})}, {0, 10, 0},
       {0, -1, 0}, 0, 7, {0, 1, 0}},
      {"sphere_outside", {sphere({0, 0, 10}, 1)}, {0, 0, 0}, {0, 0, 1}, 0, 9, {0, 0, -1}},
      {"sphere_off_centre", {sphere({0, 0, 10}, 1)}, {0, 0.6f, 0}, {0, 0, 1}, 0, 9.2f, {0, 0.6f, -0.8f}},
      {"sphere_origin_inside", {sphere({0, 0, 0}, 1)}, {0.2f, 0.1f, 0}, {0, 0, 1}, -1},
      {"sphere_behind", {sphere({0, 0, 10}, 1)}, {0, 0, 0}, {0, 0, -1}, -1},
      {"sphere_grazing_miss", {sphere({0, 0, 10}, 1)}, {0, 1.001f, 0}, {0, 0, 1}, -1},
      {"sphere_takes_largest_scale", {sphere({0, 0, 0}, 1, {1, -3, 2})}, {0, 0, -10}, {0, 0, 1}, 0, 7, {0, 0, -1}},
      {"sphere_offset_scaled",
       {with(sphere({0, 0, 0}, 1, {2, 2, 2}), [](ProxyDef& d) { d.shape.center = {0, 0, 5}; })}, {0, 0, -10},
       {0, 0, 1}, 0, 18, {0, 0, -1}},
      {"capsule_side", {capsule({0, 0, 0}, 0.5f, 3)}, {5, 0.5f, 0}, {-1, 0, 0}, 0, 4.5f, {1, 0, 0}},
      {"capsule_top_cap", {capsule({0, 0, 0}, 0.5f, 3)}, {0, 10, 0}, {0, -1, 0}, 0, 8.5f, {0, 1, 0}},
      {"capsule_bottom_cap", {capsule({0, 0, 0}, 0.5f, 3)}, {0, -10, 0}, {0, 1, 0}, 0, 8.5f, {0, -1, 0}},
      {"capsule_cap_off_axis", {capsule({0, 0, 0}, 0.5f, 3)}, {0.3f, 10, 0}, {0, -1, 0}, 0, 8.6f, {0.6f, 0.8f, 0}},
      {"capsule_side_beyond_segment_hits_cap", {capsule({0, 0, 0}, 0.5f, 3)}, {5, 1.3f, 0}, {-1, 0, 0}, 0,
       5.f - std::sqrt(0.25f - 0.09f), {0.8f, 0.6f, 0}},
      {"capsule_x_axis_cap", {capsule({0, 0, 0}, 0.5f, 3, 0)}, {10, 0, 0}, {-1, 0, 0}, 0, 8.5f, {1, 0, 0}},
      {"capsule_z_axis_scaled_cap", {capsule({0, 0, 0}, 0.5f, 2, 2, {1, 0, 0, 0}, {2, 1, 3})}, {0, 0, 10},
       {0, 0, -1}, 0, 7, {0, 0, 1}},
      {"capsule_z_axis_scaled_side", {capsule({0, 0, 0}, 0.5f, 2, 2, {1, 0, 0, 0}, {2, 1, 3})}, {0, 10, 1.5f},
       {0, -1, 0}, 0, 9, {0, 1, 0}},
      {"capsule_shorter_than_diameter_is_sphere", {capsule({0, 0, 0}, 0.5f, 0.5f)}, {0, 5, 0}, {0, -1, 0}, 0, 4.5f,
       {0, 1, 0}},
      {"capsule_rotated", {capsule({0, 0, 0}, 0.5f, 3, 1, about({0, 0, 1}, 90))}, {10, 0, 0}, {-1, 0, 0}, 0, 8.5f,
       {1, 0, 0}},
      {"capsule_origin_inside", {capsule({0, 0, 0}, 0.5f, 3)}, {0, 1.2f, 0.1f}, {1, 0, 0}, -1},
      {"capsule_along_axis_from_inside", {capsule({0, 0, 0}, 0.5f, 3)}, {0, 0, 0}, {0, 1, 0}, -1},
      {"inside_one_box_hits_the_next", {unit_box, box({5, 0, 0}, {2, 2, 2})}, {0, 0, 0}, {1, 0, 0}, 1, 4,
       {-1, 0, 0}},
      {"on_surface_heading_out", {unit_box}, {1, 0, 0}, {1, 0, 0}, -1},
      {"on_surface_heading_in", {unit_box}, {1, 0, 0}, {-1, 0, 0}, 0, 0, {1, 0, 0}},
      {"parallel_to_face_outside_slab", {unit_box}, {-5, 1.5f, 0}, {1, 0, 0}, -1},
      {"parallel_to_face_inside_slab", {unit_box}, {-5, 0.5f, 0}, {1, 0, 0}, 0, 4, {-1, 0, 0}},
      {"parallel_in_face_plane_touches", {unit_box}, {-5, 1, 0}, {1, 0, 0}, 0, 4, {-1, 0, 0}},
      {"parallel_to_two_faces_inside", {unit_box}, {0.5f, 0.5f, -5}, {0, 0, 1}, 0, 4, {0, 0, -1}},
      {"coincident_boxes_go_to_the_first", {box({0, 0, 0}, {2, 2, 2}), box({0, 0, 0}, {2, 2, 2})}, {-5, 0, 0},
       {1, 0, 0}, 0, 4, {-1, 0, 0}},
      // The sphere's box is entered first but its surface lies 1 cm behind the plate's face, a
      // kilometre out: the broad phase must not cut the plate off with the sphere's hit.
      {"near_tie_a_kilometre_out", {sphere({1005, 3, 0}, 5), box({1001.5f, 0, 0}, {1.02f, 0.2f, 0.2f})}, {0, 0, 0},
       {1, 0, 0}, 1, 1000.99f, {-1, 0, 0}},
      {"nearest_of_three", {box({30, 0, 0}, {2, 2, 2}), box({10, 0, 0}, {2, 2, 2}), sphere({20, 0, 0}, 1)},
       {0, 0, 0}, {1, 0, 0}, 1, 9, {-1, 0, 0}},
      {"ignore_rays_layer_skipped",
       {with(unit_box, [](ProxyDef& d) { d.layer = kIgnoreRaysLayer; }), box({10, 0, 0}, {2, 2, 2})},
       {-5, 0, 0}, {1, 0, 0}, 1, 14},
      {"ignore_rays_layer_hit_when_masked_in",
       {with(unit_box, [](ProxyDef& d) { d.layer = kIgnoreRaysLayer; })}, {-5, 0, 0}, {1, 0, 0}, 0, 4, {-1, 0, 0},
       ~0u},
      {"layer_outside_mask", {with(unit_box, [](ProxyDef& d) { d.layer = 5; })}, {-5, 0, 0}, {1, 0, 0}, -1,
       0, {0, 0, 0}, ~(1u << 5)},
      {"layer_31_in_mask", {with(unit_box, [](ProxyDef& d) { d.layer = 31; })}, {-5, 0, 0}, {1, 0, 0}, 0, 4,
       {-1, 0, 0}, 1u << 31},
      {"trigger_hit_when_rays_hit_triggers",
       {with(unit_box, [](ProxyDef& d) { d.trigger = true; }), box({10, 0, 0}, {2, 2, 2})}, {-5, 0, 0},
       {1, 0, 0}, 0, 4},
      {"trigger_passed_when_rays_skip_triggers",
       {with(unit_box, [](ProxyDef& d) { d.trigger = true; }), box({10, 0, 0}, {2, 2, 2})}, {-5, 0, 0},
       {1, 0, 0}, 1, 14, {-1, 0, 0}, kDefaultRayMask, false},
      {"disabled_proxy_passed",
       {with(unit_box, [](ProxyDef& d) { d.enabled = false; }), box({10, 0, 0}, {2, 2, 2})}, {-5, 0, 0},
       {1, 0, 0}, 1, 14},
      {"zero_direction", {unit_box}, {-5, 0, 0}, {0, 0, 0}, -1},
      {"direction_length_ignored", {unit_box}, {0, 0, -5}, {0, 0, 100}, 0, 4, {0, 0, -1}},
      {"tiny_direction_still_a_direction", {unit_box}, {0, 0, -5}, {0, 0, 1e-20f}, 0, 4, {0, 0, -1}},
      {"negative_multiple_casts_backwards", {unit_box}, {5, 0, 0}, {-3, 0, 0}, 0, 4, {1, 0, 0}},
      {"positive_multiple_from_same_origin_misses", {unit_box}, {5, 0, 0}, {3, 0, 0}, -1},
      {"zero_size_box_is_a_plate", {box({0, 0, 0}, {2, 0, 2})}, {0, 5, 0}, {0, -1, 0}, 0, 5, {0, 1, 0}},
      {"zero_radius_sphere_never_hit", {sphere({0, 0, 0}, 0)}, {0, 5, 0}, {0, -1, 0}, -1},
      {"empty_world", {}, {0, 0, 0}, {1, 0, 0}, -1},
  };
  return cases;
}

// Each row gets its own world, and both passes must give the same answer, since nothing moves and
// the step between them changes only how the proxies are stored.
TEST(PhysicsRay, table_of_cases) {
  for (const RayCase& c : ray_cases()) {
    SCOPED_TRACE(c.name);
    World world;
    std::vector<ProxyId> ids;
    for (size_t i = 0; i < c.proxies.size(); ++i) {
      ProxyDef d = c.proxies[i];
      // User values start at 100 so that a user value mixed up with a plain index would show.
      d.user = 100 + i;
      ids.push_back(world.create_proxy(d));
    }
    // Before the first step (incrementally built tree) and after it (rebuilt tree).
    for (int pass = 0; pass < 2; ++pass) {
      const std::optional<RayHit> hit = world.raycast(c.origin, c.dir, c.mask, c.hit_triggers);
      if (c.expect < 0) {
        EXPECT_FALSE(hit.has_value()) << "hit user " << (hit ? hit->user : 0) << " at " << (hit ? hit->distance : 0);
      } else {
        // A fatal assertion is needed before the result is dereferenced below. It leaves the whole
        // test, so the rows after a failing one do not run.
        ASSERT_TRUE(hit.has_value());
        EXPECT_EQ(hit->proxy, ids[size_t(c.expect)]);
        EXPECT_EQ(hit->user, 100u + uint64_t(c.expect));
        // At 1000.99 neighbouring floats are about 6e-5 apart, so for the kilometre row this
        // tolerance demands exactly the nearest float. The short rows have room for a few
        // roundings.
        EXPECT_NEAR(hit->distance, c.distance, 1e-5f);
        // The direction is normalised in double because the square of 1e-20 is 1e-40, below the
        // normal float range, where precision is lost. The point gets a wider tolerance than the
        // distance, as coordinates near 1000 cannot be held to 1e-5.
        const glm::vec3 point = c.origin + glm::vec3(glm::normalize(glm::dvec3(c.dir))) * c.distance;
        EXPECT_NEAR(glm::distance(hit->point, point), 0.f, 1e-4f);
        if (c.normal != glm::vec3(0.f)) {
          EXPECT_NEAR(glm::distance(hit->normal, glm::normalize(c.normal)), 0.f, 1e-5f);
        }
      }
      world.step();
    }
  }
}

TEST(PhysicsRay, non_finite_input_hits_nothing) {
  World world;
  world.create_proxy(box({0, 0, 0}, {2, 2, 2}));
  const float nan = std::nanf("");
  const float inf = INFINITY;
  EXPECT_FALSE(world.raycast({nan, 0, 0}, {1, 0, 0}));
  EXPECT_FALSE(world.raycast({-5, 0, 0}, {1, nan, 0}));
  EXPECT_FALSE(world.raycast({-5, 0, 0}, {inf, 0, 0}));
  EXPECT_FALSE(world.raycast({-inf, 0, 0}, {1, 0, 0}));
  // The control: the same box is hit by a finite ray, so the misses above come from the input and
  // not from the scene.
  EXPECT_TRUE(world.raycast({-5, 0, 0}, {1, 0, 0}));
}

// Along the ray from x = -5 stand a trigger at distance 4, a box on layer 2 at distance 9 and a
// wall at distance 14. Which one answers shows whether the trigger setting and the default mask
// were applied.
TEST(PhysicsRay, two_argument_cast_follows_world_trigger_setting) {
  World world(WorldDef{.rays_hit_triggers = false});
  world.create_proxy(with(box({0, 0, 0}, {2, 2, 2}), [](ProxyDef& d) { d.trigger = true; }));
  const ProxyId hidden = world.create_proxy(with(box({5, 0, 0}, {2, 2, 2}), [](ProxyDef& d) { d.layer = 2; }));
  const ProxyId wall = world.create_proxy(box({10, 0, 0}, {2, 2, 2}));
  // The wall answers only if both nearer boxes are passed: the trigger because of the world's
  // setting, the layer 2 box because the default mask leaves that layer out.
  EXPECT_EQ(world.raycast({-5, 0, 0}, {1, 0, 0})->proxy, wall);
  world.set_rays_hit_triggers(true);
  EXPECT_NE(world.raycast({-5, 0, 0}, {1, 0, 0})->proxy, wall);
  // On layer 0 the middle box comes under the default mask, so with triggers skipped again it is
  // now the nearest hit.
  world.set_layer(hidden, 0);
  world.set_rays_hit_triggers(false);
  EXPECT_EQ(world.raycast({-5, 0, 0}, {1, 0, 0})->proxy, hidden);
}

// Casts must see a new pose at once, without waiting for a step. Steps come only every tenth turn,
// so most casts here run between a move and the next step.
TEST(PhysicsRay, follows_moves_and_enable_changes) {
  World world;
  const ProxyId id = world.create_proxy(box({0, 0, 0}, {2, 2, 2}));
  world.step();
  for (int i = 1; i <= 40; ++i) {
    // Far moves leave the old place empty; small ones stay inside the tree's margin.
    const glm::vec3 at = i % 2 ? glm::vec3(0.05f * float(i), 0, 0) : glm::vec3(0, 0, 100.f * float(i));
    world.set_pose(id, Pose{at});
    const auto hit = world.raycast(at + glm::vec3(0, 10, 0), {0, -1, 0});
    ASSERT_TRUE(hit) << i;
    EXPECT_NEAR(hit->distance, 9.f, 1e-5f);
    // On even turns the box stands at least 200 m away along z, so a ray down through the origin
    // must find nothing left behind.
    if (i % 2 == 0) {
      EXPECT_FALSE(world.raycast({0, 10, 0}, {0, -1, 0})) << i;
    }
    if (i % 10 == 0) world.step();
  }
  world.set_enabled(id, false);
  // The last turn was i = 40, an even one, so the box now stands at z = 4000. Disabling must hide
  // it from rays at once, and enabling must bring it back in the same place.
  EXPECT_FALSE(world.raycast({0, 10, 4000}, {0, -1, 0}));
  world.set_enabled(id, true);
  EXPECT_TRUE(world.raycast({0, 10, 4000}, {0, -1, 0}));
}

// ---------------------------------------------------------------------------------------------
// Ids and bad input.

TEST(PhysicsIds, stale_and_null_ids_are_rejected_without_harm) {
  World world;
  const ProxyId a = world.create_proxy(box({0, 0, 0}, {1, 1, 1}));
  EXPECT_TRUE(world.is_valid(a));
  // A default-constructed id is the null id and never names a proxy.
  EXPECT_FALSE(world.is_valid(ProxyId{}));
  EXPECT_TRUE(world.destroy_proxy(a));
  EXPECT_FALSE(world.is_valid(a));
  // Destroying by a stale, null or unknown id returns false, while the setters and getters below
  // throw for the same ids.
  EXPECT_FALSE(world.destroy_proxy(a));
  EXPECT_FALSE(world.destroy_proxy(ProxyId{}));
  EXPECT_FALSE(world.destroy_proxy(ProxyId{999, 1}));

  // The slot is reused under a new generation; the old id must not reach the new proxy.
  const ProxyId b = world.create_proxy(box({0, 0, 0}, {1, 1, 1}));
  // The slot index is the same but the ids differ, so code that compares or stores only index1
  // would confuse the old proxy with the new one.
  EXPECT_EQ(b.index1, a.index1);
  EXPECT_NE(b, a);
  EXPECT_FALSE(world.is_valid(a));
  EXPECT_TRUE(world.is_valid(b));
  EXPECT_EQ(world.proxy_count(), 1u);

  // Three ways to be bad: stale with a slot now in use by b, null, and an index past any slot made
  // here.
  for (const ProxyId bad : {a, ProxyId{}, ProxyId{999, 1}}) {
    EXPECT_THROW(world.set_pose(bad, Pose{}), std::invalid_argument);
    EXPECT_THROW(world.teleport(bad, Pose{}), std::invalid_argument);
    EXPECT_THROW(world.set_enabled(bad, false), std::invalid_argument);
    EXPECT_THROW(world.set_layer(bad, 1), std::invalid_argument);
    EXPECT_THROW(world.user(bad), std::invalid_argument);
    EXPECT_THROW(world.shape_view(bad), std::invalid_argument);
  }
  // The loop above already proves that this call throws. This looks only at the text, which must
  // point the caller to is_valid.
  try {
    world.set_pose(a, Pose{});
  } catch (const std::invalid_argument& e) {
    EXPECT_NE(std::string(e.what()).find("is_valid"), std::string::npos) << e.what();
  }
  // The new proxy in the reused slot must have come through all the rejected calls, including the
  // attempt to disable it through the old id.
  EXPECT_TRUE(world.raycast({0, 5, 0}, {0, -1, 0}));
}

TEST(PhysicsIds, bad_definitions_say_what_is_wrong) {
  const float nan = std::nanf("");
  struct Bad {
    // The error text must contain this word, so that a caller learns which part of the definition
    // was refused.
    const char* word;
    ProxyDef def;
  };
  // Each row breaks one thing in an otherwise valid definition. The limits are tight: layer 32
  // fails while 31 works in the ray table, and a NaN scale fails while negative scales are
  // allowed. A zero quaternion fails because it cannot be normalised.
  const std::vector<Bad> bad = {
      {"layer", with(box({0, 0, 0}, {1, 1, 1}), [](ProxyDef& d) { d.layer = 32; })},
      {"axis", with(capsule({0, 0, 0}, 1, 3), [](ProxyDef& d) { d.shape.axis = 3; })},
      {"axis", with(capsule({0, 0, 0}, 1, 3), [](ProxyDef& d) { d.shape.axis = -1; })},
      {"radius", sphere({0, 0, 0}, -1)},
      {"radius", sphere({0, 0, 0}, nan)},
      {"height", capsule({0, 0, 0}, 1, -3)},
      {"size", box({0, 0, 0}, {1, -1, 1})},
      {"size", box({0, 0, 0}, {1, INFINITY, 1})},
      {"center", with(box({0, 0, 0}, {1, 1, 1}), [nan](ProxyDef& d) { d.shape.center.x = nan; })},
      {"position", box({nan, 0, 0}, {1, 1, 1})},
      {"scale", box({0, 0, 0}, {1, 1, 1}, {1, 0, 0, 0}, {1, nan, 1})},
      {"rotation", box({0, 0, 0}, {1, 1, 1}, glm::quat(0, 0, 0, 0))},
      {"rotation", box({0, 0, 0}, {1, 1, 1}, glm::quat(nan, 0, 0, 0))},
      {"kind", with(box({0, 0, 0}, {1, 1, 1}), [](ProxyDef& d) { d.shape.kind = ShapeKind(7); })},
  };
  World world;
  for (const Bad& b : bad) {
    try {
      world.create_proxy(b.def);
      ADD_FAILURE() << "accepted a definition with a bad " << b.word;
    } catch (const std::invalid_argument& e) {
      EXPECT_NE(std::string(e.what()).find(b.word), std::string::npos) << e.what();
    }
  }
  // A refused definition must leave no half-made proxy behind.
  EXPECT_EQ(world.proxy_count(), 0u);

  const ProxyId id = world.create_proxy(box({0, 0, 0}, {1, 1, 1}));
  EXPECT_THROW(world.set_pose(id, Pose{{0, 0, 0}, glm::quat(0, 0, 0, 0)}), std::invalid_argument);
  EXPECT_THROW(world.set_layer(id, 40), std::invalid_argument);
  // A rejected pose leaves the proxy where it was.
  EXPECT_TRUE(world.raycast({0, 5, 0}, {0, -1, 0}));
}

TEST(PhysicsIds, unnormalised_rotation_and_debug_view) {
  World world;
  // Twice a unit quaternion: the world normalises it.
  const ProxyId b = world.create_proxy(box({1, 2, 3}, {2, 4, 6}, glm::quat(2, 0, 0, 0), {-1, 1, 1}));
  const ProxyId c = world.create_proxy(capsule({0, 0, 0}, 0.5f, 3, 0));
  const ShapeView vb = world.shape_view(b);
  EXPECT_EQ(vb.kind, ShapeKind::box);
  EXPECT_NEAR(glm::distance(vb.center, glm::vec3(1, 2, 3)), 0.f, 1e-6f);
  // The view has scale applied and its sign dropped: size {2, 4, 6} with scale {-1, 1, 1} gives
  // half extents {1, 2, 3}.
  EXPECT_NEAR(glm::distance(vb.half_extents, glm::vec3(1, 2, 3)), 0.f, 1e-6f);
  // A quaternion and its negative are the same rotation, so the dot product is compared by
  // absolute value.
  EXPECT_NEAR(std::abs(glm::dot(vb.rotation, glm::quat(1, 0, 0, 0))), 1.f, 1e-6f);
  const ShapeView vc = world.shape_view(c);
  EXPECT_NEAR(vc.radius, 0.5f, 1e-6f);
  // The half segment excludes the caps: 3 / 2 - 0.5 = 1.
  EXPECT_NEAR(vc.half_segment, 1.f, 1e-6f);
  // The view's y axis is the capsule's axis, here world x.
  EXPECT_NEAR(std::abs((vc.rotation * glm::vec3(0, 1, 0)).x), 1.f, 1e-6f);
  int seen = 0;
  // The order of the visits is not assumed, only that each one is b or c and that there are two.
  world.for_each_shape([&](const ShapeView& v) {
    ++seen;
    EXPECT_TRUE(v.proxy == b || v.proxy == c);
  });
  EXPECT_EQ(seen, 2);
}

// ---------------------------------------------------------------------------------------------
// Trigger entries.

class PhysicsTrigger : public ::testing::Test {
 protected:
  World world;

  // The tests tell proxies apart by the user value given here, since it is what the events are
  // compared by.
  ProxyId add(ProxyDef d, uint64_t user) {
    d.user = user;
    return world.create_proxy(d);
  }
  // No body is set, so the trigger is static and can pair only with a proxy that has one.
  ProxyId trigger_box(glm::vec3 at, glm::vec3 size, uint64_t user = 1) {
    return add(with(box(at, size), [](ProxyDef& d) { d.trigger = true; }), user);
  }
  // A non-zero body is what lets this solid pair with static triggers. Two colliders given the
  // same body never pair with each other.
  ProxyId body_sphere(glm::vec3 at, float radius, uint32_t body = 7, uint64_t user = 2) {
    return add(with(sphere(at, radius), [&](ProxyDef& d) { d.body = body; }), user);
  }
  // Steps and returns the events as (trigger user, other user).
  std::vector<std::pair<uint64_t, uint64_t>> step() {
    world.step();
    std::vector<std::pair<uint64_t, uint64_t>> out;
    // The user values carried by an event must match those looked up through its ids. world.user
    // throws on a stale id, so an event that names a destroyed proxy fails the test as well.
    for (const TriggerEvent& e : world.trigger_events()) {
      EXPECT_EQ(e.trigger_user, world.user(e.trigger));
      EXPECT_EQ(e.other_user, world.user(e.other));
      out.emplace_back(e.trigger_user, e.other_user);
    }
    return out;
  }
  using Events = std::vector<std::pair<uint64_t, uint64_t>>;
};

TEST_F(PhysicsTrigger, enters_once_then_stays_quiet_then_reenters) {
  trigger_box({0, 0, 0}, {2, 2, 2}, 1);
  const ProxyId hero = body_sphere({-5, 0, 0}, 0.5f, 7, 2);
  EXPECT_EQ(step(), Events{});
  world.set_pose(hero, Pose{{-1.2f, 0, 0}});  // touches the face
  EXPECT_EQ(step(), (Events{{1, 2}}));
  // All four places still overlap the box: at x = 1.2 the sphere reaches back to 0.7, inside the
  // face at 1. Moving about inside must not count as entering.
  for (float x : {-0.5f, 0.f, 0.5f, 1.2f}) {
    world.set_pose(hero, Pose{{x, 0, 0}});
    EXPECT_EQ(step(), Events{}) << x;
  }
  // Leaving gives no event of its own; it only makes the next entry count again.
  world.set_pose(hero, Pose{{5, 0, 0}});
  EXPECT_EQ(step(), Events{});
  world.set_pose(hero, Pose{{0, 0, 0}});
  EXPECT_EQ(step(), (Events{{1, 2}}));
}

TEST_F(PhysicsTrigger, created_inside_enters_at_first_step) {
  trigger_box({0, 0, 0}, {2, 2, 2}, 1);
  body_sphere({0, 0, 0}, 0.5f, 7, 2);
  EXPECT_EQ(step(), (Events{{1, 2}}));
  EXPECT_EQ(step(), Events{});
}

// The plate is 0.2 thick and most movers cover 50 m in one step, so testing the end poses alone
// would find nothing. The entry has to come from the swept motion.
TEST_F(PhysicsTrigger, fast_crossing_of_a_thin_box_is_caught) {
  struct Crossing {
    const char* name;
    ProxyDef mover;
    glm::vec3 from, to;
    bool enters;
  };
  // Radius 0.1 sets the near misses. Beside the plate the sphere's lower side is at 2.2 - 0.1 =
  // 2.1, past the rim at 2. Moving along it, the gap runs from 0.1 to 0.25 - 0.1 = 0.15. Stopping
  // short, it reaches -0.15 and not the face at -0.1.
  const ProxyDef small_sphere = sphere({0, 0, 0}, 0.1f);
  const ProxyDef small_capsule = capsule({0, 0, 0}, 0.1f, 0.6f, 2);
  const std::vector<Crossing> crossings = {
      {"sphere_straight", small_sphere, {-25, 0, 0}, {25, 0, 0}, true},
      {"sphere_diagonal", small_sphere, {-25, -20, 10}, {25, 20, -10}, true},
      {"sphere_grazing_the_rim", small_sphere, {-25, 1.95f, 0}, {25, 2.05f, 0}, true},
      {"capsule_straight", small_capsule, {-25, 0, 0}, {25, 0, 0}, true},
      {"capsule_sideways", capsule({0, 0, 0}, 0.1f, 0.6f, 0), {-25, 0, 1}, {25, 0, -1}, true},
      {"sphere_passes_beside", small_sphere, {-25, 2.2f, 0}, {25, 2.2f, 0}, false},
      {"sphere_parallel_to_the_plate", small_sphere, {0.25f, -25, 0}, {0.25f, 25, 0}, false},
      {"capsule_passes_above", small_capsule, {-25, 2.15f, 0}, {25, 2.15f, 0}, false},
      {"sphere_stops_short", small_sphere, {-25, 0, 0}, {-0.25f, 0, 0}, false},
  };
  for (const Crossing& c : crossings) {
    SCOPED_TRACE(c.name);
    // A separate world for each crossing, so that neither pair memory nor old proxies carry over
    // from the row before.
    World w;
    ProxyDef plate = box({0, 0, 0}, {0.2f, 4, 4});
    plate.trigger = true;
    plate.user = 1;
    w.create_proxy(plate);
    ProxyDef mover = c.mover;
    mover.body = 3;
    mover.user = 2;
    mover.pose.position = c.from;
    const ProxyId id = w.create_proxy(mover);
    // This step settles the mover at its start, so that the next set_pose is swept from there. No
    // row starts in contact with the plate.
    w.step();
    EXPECT_TRUE(w.trigger_events().empty());
    w.set_pose(id, Pose{c.to});
    w.step();
    EXPECT_EQ(w.trigger_events().size(), c.enters ? 1u : 0u);
    // Teleporting back across the plate is no crossing.
    w.teleport(id, Pose{c.from});
    w.step();
    EXPECT_TRUE(w.trigger_events().empty());
  }
}

TEST_F(PhysicsTrigger, teleport_does_not_sweep) {
  trigger_box({0, 0, 0}, {0.2f, 4, 4}, 1);
  const ProxyId hero = body_sphere({-25, 0, 0}, 0.1f, 7, 2);
  step();
  world.teleport(hero, Pose{{25, 0, 0}});
  EXPECT_EQ(step(), Events{});
  // A teleport skips only the path. Where it ends is tested as usual, so landing inside still
  // enters.
  world.teleport(hero, Pose{{0, 0, 0}});
  EXPECT_EQ(step(), (Events{{1, 2}}));
}

TEST_F(PhysicsTrigger, disabled_proxies_take_no_part) {
  const ProxyId ring = trigger_box({0, 0, 0}, {2, 2, 2}, 1);
  const ProxyId hero = body_sphere({-5, 0, 0}, 0.5f, 7, 2);
  step();
  world.set_enabled(ring, false);
  world.set_pose(hero, Pose{{0, 0, 0}});
  EXPECT_EQ(step(), Events{});
  // The hero is taken out again and stepped, so that the second half starts with no contact when
  // the ring comes back and the hero is disabled instead.
  world.set_pose(hero, Pose{{-5, 0, 0}});
  step();
  world.set_enabled(ring, true);
  world.set_enabled(hero, false);
  // A disabled proxy still accepts poses. Once enabled it is found where it was last put, which is
  // why the step after that reports an entry with no further move.
  world.set_pose(hero, Pose{{0, 0, 0}});
  EXPECT_EQ(step(), Events{});
  world.set_enabled(hero, true);
  EXPECT_EQ(step(), (Events{{1, 2}}));
}

TEST_F(PhysicsTrigger, disable_and_enable_while_inside_enters_again) {
  const ProxyId ring = trigger_box({0, 0, 0}, {2, 2, 2}, 1);
  const ProxyId hero = body_sphere({0, 0, 0}, 0.5f, 7, 2);
  EXPECT_EQ(step(), (Events{{1, 2}}));
  // Within one step: off and on again still counts as leaving.
  world.set_enabled(hero, false);
  // The pair must be forgotten at the moment of disabling. Comparing only the state at two steps
  // would see an enabled hero inside both times and report nothing.
  world.set_enabled(hero, true);
  EXPECT_EQ(step(), (Events{{1, 2}}));
  // The same holds for the trigger's side: switching the ring off forgets who was inside, so the
  // hero enters again although it never moved.
  world.set_enabled(ring, false);
  EXPECT_EQ(step(), Events{});
  world.set_enabled(ring, true);
  EXPECT_EQ(step(), (Events{{1, 2}}));
  EXPECT_EQ(step(), Events{});
}

TEST_F(PhysicsTrigger, enabled_again_elsewhere_is_not_swept_from_where_it_was) {
  trigger_box({0, 0, 0}, {0.2f, 4, 4}, 1);
  const ProxyId hero = body_sphere({-25, 0, 0}, 0.1f, 7, 2);
  step();
  world.set_enabled(hero, false);
  // The pose is changed while the hero is off, from one side of the plate to the other. If the
  // start of the motion were not reset, the sweep from -25 to 25 would report an entry.
  world.set_pose(hero, Pose{{25, 0, 0}});
  world.set_enabled(hero, true);
  EXPECT_EQ(step(), Events{});
}

TEST_F(PhysicsTrigger, pairing_rules) {
  // Same body: never. Static with static: never. A body's trigger against a static solid: yes.
  trigger_box({0, 0, 0}, {2, 2, 2}, 1);
  add(sphere({0, 0, 0}, 0.5f), 2);  // static solid inside a static trigger
  add(with(box({10, 0, 0}, {2, 2, 2}), [](ProxyDef& d) {
        d.trigger = true;
        d.body = 5;
      }),
      3);
  add(with(sphere({10, 0, 0}, 0.5f), [](ProxyDef& d) { d.body = 5; }), 4);  // same body as 3
  add(with(sphere({10, 0.5f, 0}, 0.5f), [](ProxyDef& d) { d.body = 6; }), 5);  // another body
  add(box({20, 0, 0}, {2, 2, 2}), 6);                                              // static solid
  add(with(sphere({20, 0, 0}, 0.5f), [](ProxyDef& d) {
        d.trigger = true;
        d.body = 8;
      }),
      7);
  // The spheres 4 and 5 overlap each other too, but neither is a trigger, so they add no pair.
  const Events got = step();
  const Events want = {{3, 5}, {7, 6}};
  // The order of the events is left open, so both sides are compared as sets. The size check after
  // it catches a pair reported twice, which a set would hide.
  EXPECT_EQ(std::set(got.begin(), got.end()), std::set(want.begin(), want.end()));
  EXPECT_EQ(got.size(), want.size());
}

TEST_F(PhysicsTrigger, two_triggers_pair_once) {
  const ProxyId first = trigger_box({0, 0, 0}, {2, 2, 2}, 1);
  // Both are triggers and either could be named as the trigger of the pair. The overlap must still
  // give one event, and here the box takes the trigger's place and the sphere the other's.
  const ProxyId second =
      add(with(sphere({5, 0, 0}, 0.5f), [](ProxyDef& d) {
            d.trigger = true;
            d.body = 4;
          }),
          2);
  step();
  world.set_pose(second, Pose{{0, 0, 0}});
  world.step();
  ASSERT_EQ(world.trigger_events().size(), 1u);
  EXPECT_EQ(world.trigger_events()[0].trigger, first);
  EXPECT_EQ(world.trigger_events()[0].other, second);
}

TEST_F(PhysicsTrigger, two_bodies_meet_once_and_moving_together_never_meet) {
  const ProxyId gate = add(with(box({0, 0, 0}, {0.2f, 2, 2}), [](ProxyDef& d) {
                             d.trigger = true;
                             d.body = 1;
                           }),
                           1);
  const ProxyId hero = body_sphere({-3, 0, 0}, 0.2f, 2, 2);
  EXPECT_EQ(step(), Events{});
  // Both travel 40 m along x, one metre apart: their swept volumes overlap, but at no moment
  // do they touch.
  world.set_pose(gate, Pose{{40, 0, 0}});
  // The centres are 3 m apart before and after, at 0 and -3 and then at 40 and 37, and the half
  // widths add up to only 0.3. The sweep must therefore use the motion of one relative to the
  // other.
  world.set_pose(hero, Pose{{37, 0, 0}});
  EXPECT_EQ(step(), Events{});
  // Head-on at speed: the gate moves back while the hero moves forward through it.
  world.set_pose(gate, Pose{{30, 0, 0}});
  // The gate's offset from the hero goes from 40 - 37 = 3 to 30 - 47 = -17. It changes sign, so
  // they pass through each other, though the end poses are far apart.
  world.set_pose(hero, Pose{{47, 0, 0}});
  EXPECT_EQ(step(), (Events{{1, 2}}));
}

TEST_F(PhysicsTrigger, destroying_inside_then_recreating_enters_again) {
  trigger_box({0, 0, 0}, {2, 2, 2}, 1);
  ProxyId hero = body_sphere({0, 0, 0}, 0.5f, 7, 2);
  EXPECT_EQ(step(), (Events{{1, 2}}));
  world.destroy_proxy(hero);
  EXPECT_EQ(step(), Events{});
  // The new hero likely gets the old slot, so pair memory kept by slot alone would take it for the
  // one already inside and report nothing.
  hero = body_sphere({0, 0, 0}, 0.5f, 7, 3);  // same slot, new proxy
  EXPECT_EQ(step(), (Events{{1, 3}}));
}

// A world with no body (or none left) takes a shortcut through its step; entering it again
// must find the pair memory as a full step would have left it.
TEST_F(PhysicsTrigger, idle_steps_leave_the_same_events_as_busy_ones) {
  // Steps on an empty world come first, so that the shortcut has already run when the static
  // proxies arrive.
  EXPECT_EQ(step(), Events{});
  EXPECT_EQ(step(), Events{});
  const ProxyId ring = trigger_box({0, 0, 0}, {2, 2, 2}, 1);
  add(box({20, 0, 0}, {2, 2, 2}), 9);  // a static solid: never pairs without a body
  EXPECT_EQ(step(), Events{});
  EXPECT_EQ(step(), Events{});
  ProxyId hero = body_sphere({0, 0, 0}, 0.5f, 7, 2);
  EXPECT_EQ(step(), (Events{{1, 2}}));
  EXPECT_EQ(step(), Events{});  // stays inside: no second entry
  world.destroy_proxy(hero);
  EXPECT_EQ(step(), Events{});
  EXPECT_EQ(step(), Events{});
  hero = body_sphere({0, 0, 0}, 0.5f, 7, 3);
  EXPECT_EQ(step(), (Events{{1, 3}}));
  // The hero still exists but is disabled, then it is destroyed while disabled. Neither step may
  // report anything or leave a stale pair behind.
  world.set_enabled(hero, false);
  EXPECT_EQ(step(), Events{});
  world.destroy_proxy(hero);
  EXPECT_EQ(step(), Events{});
  // A trigger that is itself a body, created inside the static solid, then a plain body that
  // flies into the ring from afar.
  const ProxyId probe = add(with(sphere({20, 0, 0}, 0.5f), [](ProxyDef& d) {
                              d.trigger = true;
                              d.body = 8;
                            }),
                            4);
  hero = body_sphere({-30, 0, 0}, 0.5f, 7, 5);
  // Only the probe enters here: it has a body and is a trigger inside the static solid 9. The hero
  // at -30 is far from everything.
  EXPECT_EQ(step(), (Events{{4, 9}}));
  // The path from -30 to 10 crosses the ring, whose faces are at -1 and 1, and ends 9 m past it,
  // so only a swept test can see the entry.
  world.set_pose(hero, Pose{{10, 0, 0}});  // straight through the ring in one step
  EXPECT_EQ(step(), (Events{{1, 5}}));
  world.destroy_proxy(probe);
  world.destroy_proxy(hero);
  world.destroy_proxy(ring);
  EXPECT_EQ(step(), Events{});
  EXPECT_EQ(world.proxy_count(), 1u);
}

TEST_F(PhysicsTrigger, events_are_cleared_each_step) {
  trigger_box({0, 0, 0}, {2, 2, 2}, 1);
  body_sphere({0, 0, 0}, 0.5f, 7, 2);
  world.step();
  EXPECT_EQ(world.trigger_events().size(), 1u);
  world.step();
  EXPECT_TRUE(world.trigger_events().empty());
}

TEST_F(PhysicsTrigger, a_course_of_rings_in_one_fast_step) {
  // Ten thin rings 5 m apart, crossed in one 60 m step: ten entries, each once.
  for (int i = 0; i < 10; ++i) trigger_box({5.f * float(i), 0, 0}, {0.1f, 3, 3}, uint64_t(10 + i));
  // The capsule stands 0.9 above and below its centre and so passes within the rings, which reach
  // 1.5. At x = -5 it touches none, and at 55 it is past the last one at 45.
  const ProxyId hero = add(with(capsule({-5, 0, 0}, 0.3f, 1.8f), [](ProxyDef& d) { d.body = 1; }), 1);
  step();
  world.set_pose(hero, Pose{{55, 0, 0}});
  const Events got = step();
  EXPECT_EQ(got.size(), 10u);
  // The count alone could reach ten with one ring reported twice and another missed, so the rings
  // are counted by their own user values too.
  std::set<uint64_t> rings;
  for (const auto& e : got) rings.insert(e.first);
  EXPECT_EQ(rings.size(), 10u);
}

// ---------------------------------------------------------------------------------------------
// The broad phase on its own: random inserts, removes, moves, category changes and rebuilds,
// checked against brute force over the stored leaf boxes.

TEST(PhysicsTree, queries_and_walks_match_brute_force_through_churn) {
  // A fixed seed makes every run do the same operations, so a failing round can be repeated.
  Rng rng(424242);
  detail::AabbTree tree;
  // The test's own record of what the tree should hold. The tight box is the one handed in; the
  // box the tree stores may be larger, but it must always contain this one.
  struct Leaf {
    int32_t id;
    detail::Aabb tight;
    uint32_t category;
  };
  std::vector<Leaf> leaves;
  // Centres are spread four times wider across x and z than in y. Half extents start at 0, so very
  // thin boxes occur.
  auto random_box = [&](float spread) {
    const glm::vec3 c(rng.uniform(-spread, spread), rng.uniform(-spread / 4, spread / 4), rng.uniform(-spread, spread));
    const glm::vec3 h(rng.uniform(0.f, 5.f), rng.uniform(0.f, 5.f), rng.uniform(0.f, 5.f));
    return detail::Aabb{c - h, c + h};
  };
  // Payloads are never reused, so each one names a single leaf for the whole test, even after
  // others are removed.
  uint32_t next_payload = 0;
  for (int round = 0; round < 30; ++round) {
    for (int i = 0; i < 60; ++i) {
      // Inserts take two chances in five and removes one, so the tree grows by about 60 / 5 = 12
      // leaves a round. An empty list forces an insert, as the other operations need a leaf to
      // pick.
      const int op = leaves.empty() ? 0 : rng.below(5);
      if (op <= 1) {
        const detail::Aabb b = random_box(200);
        const uint32_t cat = 1u << rng.below(4);
        leaves.push_back({tree.insert(b, next_payload++, cat), b, cat});
      } else if (op == 2) {
        const size_t k = size_t(rng.below(int(leaves.size())));
        tree.remove(leaves[k].id);
        // The last entry fills the hole, as the order of this list does not matter and the ids
        // stay those the tree gave out.
        leaves[k] = leaves.back();
        leaves.pop_back();
      } else if (op == 3) {
        Leaf& l = leaves[size_t(rng.below(int(leaves.size())))];
        // Within the margin, out of it but near (refitted in place), or far (put back elsewhere).
        const int reach = rng.below(3);
        const glm::vec3 shift = reach == 0   ? glm::vec3(rng.uniform(-0.05f, 0.05f))
                                : reach == 1 ? rng.direction() * 2.f
                                             : rng.direction() * 80.f;
        l.tight = {l.tight.lo + shift, l.tight.hi + shift};
        tree.move(l.id, l.tight, 0.1f, shift);
      } else {
        Leaf& l = leaves[size_t(rng.below(int(leaves.size())))];
        l.category = 1u << rng.below(4);
        tree.set_category(l.id, l.category);
      }
    }
    if (round % 7 == 6) tree.rebuild();
    // Two rounds in three walk the wide copy; the third walks a tree changed since the copy was
    // made, which must no longer be read.
    if (round % 3 != 2) tree.build_wide();
    ASSERT_EQ(tree.leaf_count(), int32_t(leaves.size()));
    for (const Leaf& l : leaves) {
      ASSERT_TRUE(detail::contains(tree.box(l.id), l.tight)) << "round " << round;
      // Every ancestor's box holds the leaf's: a query at either far corner of it finds it.
      for (const glm::vec3 corner : {tree.box(l.id).lo, tree.box(l.id).hi}) {
        bool found = false;
        // The query box has no volume, just the corner point, so a single ancestor whose box was
        // left too small would hide the leaf.
        tree.query({corner, corner}, [&](uint32_t payload) { found |= payload == tree.payload(l.id); });
        ASSERT_TRUE(found) << "round " << round;
      }
    }

    // The vector walk must agree with the plain one bit for bit, on every inner node.
    for (int r = 0; r < 20; ++r) {
      // One ray in four starts exactly on a corner of a stored box, where the differences to three
      // of its planes are zero. Together with the rays whose y is zero, this covers the cases
      // where two versions of the arithmetic most easily part.
      const glm::vec3 o = rng.below(4) == 0 ? tree.box(leaves[0].id).lo : glm::vec3(rng.uniform(-250, 250), 0, 0);
      glm::vec3 d = rng.direction() * rng.uniform(0.1f, 10.f);
      if (r % 5 == 0) d.y = 0;  // parallel to a pair of slab planes
      const detail::TreeRay ray = detail::make_tree_ray(o, d);
      const float max_t = rng.below(2) ? INFINITY : rng.uniform(0, 100);
      for (int32_t n = 0; n < tree.node_capacity(); ++n) {
        if (!tree.is_inner(n)) continue;
        float fast[2], plain[2];
        tree.ray_enter_children(n, ray, max_t, fast);
        tree.ray_enter_children_plain(n, ray, max_t, plain);
        // The bits are compared because == would accept 0 and -0 as equal and would reject two
        // NaNs that match.
        ASSERT_EQ(lw::bit_cast<uint32_t>(fast[0]), lw::bit_cast<uint32_t>(plain[0]));
        ASSERT_EQ(lw::bit_cast<uint32_t>(fast[1]), lw::bit_cast<uint32_t>(plain[1]));
        // Below a leaf child the lanes hold no boxes, but both versions read the same numbers.
        float fast4[4], plain4[4];
        tree.ray_enter_grandchildren(n, ray, max_t, fast4);
        tree.ray_enter_grandchildren_plain(n, ray, max_t, plain4);
        for (int k = 0; k < 4; ++k) ASSERT_EQ(lw::bit_cast<uint32_t>(fast4[k]), lw::bit_cast<uint32_t>(plain4[k]));
      }
    }

    for (int q = 0; q < 30; ++q) {
      const detail::Aabb box = random_box(220);
      // Multisets rather than sets, so that a leaf reported twice counts as an error.
      std::multiset<uint32_t> got, want;
      tree.query(box, [&](uint32_t payload) { got.insert(payload); });
      for (const Leaf& l : leaves) {
        // The expected hits use the stored box, not the tight one, because the walk decides by
        // stored boxes and may rightly report a leaf whose tight box lies just outside the query.
        if (detail::overlaps(tree.box(l.id), box)) want.insert(tree.payload(l.id));
      }
      ASSERT_EQ(got, want) << "round " << round;

      // Without hits the walk must reach every leaf of the mask that the ray enters.
      const glm::vec3 o(rng.uniform(-250, 250), rng.uniform(-60, 60), rng.uniform(-250, 250));
      const detail::TreeRay ray = detail::make_tree_ray(o, rng.direction());
      // Four category bits are in use, so masks run from 0 to 15. Mask 0 must reach no leaf at
      // all.
      const uint32_t mask = uint32_t(rng.below(16));
      std::multiset<uint32_t> walked, entered;
      float max_t = INFINITY;
      // The callback may shorten the ray through its second argument. This one leaves it at
      // infinity, so nothing is cut off and the set of leaves reached does not depend on the order
      // of the walk.
      tree.raycast(ray, mask, max_t, [&](uint32_t payload, float&) { walked.insert(payload); });
      for (const Leaf& l : leaves) {
        // ray_enter returns INFINITY for a box the ray misses.
        if ((l.category & mask) && detail::ray_enter(ray, tree.box(l.id), INFINITY) != INFINITY) {
          entered.insert(tree.payload(l.id));
        }
      }
      ASSERT_EQ(walked, entered) << "round " << round;
    }
  }
  // Balanced enough that no walk would ever spill its stack.
  EXPECT_LT(tree.height(), 40);

  // Each kind of change on its own must drop the wide copy: rays through the changed leaf's
  // old and new places then walk what brute force sees.
  for (int change = 0; change < 4; ++change) {
    SCOPED_TRACE(change);
    // The copy is made afresh for every kind of change, so that each one alone has to drop it and
    // cannot lean on an earlier change.
    tree.build_wide();
    // For the removal the last leaf is picked, so that pop_back is enough to keep the list in line
    // with the tree.
    const size_t k = change == 3 ? leaves.size() - 1 : size_t(rng.below(int(leaves.size())));
    std::vector<detail::Aabb> probes = {leaves[k].tight};
    uint32_t mask = ~0u;
    if (change == 0) {
      Leaf& l = leaves[k];
      const glm::vec3 shift = rng.direction() * 80.f;
      l.tight = {l.tight.lo + shift, l.tight.hi + shift};
      tree.move(l.id, l.tight, 0.1f);
      probes.push_back(l.tight);
    } else if (change == 1) {
      Leaf& l = leaves[k];
      // The category flips across the mask set below, so the leaf must appear in or vanish from
      // the walk although its box stays the same.
      l.category = l.category == 1u ? 2u : 1u;
      tree.set_category(l.id, l.category);
      mask = 1u;
    } else if (change == 2) {
      const detail::Aabb b = random_box(200);
      leaves.push_back({tree.insert(b, next_payload++, 1u), b, 1u});
      probes.push_back(b);
    } else {
      tree.remove(leaves[k].id);
      leaves.pop_back();
    }
    for (const detail::Aabb& p : probes) {
      const glm::vec3 at = 0.5f * (p.lo + p.hi);
      for (const glm::vec3 d : {glm::vec3(1, 0, 0), glm::vec3(0, -1, 0), glm::vec3(0, 0, 1)}) {
        // The ray starts 300 m before the middle of the probed box and passes through it, so it
        // meets the leaf's place along all three axes.
        const detail::TreeRay ray = detail::make_tree_ray(at - 300.f * d, d);
        std::multiset<uint32_t> walked, entered;
        float max_t = INFINITY;
        tree.raycast(ray, mask, max_t, [&](uint32_t payload, float&) { walked.insert(payload); });
        for (const Leaf& other : leaves) {
          if ((other.category & mask) && detail::ray_enter(ray, tree.box(other.id), INFINITY) != INFINITY) {
            entered.insert(tree.payload(other.id));
          }
        }
        ASSERT_EQ(walked, entered);
      }
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Randomized rays against the reference.

struct RandomWorld {
  World world;
  std::vector<ProxyId> ids;
  std::vector<ProxyDef> defs;  // index matches ids; destroyed ones are disabled here
  std::vector<testing::RefShape> ref;

  // The reference holds plain copies made from defs, in the same order as ids. It goes stale with
  // any change to a proxy, so this must run after the changes and before the next
  // expect_agreement.
  void rebuild_reference() {
    ref.clear();
    for (const ProxyDef& d : defs) ref.push_back(testing::ref_shape(d));
  }
};

// Fields for all three kinds are filled in whatever the kind. Heights start at 0, so capsules
// shorter than their diameter occur, which must act as spheres.
ProxyDef random_def(Rng& rng) {
  ProxyDef d;
  d.shape.kind = ShapeKind(rng.below(3));
  d.shape.center = {rng.uniform(-1, 1), rng.uniform(-1, 1), rng.uniform(-1, 1)};
  d.shape.size = {rng.uniform(0.1f, 6), rng.uniform(0.1f, 6), rng.uniform(0.1f, 6)};
  d.shape.radius = rng.uniform(0.1f, 3);
  d.shape.height = rng.uniform(0.f, 8);
  d.shape.axis = rng.below(3);
  d.pose.position = testing::random_point(rng);
  d.pose.rotation = rng.rotation();
  // Each axis is mirrored one time in four. The size of the factor is at least 0.3, so no shape is
  // flattened to nothing.
  const auto scale = [&] { return rng.uniform(0.3f, 2.5f) * (rng.below(4) == 0 ? -1.f : 1.f); };
  d.pose.scale = rng.below(3) == 0 ? glm::vec3(1) : glm::vec3(scale(), scale(), scale());
  d.layer = uint32_t(rng.below(6));
  d.trigger = rng.below(5) == 0;
  d.body = rng.below(4) == 0 ? uint32_t(1 + rng.below(20)) : 0;
  d.enabled = rng.below(10) != 0;
  return d;
}

// Casts the same rays in the world and in the double-precision reference, which must agree on hit
// or miss, on the proxy and nearly on the distance. A fatal assertion leaves only this function;
// the test that called it goes on.
void expect_agreement(const RandomWorld& rw, Rng& rng, int rays, const char* stage) {
  int hits = 0;
  for (int i = 0; i < rays; ++i) {
    glm::vec3 o = testing::random_point(rng);
    glm::vec3 dir = rng.direction() * rng.uniform(0.01f, 100.f);
    // Two rays in three are aimed, since random ones in so large a volume mostly miss. One aimed
    // ray in six is turned round, so that shapes behind the origin are covered too.
    if (i % 3 != 0) {
      // Aim at a proxy, often from the far side of the volume: rays up to about 2 km.
      const D3 c = rw.ref[size_t(rng.below(int(rw.ref.size())))].center;
      const glm::vec3 target(float(c.x), float(c.y), float(c.z));
      o = glm::vec3(rng.below(2) ? -700.f : 700.f, rng.uniform(0, 200), rng.uniform(-700, 700));
      dir = (target + glm::vec3(rng.uniform(-0.3f, 0.3f), rng.uniform(-0.3f, 0.3f), rng.uniform(-0.3f, 0.3f)) - o) *
            (rng.below(6) == 0 ? -1.f : 1.f);
    }
    const uint32_t mask = rng.below(3) == 0 ? uint32_t(rng.next()) : kDefaultRayMask;
    const bool triggers = rng.below(2) == 0;
    const auto want = testing::ref_raycast(rw.ref, o, dir, mask, triggers);
    const auto got = rw.world.raycast(o, dir, mask, triggers);
    ASSERT_EQ(got.has_value(), want.has_value()) << stage << " ray " << i;
    if (!want) continue;
    ++hits;
    ASSERT_EQ(got->proxy, rw.ids[want->index]) << stage << " ray " << i << " want t " << want->t << " got t "
                                               << got->distance;
    // The tolerance allows for float rounding on long rays: near 2000 neighbouring floats are
    // about 1.2e-4 apart.
    ASSERT_NEAR(got->distance, want->t, 1e-3) << stage << " ray " << i;
  }
  // Two worlds that both miss agree trivially, so more than a fifth of the rays must hit.
  EXPECT_GT(hits, rays / 5) << stage << ": too few hits to say much";
}

TEST(PhysicsRandom, rays_agree_with_double_reference) {
  Rng rng(20240611);
  RandomWorld rw;
  for (int i = 0; i < 1500; ++i) {
    rw.defs.push_back(random_def(rng));
    rw.ids.push_back(rw.world.create_proxy(rw.defs.back()));
  }
  rw.rebuild_reference();
  expect_agreement(rw, rng, 1500, "incremental tree");
  rw.world.step();
  expect_agreement(rw, rng, 1500, "rebuilt tree");

  // Churn: moves near and far, teleports, enable flips, layer changes, destroy and recreate.
  for (int round = 0; round < 3; ++round) {
    for (size_t i = 0; i < rw.defs.size(); ++i) {
      ProxyDef& d = rw.defs[i];
      // Numbers 5 to 7 fall through to the default, so about three proxies in eight are left alone
      // each round, beside those that change.
      switch (rng.below(8)) {
        case 0:
          d.pose.position += glm::vec3(rng.uniform(-0.05f, 0.05f), rng.uniform(-0.05f, 0.05f), 0);
          rw.world.set_pose(rw.ids[i], d.pose);
          break;
        case 1:
          d.pose.position = testing::random_point(rng);
          d.pose.rotation = rng.rotation();
          rw.world.teleport(rw.ids[i], d.pose);
          break;
        case 2:
          d.enabled = !d.enabled;
          rw.world.set_enabled(rw.ids[i], d.enabled);
          break;
        case 3:
          d.layer = uint32_t(rng.below(6));
          rw.world.set_layer(rw.ids[i], d.layer);
          break;
        case 4:
          rw.world.destroy_proxy(rw.ids[i]);
          d = random_def(rng);
          // The new id goes to the same index as its definition, which keeps ids, defs and the
          // reference in step.
          rw.ids[i] = rw.world.create_proxy(d);
          break;
        default:
          break;
      }
    }
    rw.rebuild_reference();
    // The first check runs before the step, because every change must be visible to rays at once.
    // The second shows that the step's own work does not alter the answers.
    expect_agreement(rw, rng, 700, "after churn");
    rw.world.step();
    expect_agreement(rw, rng, 700, "after churn and step");
  }

  // A world left alone gives every tree its wide copy; then the bodies move, as in play, and
  // rays walk the still colliders' copy beside the bodies' changed trees.
  for (int i = 0; i < 40; ++i) rw.world.step();
  expect_agreement(rw, rng, 700, "standing still");
  for (int round = 0; round < 2; ++round) {
    for (size_t i = 0; i < rw.defs.size(); ++i) {
      ProxyDef& d = rw.defs[i];
      if (d.body == 0) continue;
      d.pose.position += glm::vec3(rng.uniform(-3, 3), rng.uniform(-3, 3), rng.uniform(-3, 3));
      // The rotation is normalised again after each turn, so that rounding does not build up over
      // the rounds.
      d.pose.rotation = glm::normalize(d.pose.rotation * about({1, 2, 3}, rng.uniform(-20, 20)));
      rw.world.set_pose(rw.ids[i], d.pose);
    }
    rw.rebuild_reference();
    expect_agreement(rw, rng, 700, "bodies moved");
    rw.world.step();
    expect_agreement(rw, rng, 700, "bodies moved and stepped");
  }
}

// The tree as inserted, the rebuilt tree and its wide copy are three walks over different
// boxes; the answer must not depend on which one a ray takes, bit for bit, at the extremes the
// float boxes are least exact at: shapes far out, a kilometre plate beside millimetre shapes,
// rays that graze a shape's edge or start inside one, lengths far from 1.
TEST(PhysicsRandom, every_walk_gives_the_same_answer_at_the_extremes) {
  Rng rng(9090);
  World world;
  std::vector<ProxyDef> defs;
  defs.push_back(box({0, -0.5f, 0}, {2000, 1, 2000}));  // ground
  for (int i = 0; i < 120; ++i) {
    const int kind = i % 4;
    // At 1e5 neighbouring floats are about 0.008 apart, so the millimetre shapes there are smaller
    // than the spacing of their own coordinates. As 3 and 4 share no factor, every kind occurs
    // both near the origin and far out.
    const glm::vec3 base = i % 3 == 0 ? glm::vec3(1e5f, 50, -1e5f) : glm::vec3(0);
    const glm::vec3 at = base + glm::vec3(rng.uniform(-40, 40), rng.uniform(0, 20), rng.uniform(-40, 40));
    if (kind == 0) defs.push_back(sphere(at, 1e-3f));
    if (kind == 1) defs.push_back(box(at, glm::vec3(rng.uniform(1e-3f, 5), rng.uniform(1e-3f, 5), 1e-3f), rng.rotation()));
    if (kind == 2) defs.push_back(capsule(at, rng.uniform(0.01f, 1), rng.uniform(0, 6), rng.below(3), rng.rotation()));
    if (kind == 3) defs.push_back(sphere(at, rng.uniform(0.5f, 8)));
  }
  const ProxyId ground = world.create_proxy(defs[0]);
  for (size_t i = 1; i < defs.size(); ++i) world.create_proxy(defs[i]);
  struct Ray {
    glm::vec3 origin, dir;
  };
  std::vector<Ray> rays;
  for (int i = 0; i < 1500; ++i) {
    // The index starts at 1 because proxy 0 is the ground.
    const ProxyDef& d = defs[size_t(1 + rng.below(int(defs.size()) - 1))];
    const glm::vec3 c = d.pose.position;
    // Aimed at the centre, at a point just off the shape's bounding radius (a graze), or from
    // inside the shape outwards.
    const float reach = d.shape.kind == ShapeKind::box ? 0.5f * glm::length(d.shape.size)
                                                        : d.shape.radius + 0.5f * d.shape.height;
    const glm::vec3 from = c + rng.direction() * rng.uniform(5, 3000);
    const int how = rng.below(3);
    glm::vec3 to = c;
    if (how == 1) to = c + rng.direction() * reach * rng.uniform(0.98f, 1.02f);
    Ray r{from, to - from};
    if (how == 2) r = {c, rng.direction()};
    // A quarter of the directions are shrunk by 1e-12, another quarter (a third of the rest) are
    // stretched by 1e12, and half keep their length. The answer should not depend on it.
    const float scale = rng.below(4) == 0 ? 1e-12f : (rng.below(3) == 0 ? 1e12f : 1.f);
    r.dir *= scale;
    rays.push_back(r);
  }
  // These two, a zero direction and a NaN one, go in last so that the end of the test can find
  // them by index and check that they hit nothing.
  rays.push_back({{0, 10, 0}, {0, 0, 0}});
  rays.push_back({{0, 10, 0}, {std::nanf(""), -1, 0}});

  auto cast_all = [&] {
    std::vector<std::optional<RayHit>> out;
    for (const Ray& r : rays) out.push_back(world.raycast(r.origin, r.dir, ~0u, true));
    return out;
  };
  // The first cast runs before any step, so it walks the tree as the inserts left it.
  const auto inserted = cast_all();
  world.step();  // rebuilds the tree and makes its wide copy
  const auto rebuilt = cast_all();
  // Any change drops the copy: until the next step rays walk the rebuilt tree itself.
  world.set_layer(ground, world.def(ground).layer);
  const auto again = cast_all();
  int hits = 0;
  for (size_t i = 0; i < rays.size(); ++i) {
    SCOPED_TRACE(i);
    ASSERT_EQ(inserted[i].has_value(), rebuilt[i].has_value());
    ASSERT_EQ(rebuilt[i].has_value(), again[i].has_value());
    if (!inserted[i]) continue;
    ++hits;
    for (const auto* other : {&rebuilt[i], &again[i]}) {
      EXPECT_EQ((*other)->proxy, inserted[i]->proxy);
      // The distance is compared by its bits and the rest exactly, with no tolerance. The three
      // walks may visit different boxes, but the final shape test must get the same input each
      // time.
      EXPECT_EQ(lw::bit_cast<uint32_t>((*other)->distance), lw::bit_cast<uint32_t>(inserted[i]->distance));
      EXPECT_EQ((*other)->normal, inserted[i]->normal);
      EXPECT_EQ((*other)->point, inserted[i]->point);
    }
  }
  EXPECT_GT(hits, 500);
  EXPECT_FALSE(inserted[rays.size() - 1]);
  EXPECT_FALSE(inserted[rays.size() - 2]);
}

TEST(PhysicsRandom, benchmark_rays_agree_with_double_reference) {
  for (const int n : testing::kSceneSizes) {
    SCOPED_TRACE(n);
    const auto shapes = testing::make_scene(n, testing::scene_seed(n));
    World world;
    std::vector<testing::RefShape> ref;
    std::vector<ProxyId> ids;
    for (size_t i = 0; i < shapes.size(); ++i) {
      // The proxy's place in the scene is its user value. The ids and reference shapes are stored
      // in that order too, so the index found by the reference gives the id to expect.
      const ProxyDef d = testing::to_def(shapes[i], i);
      ids.push_back(world.create_proxy(d));
      ref.push_back(testing::ref_shape(d));
    }
    world.step();
    int hits = 0;
    for (const auto& rays : {testing::random_rays(shapes, testing::kRaysPerKind, testing::random_ray_seed(n)),
                             testing::aimed_rays(shapes, testing::kRaysPerKind, testing::aimed_ray_seed(n))}) {
      for (size_t i = 0; i < rays.size(); ++i) {
        const auto want = testing::ref_raycast(ref, rays[i].origin, rays[i].dir, kDefaultRayMask, true);
        // The short form uses the default mask and the world's own trigger setting. The reference
        // has to be told both, so changing either default means changing the call above as well.
        const auto got = world.raycast(rays[i].origin, rays[i].dir);
        ASSERT_EQ(got.has_value(), want.has_value()) << "ray " << i;
        if (!want) continue;
        ++hits;
        ASSERT_EQ(got->proxy, ids[want->index]) << "ray " << i;
        ASSERT_NEAR(got->distance, want->t, 1e-3) << "ray " << i;
      }
    }
    EXPECT_GE(hits, testing::kRaysPerKind);  // every aimed ray hits
  }
}

// ---------------------------------------------------------------------------------------------
// The exact shape tests against slow references (minimisation of convex distance functions).

namespace ref {

using testing::at;
using testing::RefShape;

// Finds the point of the box nearest to p by clamping p's coordinate along each box axis. With
// half extent 1, a coordinate of 3 becomes 1 and one of 0.4 stays, so a point inside comes back as
// itself and its distance is 0.
D3 clamp_to_box(const RefShape& b, D3 p) {
  const D3 rel = p - b.center;
  D3 q = b.center;
  for (int i = 0; i < 3; ++i) {
    const double c = std::clamp(dot(rel, b.axes[size_t(i)]), -at(b.half, i), at(b.half, i));
    q = q + c * b.axes[size_t(i)];
  }
  return q;
}

// Minimum of a convex function on [a, b] by golden-section search.
template <class F>
double minimise(F&& f, double a, double b) {
  // Each turn keeps about 0.618 of the interval, so 90 turns shrink it by a factor near 1e-19,
  // beyond the precision of a double. This works only for a convex function, where the side with
  // the higher value can be dropped.
  const double g = (std::sqrt(5.0) - 1) / 2;
  for (int i = 0; i < 90; ++i) {
    const double c = b - g * (b - a), e = a + g * (b - a);
    if (f(c) < f(e)) {
      b = e;
    } else {
      a = c;
    }
  }
  return f(0.5 * (a + b));
}

// The core of a shape as a parametrised convex set: a point, a segment or a box.
double core_distance(const RefShape& s, D3 p) {
  switch (s.kind) {
    // Only the core is measured. The callers subtract the radii of both shapes, which turns the
    // distance between cores into the gap between surfaces.
    case ShapeKind::sphere:
      return std::sqrt(dot(p - s.center, p - s.center));
    case ShapeKind::capsule:
      return testing::segment_distance(s, p);
    case ShapeKind::box: {
      const D3 q = clamp_to_box(s, p);
      return std::sqrt(dot(p - q, p - q));
    }
  }
  return 0;
}

// Distance between the cores: for a box against a box, SAT gap; else minimise over the point or
// segment side. Returns a signed gap for box pairs (negative: overlap depth along best axis).
double core_gap(const RefShape& a, const RefShape& b) {
  if (a.kind == ShapeKind::box && b.kind == ShapeKind::box) {
    // Half the length of the box's shadow on the direction n, which must be a unit vector for the
    // result to be a length.
    auto radius_along = [](const RefShape& s, D3 n) {
      double r = 0;
      for (int i = 0; i < 3; ++i) r += at(s.half, i) * std::abs(dot(n, s.axes[size_t(i)]));
      return r;
    };
    // Fifteen candidate axes: three face normals from each box and the nine cross products of
    // their edges. Two boxes are apart exactly when some axis among these separates them.
    std::vector<D3> axes;
    for (int i = 0; i < 3; ++i) {
      axes.push_back(a.axes[size_t(i)]);
      axes.push_back(b.axes[size_t(i)]);
      for (int j = 0; j < 3; ++j) {
        const D3 u = a.axes[size_t(i)], v = b.axes[size_t(j)];
        axes.push_back({u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x});
      }
    }
    double gap = -INFINITY;
    for (D3 n : axes) {
      const double len = std::sqrt(dot(n, n));
      // Parallel edges have a cross product near zero, and dividing by its length would give a
      // meaningless direction. The face normals already cover that case.
      if (len < 1e-6) continue;
      n = (1 / len) * n;
      // The largest value over the axes decides. Two boxes with half extent 1 and centres 3 apart
      // along x give 3 - 1 - 1 = 1, which is apart. Where corners face each other the true
      // distance can be larger, but the sign is right, and the tests use only that.
      gap = std::max(gap, std::abs(dot(b.center - a.center, n)) - radius_along(a, n) - radius_along(b, n));
    }
    return gap;
  }
  // If one shape is a box it becomes the side that is measured to, so the other is a point or a
  // segment. With no box in the pair, b takes that place.
  const RefShape& box_or_other = a.kind == ShapeKind::box ? a : b;
  const RefShape& small = a.kind == ShapeKind::box ? b : a;
  if (small.kind == ShapeKind::sphere) return core_distance(box_or_other, small.center);
  const D3 u = small.axes[size_t(small.axis)];
  // The distance to a convex set is itself convex along a straight line, which is what the
  // golden-section search needs. A capsule with no segment has both ends at 0 and simply gives the
  // distance from its centre.
  return minimise([&](double z) { return core_distance(box_or_other, small.center + z * u); }, -small.half_segment,
                  small.half_segment);
}

}  // namespace ref

// Places random shapes within 7 of the origin on each axis, with no offset of their own, so that
// both overlapping and separate pairs turn up often.
ProxyDef random_small_def(Rng& rng) {
  ProxyDef d = random_def(rng);
  d.pose.position = {rng.uniform(-7, 7), rng.uniform(-7, 7), rng.uniform(-7, 7)};
  d.shape.center = glm::vec3(0);
  return d;
}

TEST(PhysicsNarrowPhase, overlap_agrees_with_slow_reference) {
  Rng rng(77);
  int overlapping = 0, separate = 0;
  for (int i = 0; i < 4000; ++i) {
    const ProxyDef a = random_small_def(rng), b = random_small_def(rng);
    const testing::RefShape ra = testing::ref_shape(a), rb = testing::ref_shape(b);
    const double gap = ref::core_gap(ra, rb) - ra.radius - rb.radius;
    // Near contact a float test and a double one may rightly differ, so such pairs are left out
    // instead of being given a tolerance.
    if (std::abs(gap) < 1e-4) continue;  // too close to touching to call
    const bool got = detail::overlap(detail::make_world_shape(a.shape, a.pose), detail::make_world_shape(b.shape, b.pose));
    EXPECT_EQ(got, gap < 0) << "case " << i << " kinds " << int(a.shape.kind) << "," << int(b.shape.kind) << " gap "
                            << gap;
    (gap < 0 ? overlapping : separate)++;
  }
  // Both outcomes must be common, or a test that gave one constant answer could pass almost
  // unnoticed.
  EXPECT_GT(overlapping, 500);
  EXPECT_GT(separate, 500);
}

TEST(PhysicsNarrowPhase, swept_sphere_agrees_with_capsule_reference) {
  // A sphere moving a0 -> a1 against a still shape sweeps a capsule; against a sphere moving
  // b0 -> b1 the motion relative to it does.
  Rng rng(91);
  int hits = 0, misses = 0;
  for (int i = 0; i < 3000; ++i) {
    const ProxyDef other = random_small_def(rng);
    // Only a sphere may move as the other shape, and only in every third case. Two moving spheres
    // reduce to one sweep against a still one, which the capsule reference can describe.
    const bool other_moves = i % 3 == 0 && other.shape.kind == ShapeKind::sphere;
    const float r = rng.uniform(0.05f, 1.f);
    const glm::vec3 a0(rng.uniform(-12, 12), rng.uniform(-12, 12), rng.uniform(-12, 12));
    const glm::vec3 a1(rng.uniform(-12, 12), rng.uniform(-12, 12), rng.uniform(-12, 12));
    const glm::vec3 shift = other_moves ? glm::vec3(rng.uniform(-10, 10), rng.uniform(-10, 10), 0) : glm::vec3(0);
    ProxyDef other1 = other;
    other1.pose.position += shift;

    // Reference: the capsule from a0 to a1 - shift against the other at its start.
    const glm::vec3 rel_end = a1 - shift;
    const D3 start = testing::to_d3(a0), end = testing::to_d3(rel_end);
    const double len = std::sqrt(dot(end - start, end - start));
    testing::RefShape rc;
    rc.kind = ShapeKind::capsule;
    rc.center = 0.5 * (start + end);
    // Only the axis named here needs filling in: core_gap reads no other axis of a capsule, and
    // the capsule is always the side it searches along.
    rc.axis = 1;
    // With no motion there is no direction to divide out, so any unit axis will do for a segment
    // of length 0.
    rc.axes[1] = len > 0 ? (1 / len) * (end - start) : D3{0, 1, 0};
    rc.half_segment = 0.5 * len;
    rc.radius = r;
    const testing::RefShape ro = testing::ref_shape(other);
    const double gap = ref::core_gap(rc, ro) - rc.radius - ro.radius;
    if (std::abs(gap) < 1e-3) continue;

    const auto s0 = detail::make_world_shape(sphere(a0, r).shape, Pose{a0});
    const auto s1 = detail::make_world_shape(sphere(a1, r).shape, Pose{a1});
    const auto o0 = detail::make_world_shape(other.shape, other.pose);
    const auto o1 = detail::make_world_shape(other1.shape, other1.pose);
    EXPECT_EQ(detail::swept_overlap(s0, s1, o0, o1), gap < 0) << "case " << i << " gap " << gap;
    // The order of the two shapes must not matter, so the same case is run with them exchanged.
    EXPECT_EQ(detail::swept_overlap(o0, o1, s0, s1), gap < 0) << "reversed, case " << i << " gap " << gap;
    (gap < 0 ? hits : misses)++;
  }
  EXPECT_GT(hits, 200);
  EXPECT_GT(misses, 200);
}

// The step's bookkeeping against brute force over all pairs, with the exact tests as the oracle:
// catches broad-phase misses, double reports and lost pair state.
TEST(PhysicsRandom, trigger_entries_agree_with_brute_force) {
  Rng rng(5150);
  World world;
  // Each item keeps its shape at the start and the end of the current step, which is what the
  // swept test needs to repeat the world's decision.
  struct Item {
    ProxyId id;
    ProxyDef def;
    detail::WorldShape prev, now;
  };
  std::vector<Item> items;
  auto near_point = [&] { return glm::vec3(rng.uniform(-30, 30), rng.uniform(-5, 5), rng.uniform(-30, 30)); };
  for (int i = 0; i < 300; ++i) {
    ProxyDef d = random_small_def(rng);
    d.pose.position = near_point();
    d.enabled = true;
    // The first 40 items share 25 bodies, so bodies 1 to 15 have two colliders each. The rest are
    // static.
    d.body = i < 40 ? uint32_t(1 + i % 25) : 0;  // a few bodies with several colliders
    d.trigger = i >= 40 ? rng.below(2) == 0 : rng.below(4) == 0;
    // The user value is the item's index, so events lead straight back to the items.
    d.user = uint64_t(i);
    const auto shape = detail::make_world_shape(d.shape, d.pose);
    items.push_back({world.create_proxy(d), d, shape, shape});
  }
  // The box around both end poses. It is used only to skip pairs that are clearly apart.
  auto swept_bounds = [](const Item& it) {
    const detail::Bounds a = detail::bounds_of(it.prev), b = detail::bounds_of(it.now);
    return detail::Bounds{glm::min(a.lo, b.lo), glm::max(a.hi, b.hi)};
  };
  std::set<std::pair<size_t, size_t>> inside;  // pairs overlapping at the end of the last step
  int total = 0;
  for (int step = 0; step < 60; ++step) {
    for (Item& it : items) {
      // This comes before the pause below, so that an item which does not move has equal start and
      // end shapes and sweeps nothing.
      it.prev = it.now;
      // Bodies that pause for a step or more beside ones that move every step.
      if (it.def.body == 0 || (step % 10 != 0 && rng.below(4) == 0)) continue;
      // Every tenth step all bodies jump by up to 25 m on x and z, which makes crossings that only
      // a sweep can catch. The other steps are short, so pairs stay in contact and must keep
      // quiet.
      const float reach = step % 10 == 0 ? 25.f : 2.f;
      it.def.pose.position += glm::vec3(rng.uniform(-reach, reach), rng.uniform(-1, 1), rng.uniform(-reach, reach));
      it.def.pose.position = glm::clamp(it.def.pose.position, glm::vec3(-35), glm::vec3(35));
      it.def.pose.rotation = glm::normalize(it.def.pose.rotation * about({1, 2, 3}, rng.uniform(-5, 5)));
      it.now = detail::make_world_shape(it.def.shape, it.def.pose);
      world.set_pose(it.id, it.def.pose);
    }
    world.step();
    std::set<std::pair<size_t, size_t>> want_events, now_inside;
    for (size_t a = 0; a < items.size(); ++a) {
      for (size_t b = a + 1; b < items.size(); ++b) {
        const Item &x = items[a], &y = items[b];
        if (!x.def.trigger && !y.def.trigger) continue;
        // The three checks mirror the pairing rules: one side must be a trigger, one must have a
        // body, and the two must not share a body.
        if (x.def.body == 0 && y.def.body == 0) continue;
        if (x.def.body == y.def.body) continue;
        // Brute-force bounds first, only to keep the test quick: both tests below lie inside
        // the swept bounds.
        const auto bx = swept_bounds(x), by = swept_bounds(y);
        if (glm::any(glm::lessThan(bx.hi, by.lo)) || glm::any(glm::lessThan(by.hi, bx.lo))) continue;
        const bool now = detail::overlap(x.now, y.now);
        // Every pair that overlaps now is noted, including those that were inside before;
        // otherwise a lasting contact would be reported again at every second step.
        if (now) now_inside.insert({a, b});
        // An entry needs a pair that was not overlapping at the end of the last step and that now
        // either overlaps or met on the way. A pair that only passed through is not kept as
        // inside, so it may enter again next step.
        if (!inside.count({a, b}) && (now || detail::swept_overlap(x.prev, x.now, y.prev, y.now))) {
          want_events.insert({a, b});
        }
      }
    }
    std::set<std::pair<size_t, size_t>> got;
    for (const TriggerEvent& e : world.trigger_events()) {
      const size_t t = size_t(e.trigger_user), o = size_t(e.other_user);
      EXPECT_TRUE(items[t].def.trigger);
      // The indices are sorted because the expected pairs are stored with the smaller one first. A
      // failed insert means the same pair was reported twice in one step.
      EXPECT_TRUE(got.insert({std::min(t, o), std::max(t, o)}).second) << "reported twice";
    }
    EXPECT_EQ(got, want_events) << "step " << step;
    inside = now_inside;
    total += int(got.size());
  }
  EXPECT_GT(total, 100);
}

}  // namespace
}  // namespace lw::physics
