#pragma once
// Small helpers of the mission's screen and world: a button action that closes a panel, the
// HUD's objective counter, the arrow over the hero that points at the next goal, effects that
// switch themselves off, and the pause button that also pauses when the player leaves. They read the mission manager only through its static instance.

#include <cstdint>
#include <string>

#include "platform/runtime.hpp"
#include "platform/ui.hpp"

namespace lw {

// Handlers for buttons: Close() hides `target`, Open() shows it.
class PanelCloser : public Component {
  LW_COMPONENT(PanelCloser)
 public:
  Ref<SceneObject> target;
  void Close() { target->set_active(false); }
  void Open() { target->set_active(true); }
  static void describe(TypeBuilder<PanelCloser>& t);
};

// Writes the current level's progress on its own Text: rings passed of the course, or enemies
// destroyed of the hunt's target. Rewrites the label only when a number changes.
class ObjectiveCounter : public Component {
  LW_COMPONENT(ObjectiveCounter)
 public:
  void on_update() override;
  static void describe(TypeBuilder<ObjectiveCounter>& t);

 private:
  int32_t shown_done_ = -1;
  int32_t shown_total_ = -1;
  bool shown_hunt_ = false;
};

// Turns its object towards the current goal of the level being played (the active element of
// a course, or the nearest enemy of a hunt) and shows `arrow` only while there is one.
class GuideArrow : public Component {
  LW_COMPONENT(GuideArrow)
 public:
  Ref<SceneObject> levels;  // the parent of the level roots
  Ref<SceneObject> arrow;   // shown while there is a goal
  float hide_within = 4.f;  // metres: close enough, the arrow goes

  // The goal's position, if there is one.
  bool goal(Vec3& out) const;
  void on_update() override;
  static void describe(TypeBuilder<GuideArrow>& t);
};

// Hides its object `seconds` of game time after each time it is shown; `age` counts the game
// seconds since then, for the renderer's effects.
class Lifetime : public Component {
  LW_COMPONENT(Lifetime)
 public:
  float seconds = 2.5f;
  float age = 0.f;  // internal

  void on_enable() override;
  void on_update() override { age += runtime().delta_time(); }
  static void describe(TypeBuilder<Lifetime>& t);

 private:
  uint32_t shown_ = 0;  // which showing a pending hide belongs to
};

// On the HUD's pause button: when the application loses focus (the player leaves the tab or the
// app, a call comes in) while the button could be tapped, it is tapped, so the mission pauses
// exactly as the player's own tap would pause it and nothing is lost while away.
class PauseWhenAway : public Component {
  LW_COMPONENT(PauseWhenAway)
 public:
  void on_focus(bool has_focus) override;
  static void describe(TypeBuilder<PauseWhenAway>& t);
};

}  // namespace lw
