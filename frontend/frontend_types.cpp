/*
 * Adds the front end's eleven component types to a type table, pairing each with its own describe
 * function. A new component of this module needs a line here before a scene file can name it.
 */
#include "frontend/frontend_types.hpp"

#include "frontend/level_list.hpp"
#include "frontend/main_menu_controller.hpp"
#include "frontend/menu_extras.hpp"
#include "frontend/scene_routing.hpp"

namespace lw {

void register_frontend_types(TypeRegistry& types) {
  types.add<AllButtonHandlerScript>(AllButtonHandlerScript::describe);
  types.add<LevelSelectionScript>(LevelSelectionScript::describe);
  types.add<Splash>(Splash::describe);
  types.add<Main_menu>(Main_menu::describe);
  types.add<Levels>(Levels::describe);
  types.add<LevelRecords>(LevelRecords::describe);
  types.add<SelectionHighlight>(SelectionHighlight::describe);
  types.add<CoverWhileLocked>(CoverWhileLocked::describe);
  types.add<FlashNotice>(FlashNotice::describe);
  types.add<PanelSwitch>(PanelSwitch::describe);
  types.add<SceneLink>(SceneLink::describe);
}

}  // namespace lw
