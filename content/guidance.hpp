#pragma once
// GuideMarker: shows the player where the current goal of the level is (the next element of a
// course, or the nearest enemy of a hunt) without covering the crosshair: a marker on the goal
// while it is on screen, an arrow at the screen's edge pointing towards it while it is not, each
// with its distance. It projects through the scene's camera and the view's shape as the input
// model reports it; it only moves and relabels its two UI objects.

#include <cstdint>

#include "platform/look.hpp"
#include "platform/runtime.hpp"
#include "platform/ui.hpp"

namespace lw {

class GuideMarker : public Component {
  LW_COMPONENT(GuideMarker)
 public:
  Ref<SceneObject> levels;   // the parent of the level roots
  Ref<SceneObject> hero;     // distances are measured from here
  Ref<Camera> camera;
  Ref<SceneObject> marker;   // UI: drawn over the goal; its child "Distance" carries the label
  Ref<SceneObject> edge;     // UI: the edge arrow (a Text); its child "Distance" carries the label
  // Share of the screen's width and height kept clear between the arrow and the edge: more at
  // the top and bottom, where the HUD's bars and controls sit.
  Vec2 edge_inset{0.07f, 0.14f};
  float enemy_lift = 1.f;    // metres above an enemy's origin (cars stand on theirs)

  // The goal's position, if there is one: the first active course element, else the nearest
  // active enemy of the shown level.
  bool goal(Vec3& out) const;
  // Where `p` falls on screen: x right and y up from -1 to 1 inside the view; false behind it.
  bool project(Vec3 p, Vec2& ndc) const;

  void on_update() override;
  static void describe(TypeBuilder<GuideMarker>& t);

 private:
  void place(SceneObject& o, Vec2 ndc, int32_t metres, int32_t& shown_metres);
  int32_t marker_metres_ = -1;
  int32_t edge_metres_ = -1;
  int32_t edge_direction_ = -1;
};

}  // namespace lw
