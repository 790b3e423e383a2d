#pragma once
// What a running mission shows a player, as queries over the mission components through their
// static instances: the level and its kind, progress towards its goal, the finish and the panels
// that end it, and the parts a player acts on. The autopilot (and any HUD) reads this instead of
// the components' stored fields by name, so renaming a field breaks the build, not a run.
// Read-only: it keeps nothing and changes nothing.

#include <cstdint>
#include <optional>
#include <string>

#include "platform/runtime.hpp"

namespace lw {

struct MissionProgress {
  int32_t level = 0;            // the stored current level
  int32_t level_count = 0;      // how many levels the mission holds
  bool hunt = false;            // a hunt counts kills; a course counts rings, then its finish
  int32_t done = 0;             // rings passed, or enemies destroyed
  int32_t total = 0;            // the course's rings, or the hunt's quota
  bool finish_reached = false;  // the countdown stopped at the course's finish
  bool goal_met = false;        // a course's finish reached, or a hunt's quota destroyed
  bool completed = false;       // the complete panel shows
  bool failed = false;          // a fail panel shows (the manager's or the countdown's)
};

// The parts of the mission a player sees and acts on.
struct MissionParts {
  Ref<SceneObject> level_root;  // the level switched on, whose children are its rings or enemies
  Ref<SceneObject> player, camera;
  Ref<SceneObject> fly_button, fire_button;
  std::string fly_control, fire_control;  // the input controls those buttons raise
};

// Null when no mission manager is live or the stored level is not one of its levels.
std::optional<MissionProgress> mission_progress(Runtime& runtime);
std::optional<MissionParts> mission_parts(Runtime& runtime);

// The level switched on among the children of `levels`, or null. For pieces of the HUD that
// are given the levels' parent instead of reading the manager.
const SceneObject* active_level(const SceneObject& levels);

// What a player heads for next on a level: a course shows one ring at a time, then its finish,
// so the shown one; on a hunt the live enemy nearest to `from`. Null when nothing is left.
// The HUD's guidance and the autopilot both go by this, so they never disagree.
const SceneObject* level_goal(const SceneObject& level_root, Vec3 from);

}  // namespace lw
