/*
 * Hands each mission component class to the type registry together with its static describe
 * function, which lists the fields and handlers under string names. A new mission component needs
 * its header included here and its own add call before the scene loader can know it.
 */
#include "mission/mission_types.hpp"

#include "mission/briefing_reveal.hpp"
#include "mission/countdown.hpp"
#include "mission/enemy_power.hpp"
#include "mission/enemy_wreck.hpp"
#include "mission/game_manager.hpp"
#include "mission/kill_objective.hpp"
#include "mission/laser.hpp"
#include "mission/player_triggers.hpp"
#include "mission/raycast_detect.hpp"
#include "mission/spinning_prop.hpp"

namespace lw {

void register_mission_types(TypeRegistry& types) {
  types.add<GameManagerScript>(GameManagerScript::describe);
  types.add<Timer>(Timer::describe);
  types.add<playerscript>(playerscript::describe);
  types.add<LaserScript>(LaserScript::describe);
  types.add<RaycastDetectScript>(RaycastDetectScript::describe);
  types.add<EnemyPowerScript>(EnemyPowerScript::describe);
  types.add<DestroyEnemyScript>(DestroyEnemyScript::describe);
  types.add<LevelScript>(LevelScript::describe);
  types.add<TypeWriterEffect>(TypeWriterEffect::describe);
  types.add<fanRouting>(fanRouting::describe);
}

}  // namespace lw
