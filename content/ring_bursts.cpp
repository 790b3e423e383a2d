/*
 * Compares each frame with the last: a ring remembered as shown but now hidden itself gets the
 * next burst, after which the list is rebuilt from the active levels.
 */
#include "content/ring_bursts.hpp"

#include "progress/vocabulary.hpp"

namespace lw {

void RingBursts::on_update() {
  for (const Ref<SceneObject>& r : watched_) {
    SceneObject* ring = r.get();
    // A ring that no longer exists is skipped, and the empty test protects the modulo below.
    if (!ring || ring->active_self() || bursts.empty()) continue;
    SceneObject& burst = *at(bursts, static_cast<int64_t>(next_ % bursts.size()), "bursts");
    ++next_;
    burst.set_active(false);
    burst.set_position(ring->position());
    burst.set_active(true);
  }
  watched_.clear();
  for (SceneObject* level : levels->children()) {
    if (!level->active_self()) continue;
    for (SceneObject* c : level->children()) {
      if (c->tag() == vocab::tags::kRing && c->active_self()) watched_.emplace_back(c);
    }
  }
}

void RingBursts::describe(TypeBuilder<RingBursts>& t) {
  t.field("levels", &RingBursts::levels).field("bursts", &RingBursts::bursts);
}

}  // namespace lw
