#pragma once
// RaycastDetectScript: on the player camera; while enabled it casts a ray along the camera's
// forward axis times RayCastDistance every frame, draws a debug line and drains one
// EnemyDecreamentPower step from an enemy hit, per frame, independent of frame time.

#include "platform/runtime.hpp"

namespace lw {

class RaycastDetectScript : public Component {
  LW_COMPONENT(RaycastDetectScript)
 public:
  static Ref<RaycastDetectScript> instance;

  // Sets the ray's direction only: the ray has no length limit, 0 misses everything and a
  // negative value casts backwards.
  float RayCastDistance = 100.f;

  void on_create() override;
  void on_update() override;

  static void describe(TypeBuilder<RaycastDetectScript>& t);
};

namespace mission {
inline constexpr Vec4 kRayHitColor{1.f, 0.92f, 0.016f, 1.f};
inline constexpr Vec4 kRayMissColor{1.f, 1.f, 1.f, 1.f};
}  // namespace mission

}  // namespace lw
