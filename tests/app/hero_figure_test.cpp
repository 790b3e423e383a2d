#include "app/render/hero_figure.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

namespace lw {
namespace {

glm::vec3 centre(const Instance& in) { return glm::vec3(in.world[3]); }

// The visor: the one emissive amber part.
const Instance* visor(const Frame3D& f) {
  for (const Instance& in : f.instances) {
    if (in.emissive > 0.3f && in.colour.r > 0.9f && in.colour.b < 0.3f) return &in;
  }
  return nullptr;
}

// The highest glove or boot (the spheres below the helmet's size).
float highest_hand(const Frame3D& f) {
  float top = -1e9f;
  for (const Instance& in : f.instances) {
    if (in.shape == Shape::sphere && glm::length(glm::vec3(in.world[0])) < 0.3f) top = std::max(top, centre(in).y);
  }
  return top;
}

TEST(HeroFigure, the_visor_faces_where_the_body_faces) {
  // The hero's own front is +z; turned a quarter left it faces +x.
  for (float yaw : {0.0f, 90.0f, -135.0f}) {
    Frame3D f;
    const glm::mat4 body = glm::rotate(glm::translate(glm::mat4(1.0f), {5, 0, -3}), glm::radians(yaw), {0, 1, 0});
    add_hero_figure(body, HeroPoseInput{}, {0.2f, 0.4f, 0.9f, 1}, f);
    const Instance* v = visor(f);
    ASSERT_NE(v, nullptr);
    const glm::vec3 front{std::sin(glm::radians(yaw)), 0, std::cos(glm::radians(yaw))};
    const glm::vec3 from_axis = centre(*v) - glm::vec3(5, centre(*v).y, -3);
    EXPECT_GT(glm::dot(from_axis, front), 0.1f) << yaw;
    EXPECT_NEAR(centre(*v).y, 1.68f, 0.05f) << "the visor sits on the head";
  }
}

TEST(HeroFigure, each_pose_places_the_limbs_its_own_way) {
  HeroPoseInput idle, fire, dance, walk_a, walk_b;
  fire.firing = true;
  dance.dancing = true;
  walk_a.walking = walk_b.walking = true;
  walk_a.time = 0.15f;  // a quarter of the stride apart
  walk_b.time = 0.5f;
  // Firing points the right hand straight ahead at shoulder height; idle it hangs down.
  EXPECT_GT(hero_right_hand(fire).z, 0.45f);
  EXPECT_NEAR(hero_right_hand(fire).y, 1.43f, 0.05f);
  EXPECT_LT(hero_right_hand(idle).y, 1.0f);
  EXPECT_LT(hero_right_hand(idle).x, 0.0f) << "the right hand is on the hero's right, -x";
  const auto figure = [](const HeroPoseInput& p) {
    Frame3D f;
    add_hero_figure(glm::mat4(1.0f), p, {0.2f, 0.4f, 0.9f, 1}, f);
    return f;
  };
  EXPECT_GT(highest_hand(figure(dance)), 1.7f) << "dancing raises the arms";
  EXPECT_LT(highest_hand(figure(idle)), 1.0f);
  // The walk cycle moves the feet.
  const Frame3D a = figure(walk_a), b = figure(walk_b);
  ASSERT_EQ(a.instances.size(), b.instances.size());
  float moved = 0.0f;
  for (std::size_t i = 0; i < a.instances.size(); ++i) moved = std::max(moved, glm::length(centre(a.instances[i]) - centre(b.instances[i])));
  EXPECT_GT(moved, 0.2f);
  // Every pose gives finite, non-degenerate parts.
  for (const HeroPoseInput& p : {idle, fire, dance, walk_a, HeroPoseInput{false, true, true, false, 3.0f, 0.0f}}) {
    for (const Instance& in : figure(p).instances) {
      for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 4; ++r) ASSERT_TRUE(std::isfinite(in.world[c][r]));
      }
      EXPECT_GT(std::abs(glm::determinant(glm::mat3(in.world))), 1e-6f) << "a part is squashed flat or mirrored";
      EXPECT_GT(glm::determinant(glm::mat3(in.world)), 0.0f) << "a mirrored part renders inside out";
    }
  }
}

// The ghost is the hero's figure, see-through: every part in the translucent list, with the
// alpha asked for, casting no shadow, and nothing left among the opaque instances.
TEST(HeroFigure, the_ghost_is_the_same_figure_see_through_and_shadowless) {
  const glm::mat4 body = glm::translate(glm::mat4(1.0f), {3.0f, 0.0f, 4.0f});
  Frame3D hero, ghost;
  add_hero_figure(body, HeroPoseInput{}, {0.2f, 0.4f, 0.9f, 1}, hero);
  ghost.instances.resize(2);  // what the frame already held stays, and stays opaque
  add_ghost_figure(body, HeroPoseInput{}, 0.4f, ghost);
  EXPECT_EQ(ghost.instances.size(), 2u);
  ASSERT_EQ(ghost.translucent.size(), hero.instances.size());
  for (std::size_t i = 0; i < hero.instances.size(); ++i) {
    const Instance& g = ghost.translucent[i];
    EXPECT_EQ(g.world, hero.instances[i].world);
    EXPECT_EQ(g.colour.a, 0.4f);
    EXPECT_NE(g.flags & instance_ghost, 0u);
    EXPECT_EQ(g.flags & instance_blob_shadow, 0u);
  }
  Frame3D gone;
  add_ghost_figure(body, HeroPoseInput{}, 0.0f, gone);
  add_ghost_figure(body, HeroPoseInput{}, std::nanf(""), gone);
  EXPECT_TRUE(gone.translucent.empty() && gone.instances.empty());
}

}  // namespace
}  // namespace lw
