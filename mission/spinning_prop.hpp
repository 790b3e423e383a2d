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
  // The turn of the last frame, kept while the step's angle stays the same to the bit (a steady
  // frame time): the same quaternion without a sine and cosine per rotor per frame.
  uint32_t turn_bits_ = 0;  // of the angle `turn_` was made for, once `turn_kept_`
  bool turn_kept_ = false;
  Quat turn_{1.f, 0.f, 0.f, 0.f};
};

}  // namespace lw
