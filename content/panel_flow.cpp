#include "content/panel_flow.hpp"

#include <algorithm>

namespace lw {

namespace {
// Idempotent: an animation already heading there goes on undisturbed.
void set_in_view(SceneObject& o, bool in_view) {
  PanelAnimation* a = o.find<PanelAnimation>();
  if (!a) return;
  if (in_view) {
    a->play_entry();
  } else {
    a->play_exit();
  }
}
}  // namespace

int32_t PanelStack::front() const {
  for (size_t i = panels.size(); i-- > 0;) {
    const SceneObject* p = panels[i].get();
    if (p && p->active_in_scene()) return static_cast<int32_t>(i);
  }
  return -1;
}

void PanelStack::arrange() {
  const int32_t top = front();
  for (size_t i = 0; i < panels.size(); ++i) {
    SceneObject* p = panels[i].get();
    if (p && p->active_in_scene()) set_in_view(*p, static_cast<int32_t>(i) == top);
  }
  bool shown_or_hidden = false;
  for (size_t i = 0; i < backdrops.size(); ++i) {
    SceneObject* b = backdrops[i].get();
    const bool show = static_cast<int32_t>(i) == top;
    if (b && b->active_self() != show) {
      b->set_active(show);
      shown_or_hidden = true;
    }
  }
  // Showing or hiding a backdrop runs its components' calls, which may show or hide a panel.
  const int32_t top_now = shown_or_hidden ? front() : top;
  for (size_t i = 0; i < covered.size(); ++i) {
    SceneObject* c = covered[i].get();
    if (!c) continue;
    const int32_t from = i < covered_from.size() ? covered_from[i] : 0;
    // A panel covers this control when it is shown and at or above `from`: exactly when the
    // topmost shown panel is.
    set_in_view(*c, top_now < std::max(from, 0));
  }
}

void PanelStack::describe(TypeBuilder<PanelStack>& t) {
  t.field("panels", &PanelStack::panels).field("backdrops", &PanelStack::backdrops);
  t.field("covered", &PanelStack::covered).field("covered_from", &PanelStack::covered_from);
}

void ClickProxy::Click() {
  for (size_t i = 0; i < targets.size(); ++i) {
    SceneObject& o = *at(targets, i, "targets");
    if (ui_reachable(o)) o.require<Button>().click();
  }
}

void ClickProxy::on_update() {
  if (!control.empty() && runtime().input().went_down(control)) Click();
}

void ClickProxy::describe(TypeBuilder<ClickProxy>& t) {
  t.field("targets", &ClickProxy::targets).field("control", &ClickProxy::control);
  t.handler("Click", &ClickProxy::Click);
}

}  // namespace lw
