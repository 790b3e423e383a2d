// Stands in for the physics components until they are wired in: no colliders, no hits.
#include "platform/builtin_types.hpp"
#include "platform/physics_system.hpp"

namespace lw {
namespace {
class NoPhysics : public PhysicsSystem {
 public:
  void step(float) override {}
  std::optional<RayHit> raycast(Vec3, Vec3, uint32_t) override { return std::nullopt; }
};
}  // namespace
std::unique_ptr<PhysicsSystem> make_physics_system(Scene&) { return std::make_unique<NoPhysics>(); }
void register_physics_types(TypeRegistry&) {}
}  // namespace lw
