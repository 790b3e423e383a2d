#pragma once
// GhostSetting: the settings panel's switch for the best run's ghost. Keeps it in the preferences
// store under a key of our own ("HideGhost", int 0 or 1; absent: the ghost shows) and says it on
// a toggle button's label. The ghost itself (content/ghost_run.hpp) reads the key; this only
// writes it.

#include "platform/runtime.hpp"
#include "platform/ui.hpp"

namespace lw {

class GhostSetting : public Component {
  LW_COMPONENT(GhostSetting)
 public:
  Ref<Text> label;  // optional: "Ghost: On" or "Ghost: Off"

  void on_start() override;
  // Button: shows or hides the ghost from now on, and stores it.
  void ToggleGhost();

  static void describe(TypeBuilder<GhostSetting>& t);

 private:
  void show(bool hidden);
};

}  // namespace lw
