#pragma once
// Panel flow of a screen: one modal panel in front at a time. PanelStack keeps the topmost
// shown panel in view and takes the ones under it out of view, shows a full-screen backdrop
// behind the front panel only (it dims what is behind and takes the pointer), and takes the
// controls under a panel out of reach, so taps, keys and pads cannot use them. It only moves
// PanelAnimations and backdrops: which panels are shown stays with the game's own handlers.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/runtime.hpp"
#include "platform/ui.hpp"

namespace lw {

class PanelStack : public Component {
  LW_COMPONENT(PanelStack)
 public:
  std::vector<Ref<SceneObject>> panels;   // bottom to top: a later shown panel covers earlier ones
  std::vector<Ref<SceneObject>> backdrops;  // by panel: shown only behind the front panel (may be shorter)
  std::vector<Ref<SceneObject>> covered;    // controls taken out of reach under a panel
  std::vector<int32_t> covered_from;        // by control: covered while a panel from this index up is shown (0 if absent)

  // The index of the front panel, or -1 when none is shown.
  int32_t front() const;

  void on_start() override { arrange(); }
  void on_update() override { arrange(); }
  static void describe(TypeBuilder<PanelStack>& t);

 private:
  void arrange();
};

// Clicks the buttons of `targets` in order, each as a tap on it would and only while the player
// can reach it then: a backdrop can stand in for a button on screen, and one button can walk
// through two (pause, then the pause panel's settings) without a second copy of their bindings.
// With `control` set it also clicks whenever that on-screen control goes down (a backdrop that
// takes taps is such a control: a button there would take the keyboard's highlight).
class ClickProxy : public Component {
  LW_COMPONENT(ClickProxy)
 public:
  std::vector<Ref<SceneObject>> targets;
  std::string control;
  void Click();
  void on_update() override;
  static void describe(TypeBuilder<ClickProxy>& t);
};

}  // namespace lw
