#pragma once
// ModeTuning: makes the three modes play differently, through the level's own content. Before
// the first frame it scales, for the chosen mode, the shown level's rings (bigger is easier to fly
// through), its enemies' speed and their bobbing (harder to keep the beam on), and
// the drain per frame of hit. Values are by mode 1..3; another mode leaves the level as stored.

#include <vector>

#include "platform/runtime.hpp"

namespace lw {

class ModeTuning : public Component {
  LW_COMPONENT(ModeTuning)
 public:
  Ref<SceneObject> levels;           // the parent of the level roots
  std::vector<float> ring_scale;     // by mode: size of the rings
  std::vector<float> enemy_speed;    // by mode: enemies' speed along routes and orbits
  std::vector<float> enemy_bob;      // by mode: how far hover craft bob
  std::vector<float> drain;          // by mode: fill removed per frame of hit

  void on_start() override;
  static void describe(TypeBuilder<ModeTuning>& t);
};

}  // namespace lw
