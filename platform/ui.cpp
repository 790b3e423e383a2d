#include "platform/ui.hpp"

#include <algorithm>

#include "platform/runtime.hpp"

namespace lw {

Rect layout_rect(const SceneObject& o) {
  const UIRect* r = o.find<UIRect>();
  const SceneObject* parent = o.parent();
  if (const Canvas* c = o.find<Canvas>()) return Rect{0, 0, c->reference_size.x, c->reference_size.y};
  Rect pr = parent ? layout_rect(*parent) : Rect{0, 0, 1280, 720};
  if (!r) return pr;
  const float ax0 = pr.x + pr.w * r->anchor_min.x, ax1 = pr.x + pr.w * r->anchor_max.x;
  const float ay0 = pr.y + pr.h * r->anchor_min.y, ay1 = pr.y + pr.h * r->anchor_max.y;
  // Stretched along an axis when its anchors differ: size then adds to the anchored span.
  const float w = (ax1 - ax0) + r->size.x;
  const float h = (ay1 - ay0) + r->size.y;
  const float px = ax0 + (ax1 - ax0) * r->pivot.x + r->position.x;
  const float py = ay0 + (ay1 - ay0) * r->pivot.y + r->position.y;
  return Rect{px - w * r->pivot.x, py - h * r->pivot.y, w, h};
}

bool Button::click() {
  if (!interactable) return false;
  // Copy: a handler may change the bindings (or load a scene) while they run.
  const std::vector<Binding> bindings = on_click;
  for (const Binding& b : bindings) scene().invoke(b);
  return true;
}

void Slider::set_value(float v) {
  const float lo = min < max ? min : max, hi = min < max ? max : min;
  if (!(v >= lo)) v = lo;
  if (v > hi) v = hi;
  if (v == value_) return;
  value_ = v;
  const std::vector<Binding> bindings = on_change;
  for (const Binding& b : bindings) scene().invoke(b);
}

void PanelAnimation::play_entry() {
  if (!played_ && !created()) shown_ = starts_in_view ? 1.f : 0.f;
  played_ = true;
  target_ = 1.f;
}
void PanelAnimation::play_exit() {
  if (!played_ && !created()) shown_ = starts_in_view ? 1.f : 0.f;
  played_ = true;
  target_ = 0.f;
}

void PanelAnimation::on_update() {
  if (shown_ == target_) return;
  const float step = duration > 0.f ? runtime().unscaled_delta_time() / duration : 1.f;
  shown_ = shown_ < target_ ? std::min(target_, shown_ + step) : std::max(target_, shown_ - step);
}

bool ui_reachable(const SceneObject& o) {
  if (!o.active_in_scene()) return false;
  for (const SceneObject* p = &o; p; p = p->parent()) {
    if (const PanelAnimation* a = p->find<PanelAnimation>(); a && a->enabled() && !a->in_view()) return false;
  }
  return true;
}

}  // namespace lw
