#pragma once
// AimFeedback: shows the player what the laser's ray meets while the beam is on. It casts the
// same ray as the camera's RaycastDetectScript (from the camera along its forward axis, the
// default layers) and, on a hit, tints the crosshair (an enemy in `enemy_colour`, anything else
// in `other_colour`), puts a spark at the point hit and writes the distance under the crosshair;
// with nothing in line it greys the crosshair and says so. With the beam off everything returns
// to rest. Only looks: the ray test's own effects stay with RaycastDetectScript.

#include <cstdint>

#include "platform/look.hpp"
#include "platform/runtime.hpp"
#include "platform/ui.hpp"

namespace lw {

class AimFeedback : public Component {
  LW_COMPONENT(AimFeedback)
 public:
  Ref<SceneObject> ray;        // the object carrying the enabled-while-firing ray test (the camera)
  Ref<Image> crosshair;
  Ref<SceneObject> spark;      // a world object moved to the point hit
  Ref<Text> readout;           // distance to what the ray meets, or that it meets nothing
  // Optional: the distance is measured from here (the hero, as the guide marker measures), not
  // from the camera behind it, so the two read the same for the same target.
  Ref<SceneObject> measure_from;
  Vec4 rest_colour{1.f, 1.f, 1.f, 0.9f};
  Vec4 enemy_colour{1.f, 0.25f, 0.2f, 1.f};
  Vec4 other_colour{1.f, 0.85f, 0.3f, 1.f};
  Vec4 miss_colour{0.6f, 0.6f, 0.65f, 0.7f};

  // Internal: what the last frame saw: 0 beam off, 1 nothing in line, 2 something, 3 an enemy.
  int32_t seen = 0;

  void on_update() override;
  static void describe(TypeBuilder<AimFeedback>& t);

 private:
  void tint(Vec4 colour);
  int32_t shown_metres_ = -1;
};

}  // namespace lw
