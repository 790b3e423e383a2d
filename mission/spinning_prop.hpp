#pragma once
// fanRouting: turns its object about the world up axis by RouterSpeed degrees per second of
// game time (so a paused game leaves it still).

#include "platform/runtime.hpp"

namespace lw {

class fanRouting : public Component {
  LW_COMPONENT(fanRouting)
  bool drives_own_pose() const override { return true; }
 public:
  float RouterSpeed = 4000.f;

  void on_update() override;

  static void describe(TypeBuilder<fanRouting>& t);

 private:
  // The turn of the last frame in the parent's frame, kept while the step's angle and the
  // parent's world rotation stay the same to the bit (a steady frame time, a still parent): a
  // frame is then one product with the local rotation, without a sine and cosine, and without
  // making the world rotation, which nothing may read.
  uint32_t turn_bits_ = 0;  // of the angle `turn_` was made for, once `turn_kept_`
  bool turn_kept_ = false;
  Quat turn_{1.f, 0.f, 0.f, 0.f};
  Quat parent_rotation_{1.f, 0.f, 0.f, 0.f};  // the one `local_turn_` was made with
  Quat local_turn_{1.f, 0.f, 0.f, 0.f};
};

}  // namespace lw
