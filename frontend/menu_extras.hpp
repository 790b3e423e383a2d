#pragma once
// Menu helpers of our own, beside the game's menu components: records on the level tiles,
// highlights of the chosen mode and level, a short notice for a tap that cannot act yet, panel
// switches and a scene link for ways back. They only show, hide and relabel scene objects (and
// load a scene by name); the menu's own rules stay in its components.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/runtime.hpp"
#include "platform/ui.hpp"

namespace lw {

// On each showing, writes each level tile's record for the chosen mode: its child "Record" shows
// the stars earned (hidden until the level is completed) and its child "Done" the completed mark.
class LevelRecords : public Component {
  LW_COMPONENT(LevelRecords)
 public:
  std::vector<Ref<SceneObject>> tiles;  // by level index
  void on_enable() override;
  static void describe(TypeBuilder<LevelRecords>& t);
};

// Shows items[i] while the stored `key` holds first_value + i and `armed_by` is interactable
// (the choice was made this visit): the chosen mode card or level tile stands out.
class SelectionHighlight : public Component {
  LW_COMPONENT(SelectionHighlight)
 public:
  std::vector<Ref<SceneObject>> items;
  std::string key;
  int32_t first_value = 0;
  Ref<Button> armed_by;
  // Optional: a hint that says what was chosen. `chosen_text` replaces "{n}" with the choice
  // counted from 1, as players count levels; `idle_text` shows while nothing is chosen.
  Ref<Text> label;
  std::string idle_text;
  std::string chosen_text;
  void on_update() override;
  static void describe(TypeBuilder<SelectionHighlight>& t);

 private:
  int32_t labelled_ = -2;  // the choice the label shows: -1 none, -2 not written yet
};

// Shows `cover` while `button` is not interactable: a tap on a button that cannot act yet lands
// on the cover instead, which can say why.
class CoverWhileLocked : public Component {
  LW_COMPONENT(CoverWhileLocked)
 public:
  Ref<Button> button;
  Ref<SceneObject> cover;
  void on_update() override;
  static void describe(TypeBuilder<CoverWhileLocked>& t);
};

// Show(text) writes the text on its own Text and shows its object for `seconds` (unscaled
// time, so it also works in a menu reached while paused).
class FlashNotice : public Component {
  LW_COMPONENT(FlashNotice)
 public:
  float seconds = 2.5f;
  float left = 0.f;  // internal
  void Show(std::u16string text);
  void on_update() override;
  static void describe(TypeBuilder<FlashNotice>& t);
};

// Switch() hides every object of `hide`, then shows every object of `show`.
class PanelSwitch : public Component {
  LW_COMPONENT(PanelSwitch)
 public:
  std::vector<Ref<SceneObject>> hide;
  std::vector<Ref<SceneObject>> show;
  void Switch();
  static void describe(TypeBuilder<PanelSwitch>& t);
};

// Load() loads `scene` by name, as the launch card does.
class SceneLink : public Component {
  LW_COMPONENT(SceneLink)
 public:
  std::string scene;
  void Load() { runtime().load_scene(scene); }
  static void describe(TypeBuilder<SceneLink>& t);
};

}  // namespace lw
