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
};

}  // namespace lw
