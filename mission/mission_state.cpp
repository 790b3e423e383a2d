/*
 * Answers questions about the running mission from the live scene, working each answer out anew on
 * every call. The progress and parts queries share one lookup for the manager and the stored
 * level's root, and return nothing when it fails. The other two work from the objects they are
 * given and need no manager. Whether a level is a hunt or a course follows from the tags of its
 * root's direct children.
 */
#include "mission/mission_state.hpp"

#include <algorithm>
#include <limits>

#include "mission/countdown.hpp"
#include "mission/game_manager.hpp"
#include "mission/laser.hpp"
#include "platform/ui.hpp"
#include "progress/vocabulary.hpp"

namespace lw {
namespace {

bool shown(const Ref<SceneObject>& o) { return o && o->active_in_scene(); }

// The manager and its current level root, when both are there.
const GameManagerScript* manager_with_level(Runtime& runtime, int32_t& level, const SceneObject*& root) {
  const GameManagerScript* m = GameManagerScript::GameScriptInstance.get();
  if (!m) return nullptr;
  level = runtime.prefs().get_int(progress::kCurrentLevel);
  if (level < 0 || static_cast<size_t>(level) >= m->Levels.size()) return nullptr;
  root = m->Levels[static_cast<size_t>(level)].get();
  // Callers may use level and root only after a non-null result, since a failed call can have
  // written level already.
  return root ? m : nullptr;
}

}  // namespace

std::optional<MissionProgress> mission_progress(Runtime& runtime) {
  int32_t level = 0;
  const SceneObject* root = nullptr;
  const GameManagerScript* m = manager_with_level(runtime, level, root);
  if (!m) return std::nullopt;
  MissionProgress p;
  p.level = level;
  p.level_count = static_cast<int32_t>(m->Levels.size());
  int32_t rings = 0;
  bool finish = false;
  // Hidden children count as well, so the total stays put while passed rings switch off: three
  // rings and a finish give a total of 3 throughout.
  for (const SceneObject* c : root->children()) {
    rings += c->tag() == vocab::tags::kRing ? 1 : 0;
    finish = finish || c->tag() == vocab::tags::kComplete;
  }
  // A finish without rings still makes a course, with a total of 0.
  p.hunt = rings == 0 && !finish;
  if (p.hunt) {
    p.total = static_cast<size_t>(level) < m->DestroyCounter.size() ? m->DestroyCounter[static_cast<size_t>(level)] : 0;
    p.done = m->DeathCounter;
  } else {
    p.total = rings;
    p.done = m->counter;
  }
  const Timer* timer = Timer::TimerInstance.get();
  p.finish_reached = timer && timer->levelCompleted != 0;
  // Rings do not decide a course: touching the finish with 2 of 3 passed still meets the goal.
  p.goal_met = p.hunt ? p.done >= p.total : p.finish_reached;
  p.completed = shown(m->CompletePanel);
  p.failed = shown(m->FailPanel) || (timer && shown(timer->FailPanel));
  return p;
}

std::optional<MissionParts> mission_parts(Runtime& runtime) {
  int32_t level = 0;
  const SceneObject* root = nullptr;
  const GameManagerScript* m = manager_with_level(runtime, level, root);
  if (!m || !m->Player) return std::nullopt;
  MissionParts parts;
  // The object is not const itself; the lookup only handed it out through a const pointer.
  parts.level_root = Ref<SceneObject>(const_cast<SceneObject*>(root));
  parts.player = m->Player;
  parts.fly_button = m->Flybutton;
  parts.fire_button = m->Firebutton;
  parts.fly_control = std::string(vocab::controls::kFly);
  parts.fire_control = std::string(vocab::controls::kLazer);
  // The player stands in as the camera unless its LaserScript names one.
  parts.camera = m->Player;
  if (const LaserScript* laser = m->Player->find<LaserScript>()) {
    if (laser->PlayerCamera) parts.camera = laser->PlayerCamera;
    parts.fire_control = laser->LazerButton;
  }
  // The on-screen flight button names the control it raises.
  if (const SceneObject* fly = m->Flybutton.get()) {
    if (const auto* c = fly->find<OnScreenControl>(); c && !c->control.empty()) parts.fly_control = c->control;
  }
  return parts;
}

const SceneObject* active_level(const SceneObject& levels) {
  for (const SceneObject* c : levels.children()) {
    if (c->active_in_scene()) return c;
  }
  return nullptr;
}

const SceneObject* level_goal(const SceneObject& level_root, Vec3 from) {
  const SceneObject* nearest = nullptr;
  float best = std::numeric_limits<float>::max();
  for (const SceneObject* c : level_root.children()) {
    // An enemy marked for destruction can still be among the children until the frame ends, so it
    // must be skipped here.
    if (!c->active_in_scene() || c->marked_for_destroy()) continue;
    if (c->tag() == vocab::tags::kRing || c->tag() == vocab::tags::kComplete) return c;
    if (c->tag() != vocab::tags::kEnemy) continue;
    const float d = glm::length(c->position() - from);
    // Strictly less keeps the earlier child on a tie: distances 8, 5 and 5 pick the second.
    if (d < best) {
      best = d;
      nearest = c;
    }
  }
  return nearest;
}

}  // namespace lw
