/*
 * Keeps the label in step with the stored hide flag: read once at start, then flipped, stored and
 * shown again on each toggle.
 */
#include "content/ghost_setting.hpp"

#include "progress/keys.hpp"

namespace lw {

void GhostSetting::on_start() { show(runtime().prefs().get_int(progress::kHideGhost) != 0); }

void GhostSetting::ToggleGhost() {
  // Any non-zero value counts as hidden, so toggling from it stores 0.
  const bool hidden = runtime().prefs().get_int(progress::kHideGhost) == 0;
  runtime().prefs().set_int(progress::kHideGhost, hidden ? 1 : 0);
  show(hidden);
}

void GhostSetting::show(bool hidden) {
  if (label.valid()) label->text = hidden ? u"Ghost: Off" : u"Ghost: On";
}

void GhostSetting::describe(TypeBuilder<GhostSetting>& t) {
  t.field("label", &GhostSetting::label);
  t.handler("ToggleGhost", &GhostSetting::ToggleGhost);
}

}  // namespace lw
