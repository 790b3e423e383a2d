#include "mission/spinning_prop.hpp"

#include <cstdint>

#include "platform/portable.hpp"

namespace lw {

void fanRouting::on_update() {
  // rotate_world(kWorldUp, degrees), with the turn itself made once per distinct angle.
  const float degrees = RouterSpeed * runtime().delta_time();
  const uint32_t bits = lw::bit_cast<uint32_t>(degrees);
  if (!turn_kept_ || bits != turn_bits_) {
    turn_ = axis_angle(kWorldUp, degrees);
    turn_bits_ = bits;
    turn_kept_ = true;
  }
  SceneObject& o = object();
  o.set_rotation(turn_ * o.rotation());
}

void fanRouting::describe(TypeBuilder<fanRouting>& t) { t.field("RouterSpeed", &fanRouting::RouterSpeed); }

}  // namespace lw
