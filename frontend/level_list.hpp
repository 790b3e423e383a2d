#pragma once
// LevelSelectionScript: the level list's view of the chosen mode's progress. It seeds the three
// unlock values and opens the buttons of the open levels each time the list is shown. It only
// ever opens: a button it made usable, or a lock icon it hid, stays so.

#include <vector>

#include "platform/runtime.hpp"

namespace lw {

class LevelSelectionScript : public Component {
  LW_COMPONENT(LevelSelectionScript)
 public:
  std::vector<Ref<SceneObject>> LevelButton;  // by level index
  std::vector<Ref<SceneObject>> LockArray;    // lock icon over each button, by level index
  Ref<SceneObject> ModeSelectionPanel;

  // The first activation runs before this, so a fresh install's first showing opens index 0 only.
  void on_start() override;
  void on_enable() override;

  void ShowModeSelectionPanel();

  static void describe(TypeBuilder<LevelSelectionScript>& t);
};

}  // namespace lw
