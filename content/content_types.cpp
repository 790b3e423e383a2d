/*
 * Pairs each content component class with its `describe` function in the caller's type table. The
 * describe functions name the fields and handlers, so this list only decides which types the table
 * gets.
 */
#include "content/content_types.hpp"

#include "content/aim_feedback.hpp"
#include "content/camera_rig.hpp"
#include "content/hero_controller.hpp"
#include "content/guidance.hpp"
#include "content/hud_helpers.hpp"
#include "content/ghost_setting.hpp"
#include "content/look_settings.hpp"
#include "content/mode_tuning.hpp"
#include "content/panel_flow.hpp"
#include "content/results.hpp"
#include "content/ring_bursts.hpp"
#include "content/sound_cues.hpp"
#include "content/vehicle_movers.hpp"

namespace lw {

void register_content_types(TypeRegistry& types) {
  // The list is kept by hand: a new component needs its own line here besides its `describe`.
  // GhostKeeper has none because it is not a component; it is driven from outside through
  // before_step and after_step, and finds LevelResults, which is registered here, in the loaded
  // scene.
  types.add<HeroController>(HeroController::describe);
  types.add<CameraRig>(CameraRig::describe);
  types.add<PatrolMover>(PatrolMover::describe);
  types.add<HoverMover>(HoverMover::describe);
  types.add<FallingWreck>(FallingWreck::describe);
  types.add<SoundCue>(SoundCue::describe);
  types.add<PanelCloser>(PanelCloser::describe);
  types.add<ObjectiveCounter>(ObjectiveCounter::describe);
  types.add<GuideArrow>(GuideArrow::describe);
  types.add<Lifetime>(Lifetime::describe);
  types.add<LookSettings>(LookSettings::describe);
  types.add<GhostSetting>(GhostSetting::describe);
  types.add<PauseWhenAway>(PauseWhenAway::describe);
  types.add<PanelStack>(PanelStack::describe);
  types.add<GuideMarker>(GuideMarker::describe);
  types.add<LevelResults>(LevelResults::describe);
  types.add<ModeTuning>(ModeTuning::describe);
  types.add<AimFeedback>(AimFeedback::describe);
  types.add<RingBursts>(RingBursts::describe);
  types.add<ClickProxy>(ClickProxy::describe);
}

}  // namespace lw
