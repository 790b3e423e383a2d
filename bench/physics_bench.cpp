// Our physics against Bullet and Embree on the same scenes in the same run: closest-hit rays
// over random static boxes and spheres, and a capsule stepping through a row of box triggers
// (Bullet only). Bullet and Embree are yardsticks only; the game never links them. Prints
// ours/Bullet and ours/Embree per row at the end.

#include <benchmark/benchmark.h>

#include <btBulletCollisionCommon.h>
#include <BulletCollision/CollisionDispatch/btGhostObject.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#if LW_HAVE_EMBREE
#include <embree3/rtcore.h>
#endif

#include "platform/physics/world.hpp"
#include "tests/physics/random_scene.hpp"

namespace {

using namespace lw::physics;
namespace ts = lw::physics::testing;

btVector3 bt(glm::vec3 v) { return {v.x, v.y, v.z}; }
// Members are passed by name because the two libraries order them differently: Bullet's
// constructor takes w last, while glm's takes it first.
btQuaternion bt(glm::quat q) { return {q.x, q.y, q.z, q.w}; }

// ---- Ray scenes ----

struct BulletWorld {
  // Declaration order matters: the dispatcher points at the config, and the world at all three
  // members above it, so they must be built before the world and destroyed after it.
  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher{&config};
  btDbvtBroadphase broadphase;
  btCollisionWorld world{&dispatcher, &broadphase, &config};
  std::vector<std::unique_ptr<btCollisionShape>> shapes;
  std::vector<std::unique_ptr<btCollisionObject>> objects;

  // The objects are declared after the world and so die before it. Bullet's world destructor still
  // visits the objects it holds, so they are taken out here while they are alive.
  ~BulletWorld() {
    for (auto& o : objects) world.removeCollisionObject(o.get());
  }
};

#if LW_HAVE_EMBREE
// Spheres as Embree's own sphere points, boxes as twelve triangles each, in one scene built
// at its highest quality: the best Embree offers for a static scene of these shapes.
struct EmbreeWorld {
  RTCDevice device = rtcNewDevice(nullptr);
  // The scene is created from the device, so the device has to stay the first member.
  RTCScene scene = rtcNewScene(device);

  EmbreeWorld() { rtcSetSceneBuildQuality(scene, RTC_BUILD_QUALITY_HIGH); }
  ~EmbreeWorld() {
    rtcReleaseScene(scene);
    rtcReleaseDevice(device);
  }
  // Sorts the shapes into one sphere geometry and one triangle geometry, then commits the scene
  // once. Meant for a single call per world: a second one would attach its geometries next to the
  // first ones.
  void build(const std::vector<ts::SceneShape>& shapes) {
    std::vector<glm::vec4> spheres;
    std::vector<glm::vec3> vertices;
    std::vector<glm::uvec3> triangles;
    for (const ts::SceneShape& sh : shapes) {
      if (sh.kind == ShapeKind::sphere) {
        // Centre in xyz and radius in w, the layout that the FLOAT4 vertex buffer of sphere points
        // expects.
        spheres.emplace_back(sh.position, sh.radius);
        continue;
      }
      // Index of this box's first corner. Each box adds eight vertices, so the third box starts at
      // 16 and its triangles use 16 to 23.
      const uint32_t base = uint32_t(vertices.size());
      for (int c = 0; c < 8; ++c) {
        // Bits of c pick the signs: c = 5 is binary 101, giving +x, -y, +z. The corner is rotated
        // and moved into world space below, so the geometry needs no transform of its own.
        const glm::vec3 corner{(c & 1) ? sh.half.x : -sh.half.x, (c & 2) ? sh.half.y : -sh.half.y,
                               (c & 4) ? sh.half.z : -sh.half.z};
        vertices.push_back(sh.position + sh.rotation * corner);
      }
      // Two triangles per face, corners indexed by their bits (x = 1, y = 2, z = 4).
      static constexpr uint32_t kFaces[6][4] = {{0, 2, 6, 4}, {1, 5, 7, 3}, {0, 4, 5, 1},
                                                {2, 3, 7, 6}, {0, 1, 3, 2}, {4, 6, 7, 5}};
      for (const auto& f : kFaces) {
        // Splits the quad along its first diagonal: face {0, 2, 6, 4} becomes (0, 2, 6) and (0, 6,
        // 4).
        triangles.emplace_back(base + f[0], base + f[1], base + f[2]);
        triangles.emplace_back(base + f[0], base + f[2], base + f[3]);
      }
    }
    // A scene without spheres, or below without boxes, skips that geometry instead of asking for
    // an empty buffer.
    if (!spheres.empty()) {
      RTCGeometry g = rtcNewGeometry(device, RTC_GEOMETRY_TYPE_SPHERE_POINT);
      auto* v = static_cast<glm::vec4*>(
          rtcSetNewGeometryBuffer(g, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT4, sizeof(glm::vec4), spheres.size()));
      // The buffer belongs to the geometry, so the local vector can go away after the copy. It
      // must be filled before the geometry is committed.
      std::copy(spheres.begin(), spheres.end(), v);
      rtcCommitGeometry(g);
      rtcAttachGeometry(scene, g);
      // Attaching gave the scene its own reference, so dropping ours does not destroy the
      // geometry.
      rtcReleaseGeometry(g);
    }
    if (!triangles.empty()) {
      RTCGeometry g = rtcNewGeometry(device, RTC_GEOMETRY_TYPE_TRIANGLE);
      auto* v = static_cast<glm::vec3*>(
          rtcSetNewGeometryBuffer(g, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3, sizeof(glm::vec3), vertices.size()));
      std::copy(vertices.begin(), vertices.end(), v);
      auto* t = static_cast<glm::uvec3*>(
          rtcSetNewGeometryBuffer(g, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3, sizeof(glm::uvec3), triangles.size()));
      std::copy(triangles.begin(), triangles.end(), t);
      rtcCommitGeometry(g);
      rtcAttachGeometry(scene, g);
      rtcReleaseGeometry(g);
    }
    // Builds the acceleration structure. Rays may be traced only after this commit.
    rtcCommitScene(scene);
  }
  // Distance to the closest hit along a unit direction, or a negative number for none.
  float raycast(const ts::SceneRay& r) const {
    RTCIntersectContext context;
    rtcInitIntersectContext(&context);
    RTCRayHit rh{};
    rh.ray.org_x = r.origin.x;
    rh.ray.org_y = r.origin.y;
    rh.ray.org_z = r.origin.z;
    rh.ray.dir_x = r.dir.x;
    rh.ray.dir_y = r.dir.y;
    rh.ray.dir_z = r.dir.z;
    rh.ray.tnear = 0.f;
    rh.ray.tfar = std::numeric_limits<float>::infinity();
    rh.ray.mask = ~0u;
    // Zero initialisation would leave geometry id 0 here, which is a valid id, so the miss marker
    // has to be set by hand. It survives the call when nothing is hit.
    rh.hit.geomID = RTC_INVALID_GEOMETRY_ID;
    rtcIntersect1(scene, &context, &rh);
    // On a hit Embree shortens tfar to the hit parameter, which equals the distance because the
    // direction has unit length.
    return rh.hit.geomID == RTC_INVALID_GEOMETRY_ID ? -1.f : rh.ray.tfar;
  }
};
#endif

// Everything the engines need for one scene size: the same shapes and the same two ray sets,
// loaded into each engine's world.
struct RayScene {
  std::vector<ts::SceneShape> shapes;
  std::vector<ts::SceneRay> random_rays, aimed_rays;
  World ours;
  BulletWorld bullet;
#if LW_HAVE_EMBREE
  EmbreeWorld embree;
#endif
};

// Builds the scene for n shapes on first use and returns the cached one afterwards, so repeated
// benchmark calls do not rebuild 100000 shapes. The scene lives on the heap and stays put, which
// it must: Bullet's members point at each other.
RayScene& ray_scene(int n) {
  static std::map<int, std::unique_ptr<RayScene>> cache;
  std::unique_ptr<RayScene>& slot = cache[n];
  if (slot) return *slot;
  slot = std::make_unique<RayScene>();
  RayScene& s = *slot;
  s.shapes = ts::make_scene(n, ts::scene_seed(n));
  s.random_rays = ts::random_rays(s.shapes, ts::kRaysPerKind, ts::random_ray_seed(n));
  s.aimed_rays = ts::aimed_rays(s.shapes, ts::kRaysPerKind, ts::aimed_ray_seed(n));
  for (size_t i = 0; i < s.shapes.size(); ++i) {
    const ts::SceneShape& sh = s.shapes[i];
    s.ours.create_proxy(ts::to_def(sh, i));
    std::unique_ptr<btCollisionShape> shape;
    if (sh.kind == ShapeKind::box) {
      // Bullet's box takes half extents, so the half sizes go in as they are.
      shape = std::make_unique<btBoxShape>(bt(sh.half));
    } else {
      shape = std::make_unique<btSphereShape>(sh.radius);
    }
    auto object = std::make_unique<btCollisionObject>();
    object->setCollisionShape(shape.get());
    object->setWorldTransform(btTransform(bt(sh.rotation), bt(sh.position)));
    object->setCollisionFlags(object->getCollisionFlags() | btCollisionObject::CF_STATIC_OBJECT);
    // Static objects are masked off from each other, so the broadphase forms no pairs among them.
    // Rays still reach them, as Bullet's ray callback uses the default group, which the mask lets
    // through.
    s.bullet.world.addCollisionObject(object.get(), btBroadphaseProxy::StaticFilter,
                                      btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter);
    // Moving the pointers into the vectors leaves the shape and the object where they are, so the
    // raw pointers held by Bullet stay valid.
    s.bullet.shapes.push_back(std::move(shape));
    s.bullet.objects.push_back(std::move(object));
  }
  // Each side gets its best tree for a static scene: our step rebuilds it, Bullet's optimize
  // rebuilds its trees top-down.
  s.ours.step();
  s.bullet.world.updateAabbs();
  s.bullet.broadphase.optimize();
#if LW_HAVE_EMBREE
  s.embree.build(s.shapes);
#endif
  return s;
}

constexpr int kRaySceneSizes[] = {1000, 10000, 100000};

const std::vector<ts::SceneRay>& rays_of(RayScene& s, bool aimed) { return aimed ? s.aimed_rays : s.random_rays; }

// Times one ray per iteration, cycling through the prepared set; the wrap is a compare instead of
// a modulo to keep the loop's own cost small. The hit rate lets a reader see whether the engines
// do similar work on a row.
void BM_rays_ours(benchmark::State& state, bool aimed, int n) {
  RayScene& s = ray_scene(n);
  const auto& rays = rays_of(s, aimed);
  size_t i = 0, hits = 0;
  for (auto _ : state) {
    const ts::SceneRay& r = rays[i];
    const auto hit = s.ours.raycast(r.origin, r.dir);
    hits += hit.has_value();
    benchmark::DoNotOptimize(hit);
    if (++i == rays.size()) i = 0;
  }
  state.counters["hit_rate"] = double(hits) / double(state.iterations());
}

void BM_rays_bullet(benchmark::State& state, bool aimed, int n) {
  RayScene& s = ray_scene(n);
  const auto& rays = rays_of(s, aimed);
  size_t i = 0, hits = 0;
  for (auto _ : state) {
    const ts::SceneRay& r = rays[i];
    // Bullet tests a segment, not an open ray, so the end point is placed 2000 units along the
    // direction. Its result is a fraction of that length: 0.01 means a hit at 20.
    const btVector3 from = bt(r.origin), to = bt(r.origin + 2000.f * r.dir);
    btCollisionWorld::ClosestRayResultCallback cb(from, to);
    s.bullet.world.rayTest(from, to, cb);
    hits += cb.hasHit();
    benchmark::DoNotOptimize(cb.m_closestHitFraction);
    if (++i == rays.size()) i = 0;
  }
  state.counters["hit_rate"] = double(hits) / double(state.iterations());
}

#if LW_HAVE_EMBREE
void BM_rays_embree(benchmark::State& state, bool aimed, int n) {
  RayScene& s = ray_scene(n);
  const auto& rays = rays_of(s, aimed);
  size_t i = 0, hits = 0;
  for (auto _ : state) {
    const float d = s.embree.raycast(rays[i]);
    // The Embree wrapper returns -1 for a miss, so a distance of exactly 0 still counts as a hit.
    hits += d >= 0.f;
    benchmark::DoNotOptimize(d);
    if (++i == rays.size()) i = 0;
  }
  state.counters["hit_rate"] = double(hits) / double(state.iterations());
}
#endif

// Sanity, not timed: the engines must agree on what the benchmark rays hit, or the timing
// compares different work.
void check_rays_agree(int n) {
  // Two rays differ when one engine hits and the other does not, or when the distances are more
  // than 0.05 apart: 20 against 20.04 agrees, 20 against 20.06 does not. The result is printed and
  // does not stop the run.
  RayScene& s = ray_scene(n);
  int checked = 0, differ = 0;
  for (bool aimed : {false, true}) {
    for (const ts::SceneRay& r : rays_of(s, aimed)) {
      const auto ours = s.ours.raycast(r.origin, r.dir);
      const btVector3 from = bt(r.origin), to = bt(r.origin + 2000.f * r.dir);
      btCollisionWorld::ClosestRayResultCallback cb(from, to);
      s.bullet.world.rayTest(from, to, cb);
      ++checked;
      if (ours.has_value() != cb.hasHit()) {
        ++differ;
      } else if (ours && std::abs(ours->distance - 2000.f * cb.m_closestHitFraction) > 0.05f) {
        ++differ;
      }
    }
  }
  std::printf("rays %d: ours and Bullet disagree on %d of %d rays\n", n, differ, checked);
#if LW_HAVE_EMBREE
  // Reset so that the second line counts Embree's disagreements alone.
  checked = differ = 0;
  for (bool aimed : {false, true}) {
    for (const ts::SceneRay& r : rays_of(s, aimed)) {
      const auto ours = s.ours.raycast(r.origin, r.dir);
      const float theirs = s.embree.raycast(r);
      ++checked;
      if (ours.has_value() != (theirs >= 0.f) || (ours && std::abs(ours->distance - theirs) > 0.05f)) ++differ;
    }
  }
  std::printf("rays %d: ours and Embree disagree on %d of %d rays\n", n, differ, checked);
#endif
}

// ---- Trigger step: a capsule moving 0.1 m per step through 50 box triggers ----

constexpr int kTriggerCount = 50;
// With 0.5 thick boxes 2 apart, 1.5 is free between neighbours. An upright capsule is 1 wide, so
// it leaves one trigger before it touches the next, and each trigger gives its own entry.
constexpr float kSpacing = 2.f;
// Shorter than a trigger is thick, so the capsule cannot step over one.
constexpr float kStepLength = 0.1f;
constexpr glm::vec3 kTriggerHalf{0.25f, 2.f, 2.f};
constexpr float kCapsuleRadius = 0.5f, kCapsuleHeight = 2.f;
// The capsule runs from before the first trigger to past the last, then starts over.
constexpr float kRunStart = -3.f, kRunEnd = kSpacing * float(kTriggerCount) + 1.f;

// Position for a step count. A run is 104 / 0.1 = 1040 steps: step 1 is at -2.9, step 1039 near
// 100.9, and step 1040 is back at -3. Multiplying the count avoids the drift that adding 0.1 each
// time would build up.
float run_x(int64_t step) {
  const int64_t per_run = int64_t((kRunEnd - kRunStart) / kStepLength);
  return kRunStart + kStepLength * float(step % per_run);
}

void BM_triggers_ours(benchmark::State& state) {
  World world;
  for (int i = 0; i < kTriggerCount; ++i) {
    ProxyDef d;
    d.shape.kind = ShapeKind::box;
    // Full size here, whereas the Bullet version passes the half extents.
    d.shape.size = 2.f * kTriggerHalf;
    d.pose.position = {kSpacing * float(i), 0.f, 0.f};
    d.trigger = true;
    world.create_proxy(d);
  }
  ProxyDef hero;
  hero.shape.kind = ShapeKind::capsule;
  hero.shape.radius = kCapsuleRadius;
  hero.shape.height = kCapsuleHeight;
  hero.body = 1;
  hero.pose.position = {kRunStart, 0.f, 0.f};
  const ProxyId id = world.create_proxy(hero);
  world.step();
  // Step 0 is the start pose already placed above, so the timed loop goes on from 1.
  int64_t step = 1, entries = 0;
  for (auto _ : state) {
    const float x = run_x(step++);
    // The exact float comparison works because a wrapped step multiplies by zero and gives
    // kRunStart itself. The jump back to the start goes through teleport, the small moves through
    // set_pose.
    if (x == kRunStart) {
      world.teleport(id, Pose{{x, 0.f, 0.f}});
    } else {
      world.set_pose(id, Pose{{x, 0.f, 0.f}});
    }
    world.step();
    entries += int64_t(world.trigger_events().size());
  }
  // Scales the total to one run of 1040 steps: 500 entries in 10400 iterations give 50, one for
  // each trigger.
  state.counters["entries_per_run"] =
      double(entries) * double(int64_t((kRunEnd - kRunStart) / kStepLength)) / double(state.iterations());
}

void BM_triggers_bullet(benchmark::State& state) {
  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher(&config);
  btDbvtBroadphase broadphase;
  btGhostPairCallback ghost_callback;
  // Without this callback Bullet does not fill a ghost object's own pair cache, so it has to be in
  // place before the ghost is added.
  broadphase.getOverlappingPairCache()->setInternalGhostPairCallback(&ghost_callback);
  btCollisionWorld world(&dispatcher, &broadphase, &config);

  btBoxShape box(bt(kTriggerHalf));
  std::vector<std::unique_ptr<btCollisionObject>> triggers;
  for (int i = 0; i < kTriggerCount; ++i) {
    auto o = std::make_unique<btCollisionObject>();
    o->setCollisionShape(&box);
    o->setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(kSpacing * float(i), 0, 0)));
    o->setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT | btCollisionObject::CF_NO_CONTACT_RESPONSE);
    world.addCollisionObject(o.get(), btBroadphaseProxy::StaticFilter,
                             btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter);
    triggers.push_back(std::move(o));
  }
  // Bullet's capsule height is the distance between the cap centres.
  btCapsuleShape capsule(kCapsuleRadius, kCapsuleHeight - 2.f * kCapsuleRadius);
  // Keeps its own pair cache, so the loop below walks just the capsule's overlaps and not those of
  // the whole world.
  btPairCachingGhostObject ghost;
  ghost.setCollisionShape(&capsule);
  ghost.setCollisionFlags(btCollisionObject::CF_NO_CONTACT_RESPONSE);
  ghost.setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(kRunStart, 0, 0)));
  // The sensor group is not the static one, so the triggers' mask accepts it and pairs can form.
  world.addCollisionObject(&ghost, btBroadphaseProxy::SensorTrigger, btBroadphaseProxy::AllFilter);

  btManifoldArray manifolds;
  // A handful at most: flat vectors keep the yardstick's own bookkeeping cheap.
  std::vector<const btCollisionObject*> inside, now;
  inside.reserve(16);
  now.reserve(16);
  int64_t step = 1, entries = 0;
  for (auto _ : state) {
    const float x = run_x(step++);
    ghost.setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(x, 0, 0)));
    // The order is fixed: the new transform gives the new bounds, the bounds give the candidate
    // pairs, and the dispatch then computes contacts for those pairs.
    world.updateSingleAabb(&ghost);
    broadphase.calculateOverlappingPairs(&dispatcher);
    btHashedOverlappingPairCache* pairs = ghost.getOverlappingPairCache();
    dispatcher.dispatchAllCollisionPairs(pairs, world.getDispatchInfo(), &dispatcher);
    now.clear();
    for (int p = 0; p < pairs->getNumOverlappingPairs(); ++p) {
      btBroadphasePair& pair = pairs->getOverlappingPairArray()[p];
      // A pair that the dispatcher gave no algorithm has no contacts to read.
      if (!pair.m_algorithm) continue;
      // The call below appends, so the array is emptied first; its capacity is kept.
      manifolds.resize(0);
      pair.m_algorithm->getAllContactManifolds(manifolds);
      for (int m = 0; m < manifolds.size(); ++m) {
        const btPersistentManifold* mf = manifolds[m];
        // The ghost can be either body of a manifold, so the trigger is whichever one is not the
        // ghost.
        const btCollisionObject* other = mf->getBody0() == &ghost ? mf->getBody1() : mf->getBody0();
        for (int c = 0; c < mf->getNumContacts(); ++c) {
          // Bullet also keeps contact points that are close but still apart, with a positive
          // distance. Only touching or penetrating points count, and one is enough to leave the
          // loop.
          if (mf->getContactPoint(c).getDistance() <= 0.f) {
            if (std::find(now.begin(), now.end(), other) == now.end()) now.push_back(other);
            break;
          }
        }
      }
    }
    for (const btCollisionObject* o : now) entries += int64_t(std::find(inside.begin(), inside.end(), o) == inside.end());
    // This step's list becomes the previous one, and the old buffer is cleared and reused on the
    // next pass, without allocating.
    inside.swap(now);
  }
  state.counters["entries_per_run"] =
      double(entries) * double(int64_t((kRunEnd - kRunStart) / kStepLength)) / double(state.iterations());
  // The ghost and the triggers are destroyed before the world, so they must leave it first.
  world.removeCollisionObject(&ghost);
  for (auto& o : triggers) world.removeCollisionObject(o.get());
}

// ---- Ratios, printed after the usual table ----

// Takes each row's median CPU time over its repetitions when there are several (the default
// below), else its single time. Shared machines are noisy: the wall clock counts the other jobs
// too, and medians of interleaved repetitions keep one load spike from deciding a ratio.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      if (r.error_occurred) continue;
      const std::string name = r.run_name.str();
      // The run name carries no aggregate suffix, so a median and a single run share one key. Once
      // a median is known, plain iterations no longer overwrite it.
      if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median") {
        times_[name] = r.GetAdjustedCPUTime();
        medians_.insert(name);
      } else if (r.run_type == Run::RT_Iteration && !medians_.count(name)) {
        times_[name] = r.GetAdjustedCPUTime();
      }
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    for (const char* engine : {"bullet", "embree"}) {
      std::printf("\n%-34s %12s %12s %10s %8s\n", "row (median CPU ns)", "ours", engine, "ours/them", "target");
      for (const auto& [name, ours] : times_) {
        // Each row of ours looks up its partner by swapping the engine part: rays/aimed/1000/ours
        // becomes rays/aimed/1000/bullet. A partner that was filtered out or not built is skipped.
        const size_t at = name.find("/ours");
        if (at == std::string::npos) continue;
        std::string other = name;
        other.replace(at, 5, std::string("/") + engine);
        const auto it = times_.find(other);
        if (it == times_.end()) continue;
        std::string row = name;
        row.erase(at, 5);
        // The highest accepted ratio: 1.2 against Embree, 0.1 for trigger rows against Bullet, and
        // 0.5 for its ray rows. At 40 ns to 100 ns the ratio 0.4 is ok for rays but MISSED for
        // triggers. The verdict does not change the exit code.
        const double limit = std::string(engine) == "embree" ? 1.2 : row.rfind("triggers", 0) == 0 ? 0.1 : 0.5;
        const double ratio = ours / it->second;
        std::printf("%-34s %12.1f %12.1f %10.3f %8.2f %s\n", row.c_str(), ours, it->second, ratio, limit,
                    ratio <= limit ? "ok" : "MISSED");
      }
    }
  }

 private:
  std::map<std::string, double> times_;
  std::set<std::string> medians_;
};

}  // namespace

int main(int argc, char** argv) {
  // Defaults first, so that flags given on the command line override them.
  std::vector<char*> args{argv[0]};
  // Writable arrays, because argv holds non-const char pointers.
  char repetitions[] = "--benchmark_repetitions=5";
  char interleave[] = "--benchmark_enable_random_interleaving=true";
  char aggregates[] = "--benchmark_report_aggregates_only=true";
  args.insert(args.end(), {repetitions, interleave, aggregates});
  args.insert(args.end(), argv + 1, argv + argc);
  // Initialize removes the flags it recognises from this list, so whatever is left over is
  // reported as an error below.
  argc = int(args.size());
  argv = args.data();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  for (const int n : kRaySceneSizes) {
    for (const bool aimed : {false, true}) {
      // Names read "rays/<kind>/<count>/<engine>" so the reporter can pair them.
      const std::string base = std::string("rays/") + (aimed ? "aimed" : "random") + "/" + std::to_string(n);
      // The extra arguments are stored with the benchmark and passed on each call.
      benchmark::RegisterBenchmark((base + "/ours").c_str(), BM_rays_ours, aimed, n)->Unit(benchmark::kNanosecond);
      benchmark::RegisterBenchmark((base + "/bullet").c_str(), BM_rays_bullet, aimed, n)->Unit(benchmark::kNanosecond);
#if LW_HAVE_EMBREE
      benchmark::RegisterBenchmark((base + "/embree").c_str(), BM_rays_embree, aimed, n)->Unit(benchmark::kNanosecond);
#endif
    }
  }
  benchmark::RegisterBenchmark("triggers/capsule_through_50/ours", BM_triggers_ours)->Unit(benchmark::kNanosecond);
  benchmark::RegisterBenchmark("triggers/capsule_through_50/bullet", BM_triggers_bullet)
      ->Unit(benchmark::kNanosecond);
  // Runs before the timing and calls ray_scene for each size, so the scenes are already built when
  // the benchmarks start.
  for (const int n : kRaySceneSizes) check_rays_agree(n);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
