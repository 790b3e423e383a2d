#pragma once
// RingBursts: a burst where each ring of the shown course is passed. Watches the course's rings
// and, when one is hidden (passed), moves the next of its `bursts` (taken in turn, so one still
// playing is not cut short) to the ring and shows it. The ring's own sound cue plays the sound.

#include <cstdint>
#include <vector>

#include "platform/runtime.hpp"

namespace lw {

class RingBursts : public Component {
  LW_COMPONENT(RingBursts)
 public:
  Ref<SceneObject> levels;                // the parent of the level roots
  std::vector<Ref<SceneObject>> bursts;   // effects with a Lifetime, used in turn

  void on_update() override;
  static void describe(TypeBuilder<RingBursts>& t);

 private:
  std::vector<Ref<SceneObject>> watched_;  // rings shown last frame
  size_t next_ = 0;
};

}  // namespace lw
