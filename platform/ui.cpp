/*
 * Computes UI rectangles, runs widget bindings and decides whether a widget can be used. Layout is
 * worked out on demand by walking up the parents, with nothing cached. Drawing a slider and
 * mapping a pointer onto it share one track geometry. Each panel animation moves a single number
 * towards a target, and that number feeds reachability: an enabled animation at zero makes the
 * widgets under it unusable.
 */
#include "platform/ui.hpp"

#include <algorithm>

#include "platform/runtime.hpp"

namespace lw {

Rect layout_in(const Rect& parent, const UIRect& r) {
  const float ax0 = parent.x + parent.w * r.anchor_min.x, ax1 = parent.x + parent.w * r.anchor_max.x;
  const float ay0 = parent.y + parent.h * r.anchor_min.y, ay1 = parent.y + parent.h * r.anchor_max.y;
  // Anchors 0 to 1 in a 1280-wide parent with size -40 give a width of 1240; with pivot 0.5 and no
  // offset, x is 640 - 620 = 20.
  const float w = (ax1 - ax0) + r.size.x;
  const float h = (ay1 - ay0) + r.size.y;
  const float px = ax0 + (ax1 - ax0) * r.pivot.x + r.position.x;
  const float py = ay0 + (ay1 - ay0) * r.pivot.y + r.position.y;
  return Rect{px - w * r.pivot.x, py - h * r.pivot.y, w, h};
}

Rect layout_rect(const SceneObject& o) {
  // A Canvas ends the recursion, so its own UIRect and its parents play no part.
  if (const Canvas* c = o.find<Canvas>()) return Rect{0, 0, c->reference_size.x, c->reference_size.y};
  const SceneObject* parent = o.parent();
  const Rect pr = parent ? layout_rect(*parent) : Rect{0, 0, kReferenceWidth, kReferenceHeight};
  const UIRect* r = o.find<UIRect>();
  return r ? layout_in(pr, *r) : pr;
}

CanvasFit fit_canvas(Vec2 reference_size, float width, float height, Vec2 min_size) {
  const Vec2 ref = glm::max(reference_size, Vec2(1.f));
  CanvasFit fit;
  fit.scale = std::min(width, height) / std::min(ref.x, ref.y);
  // On a screen shaped like the reference or wider this is the plain fit; on a narrower one
  // the minimum layout still has to fit.
  if (min_size.x > 0.f) fit.scale = std::min(fit.scale, width / min_size.x);
  if (min_size.y > 0.f) fit.scale = std::min(fit.scale, height / min_size.y);
  // Keeps the divisions below finite when the screen has zero width or height.
  fit.scale = std::max(fit.scale, 1e-6f);
  // A 720x1280 screen with a 1280x720 reference and a 900x600 minimum: scale 1 drops to 0.8, and
  // the root becomes 900x1600.
  fit.root = Rect{0, 0, width / fit.scale, height / fit.scale};
  return fit;
}

SliderShape slider_shape(const Rect& r, float unit, float fraction) {
  SliderShape s;
  const float thickness = std::max(6.f * unit, 0.22f * r.h);
  s.knob_radius = std::max(10.f * unit, 0.42f * r.h);
  // At least 1, because slider_fraction_at divides by this width.
  const float travel = std::max(r.w - 2.f * s.knob_radius, 1.f);
  s.track = Rect{r.x + s.knob_radius, r.y + 0.5f * r.h - 0.5f * thickness, travel, thickness};
  s.knob_centre = Vec2{s.track.x + travel * std::clamp(fraction, 0.f, 1.f), r.y + 0.5f * r.h};
  return s;
}

float slider_fraction_at(const Rect& r, float unit, float x) {
  // The track does not depend on the fraction, so 0 serves here.
  const Rect track = slider_shape(r, unit, 0.f).track;
  return std::clamp((x - track.x) / track.w, 0.f, 1.f);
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
  // Written as a negation so that NaN also falls to the lower bound.
  if (!(v >= lo)) v = lo;
  if (v > hi) v = hi;
  if (v == value_) return;
  // Stored before the bindings run, so a handler reads the new value, and one that sets it again
  // stops at the check above.
  value_ = v;
  const std::vector<Binding> bindings = on_change;
  for (const Binding& b : bindings) scene().invoke(b);
}

float Slider::fraction() const {
  const float span = max - min;
  // The span keeps its sign, so a reversed range works: min 10, max 0, value 4 gives -6 / -10 =
  // 0.6.
  return span != 0.f ? std::clamp((value_ - min) / span, 0.f, 1.f) : 0.f;
}

void PanelAnimation::play_entry() {
  // Played before creation, the starting position must be set here, since on_create leaves it
  // alone once played_ is true.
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
  // Clamping lands exactly on the target, which the equality test above relies on to stop.
  shown_ = shown_ < target_ ? std::min(target_, shown_ + step) : std::max(target_, shown_ - step);
}

bool ui_reachable(const SceneObject& o) {
  if (!o.active_in_scene()) return false;
  for (const SceneObject* p = &o; p; p = p->parent()) {
    if (const PanelAnimation* a = p->find<PanelAnimation>(); a && a->enabled() && !a->in_view()) return false;
  }
  return true;
}

std::string_view ui_unusable_reason(const Component& c) {
  const SceneObject& o = c.object();
  // Tested before ui_reachable, which also fails for inactive objects and would hide this reason.
  if (!o.active_in_scene()) return "not active in the scene";
  if (!ui_reachable(o)) return "on a panel out of view";
  if (!c.enabled()) return "its component is disabled";
  if (const auto* b = dynamic_cast<const Button*>(&c); b && !b->interactable) return "not interactable";
  return {};
}

}  // namespace lw
