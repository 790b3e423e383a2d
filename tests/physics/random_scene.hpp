#pragma once
// The random scenes and rays of the physics benchmark, shared with the test that checks every
// benchmark ray against the reference. Seeded and self-contained (no <random> distributions,
// whose output differs between standard libraries), so both see the very same numbers.

#include <cmath>
#include <cstdint>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "platform/physics/world.hpp"

namespace lw::physics::testing {

class Rng {
 public:
  explicit Rng(uint64_t seed) : state_(seed) {}
  uint64_t next() {
    // splitmix64
    uint64_t z = (state_ += 0x9e3779b97f4a7c15ull);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
  }
  double unit() { return double(next() >> 11) * (1.0 / 9007199254740992.0); }
  float uniform(float lo, float hi) { return lo + float(unit()) * (hi - lo); }
  int below(int n) { return int(next() % uint64_t(n)); }
  // Uniform random rotation (Shoemake).
  glm::quat rotation() {
    const double u1 = unit(), u2 = unit() * 6.283185307179586, u3 = unit() * 6.283185307179586;
    const double a = std::sqrt(1 - u1), b = std::sqrt(u1);
    return glm::quat(float(b * std::cos(u3)), float(a * std::sin(u2)), float(a * std::cos(u2)), float(b * std::sin(u3)));
  }
  glm::vec3 direction() {
    const double z = 2 * unit() - 1, phi = unit() * 6.283185307179586;
    const double r = std::sqrt(std::max(0.0, 1 - z * z));
    return glm::vec3(float(r * std::cos(phi)), float(r * std::sin(phi)), float(z));
  }

 private:
  uint64_t state_;
};

// The benchmark volume: 1000 x 200 x 1000 m.
inline constexpr glm::vec3 kSceneLo{-500.f, 0.f, -500.f};
inline constexpr glm::vec3 kSceneHi{500.f, 200.f, 500.f};

struct SceneShape {
  ShapeKind kind = ShapeKind::box;
  glm::vec3 position{0.f};
  glm::quat rotation{1.f, 0.f, 0.f, 0.f};
  glm::vec3 half{0.f};  // box
  float radius = 0.f;   // sphere
};

struct SceneRay {
  glm::vec3 origin{0.f};
  glm::vec3 dir{0.f};  // unit
};

// Half boxes (half extents 0.5..3 m, any orientation), half spheres (radius 0.5..3 m).
inline std::vector<SceneShape> make_scene(int count, uint64_t seed) {
  Rng rng(seed);
  std::vector<SceneShape> shapes(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    SceneShape& s = shapes[size_t(i)];
    s.position = {rng.uniform(kSceneLo.x, kSceneHi.x), rng.uniform(kSceneLo.y, kSceneHi.y),
                  rng.uniform(kSceneLo.z, kSceneHi.z)};
    if (i % 2 == 0) {
      s.kind = ShapeKind::box;
      s.rotation = rng.rotation();
      s.half = {rng.uniform(0.5f, 3.f), rng.uniform(0.5f, 3.f), rng.uniform(0.5f, 3.f)};
    } else {
      s.kind = ShapeKind::sphere;
      s.radius = rng.uniform(0.5f, 3.f);
    }
  }
  return shapes;
}

inline ProxyDef to_def(const SceneShape& s, uint64_t user) {
  ProxyDef d;
  d.shape.kind = s.kind;
  d.shape.size = 2.f * s.half;
  d.shape.radius = s.radius;
  d.pose.position = s.position;
  d.pose.rotation = s.rotation;
  d.user = user;
  return d;
}

inline bool inside_any(const std::vector<SceneShape>& shapes, glm::vec3 p) {
  for (const SceneShape& s : shapes) {
    const glm::vec3 rel = p - s.position;
    if (s.kind == ShapeKind::sphere) {
      if (glm::dot(rel, rel) <= s.radius * s.radius) return true;
      continue;
    }
    const glm::vec3 local = glm::conjugate(s.rotation) * rel;
    if (std::abs(local.x) <= s.half.x && std::abs(local.y) <= s.half.y && std::abs(local.z) <= s.half.z) return true;
  }
  return false;
}

inline glm::vec3 random_point(Rng& rng) {
  return {rng.uniform(kSceneLo.x, kSceneHi.x), rng.uniform(kSceneLo.y, kSceneHi.y), rng.uniform(kSceneLo.z, kSceneHi.z)};
}

// Origins anywhere in the volume outside every shape, directions uniform: most rays miss.
inline std::vector<SceneRay> random_rays(const std::vector<SceneShape>& shapes, int count, uint64_t seed) {
  Rng rng(seed);
  std::vector<SceneRay> rays;
  while (int(rays.size()) < count) {
    const glm::vec3 o = random_point(rng);
    if (inside_any(shapes, o)) continue;
    rays.push_back({o, rng.direction()});
  }
  return rays;
}

// Origins as above, each aimed at the centre of a random shape: all rays hit something.
inline std::vector<SceneRay> aimed_rays(const std::vector<SceneShape>& shapes, int count, uint64_t seed) {
  Rng rng(seed);
  std::vector<SceneRay> rays;
  while (int(rays.size()) < count) {
    const glm::vec3 o = random_point(rng);
    if (inside_any(shapes, o)) continue;
    const glm::vec3 to = shapes[size_t(rng.below(int(shapes.size())))].position - o;
    rays.push_back({o, glm::normalize(to)});
  }
  return rays;
}

// The sizes, seeds and ray counts the benchmark uses.
inline constexpr int kSceneSizes[] = {100, 1000, 10000};
inline constexpr int kRaysPerKind = 1024;
inline uint64_t scene_seed(int count) { return 0x5eed0000ull + uint64_t(count); }
inline uint64_t random_ray_seed(int count) { return 0xa11a0000ull + uint64_t(count); }
inline uint64_t aimed_ray_seed(int count) { return 0xa1e00000ull + uint64_t(count); }

}  // namespace lw::physics::testing
