#include "mission/player_triggers.hpp"

#include "mission/countdown.hpp"
#include "mission/game_manager.hpp"
#include "mission/wrapping.hpp"
#include "platform/animation.hpp"
#include "progress/vocabulary.hpp"

namespace lw {

void playerscript::on_trigger_enter(Collider& other) {
  SceneObject& touched = other.object();
  if (touched.tag() == vocab::tags::kRing) {
    touched.set_active(false);
    GameManagerScript& manager = *GameManagerScript::GameScriptInstance;
    manager.counter = mission::wrapping_increment(manager.counter);
    const int32_t level = runtime().prefs().get_int(progress::kCurrentLevel);
    // Past the last element the callback stops here: the ring stays hidden, the counter raised.
    at(at(manager.Levels, level, "Levels")->children(), manager.counter, "the level's course")->set_active(true);
  } else if (touched.tag() == vocab::tags::kComplete) {
    Timer::TimerInstance->levelCompleted = 1;
    Animator& anim = object().require<Animator>();
    anim.set_bool(vocab::anim::kComplete, true);
    anim.play(vocab::anim::kDance);
    // Every contact schedules one more completion; the finish stays where it is.
    schedule(mission::kCompletionDelaySeconds, "FinishLevel", [this] { FinishLevel(); });
  }
}

void playerscript::Next() { runtime().load_scene(vocab::scenes::kMission); }

void playerscript::FinishLevel() { GameManagerScript::GameScriptInstance->CompleteFunction(); }

void playerscript::describe(TypeBuilder<playerscript>& t) { t.handler("Next", &playerscript::Next); }

}  // namespace lw
