#include "mission/spinning_prop.hpp"

#include <cstdint>

#include "platform/portable.hpp"

namespace lw {

void fanRouting::on_update() {
  // rotate_world(kWorldUp, degrees), made in the parent's frame: the turn once per distinct
  // angle, its form in the parent's frame once per distinct parent rotation.
  const float degrees = RouterSpeed * runtime().delta_time();
  // A paused frame leaves the pose exactly as it is (the turn in the parent's frame would be
  // the identity only up to rounding, and would creep).
  if (degrees == 0.f) return;
  const uint32_t bits = lw::bit_cast<uint32_t>(degrees);
  SceneObject& o = object();
  const Quat parent = o.parent() ? o.parent()->rotation() : Quat{1.f, 0.f, 0.f, 0.f};
  const bool same_turn = turn_kept_ && bits == turn_bits_;
  if (!same_turn || !same_bits(parent, parent_rotation_)) {
    if (!same_turn) turn_ = axis_angle(kWorldUp, degrees);
    turn_bits_ = bits;
    turn_kept_ = true;
    parent_rotation_ = parent;
    local_turn_ = o.world_turn_in_parent(turn_);
  }
  o.set_local_rotation(local_turn_ * o.local_rotation());
}

void fanRouting::describe(TypeBuilder<fanRouting>& t) { t.field("RouterSpeed", &fanRouting::RouterSpeed); }

}  // namespace lw
