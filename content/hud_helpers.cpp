/*
 * Keeps the HUD in step with the mission in two ways. The counter and the guide arrow poll: on
 * each update they work out their state afresh from the mission progress or the level's objects.
 * Panel buttons, timed hiding and pausing on lost focus react to single events instead. The
 * components share no state with one another.
 */
#include "content/hud_helpers.hpp"

#include <algorithm>
#include <limits>

#include "mission/kill_objective.hpp"
#include "mission/mission_state.hpp"
#include "progress/vocabulary.hpp"

namespace lw {

namespace {
void append_number(std::u16string& out, int32_t v) {
  const std::string digits = std::to_string(v);
  out.append(digits.begin(), digits.end());
}
}  // namespace

void PanelCloser::describe(TypeBuilder<PanelCloser>& t) {
  t.field("target", &PanelCloser::target);
  t.handler("Close", &PanelCloser::Close).handler("Open", &PanelCloser::Open);
}

void ObjectiveCounter::on_update() {
  // No live mission, or a stored level it does not hold: the manager reports that itself.
  const std::optional<MissionProgress> p = mission_progress(runtime());
  if (!p) return;
  const bool hunt = p->hunt;
  const int32_t total = p->total;
  // Capped so that progress past the total leaves the cached numbers equal: 6 of 5 counts as 5,
  // and the label is not rebuilt.
  const int32_t done = std::min(p->done, total);
  if (done == shown_done_ && total == shown_total_ && hunt == shown_hunt_) return;
  shown_done_ = done;
  shown_total_ = total;
  shown_hunt_ = hunt;
  std::u16string label;
  if (!hunt && done >= total) {
    label = u"Now the finish!";
  } else if (hunt && done >= total) {
    label = u"Targets down!";
  } else {
    label = hunt ? u"Targets " : u"Rings ";
    append_number(label, done);
    label += u" / ";
    append_number(label, total);
  }
  object().require<Text>().text = std::move(label);
}

void ObjectiveCounter::describe(TypeBuilder<ObjectiveCounter>&) {}

bool GuideArrow::goal(Vec3& out) const {
  const SceneObject* level = levels.valid() ? active_level(*levels) : nullptr;
  const SceneObject* g = level ? level_goal(*level, object().position()) : nullptr;
  if (g) out = g->position();
  return g != nullptr;
}

void GuideArrow::on_update() {
  Vec3 target{0.f};
  const bool has_goal = goal(target);
  const Vec3 to = target - object().position();
  // Without a goal `target` is still the origin, so `has_goal` must be tested before the distance
  // means anything.
  const bool show = has_goal && glm::length(to) > hide_within;
  if (show) object().set_rotation(look_rotation(to));
  if (arrow.valid()) arrow->set_active(show);
}

void GuideArrow::describe(TypeBuilder<GuideArrow>& t) {
  t.field("levels", &GuideArrow::levels).field("arrow", &GuideArrow::arrow).field("hide_within", &GuideArrow::hide_within);
}

void Lifetime::on_enable() {
  age = 0.f;
  // Numbers this showing so that an earlier one's pending hide does nothing. With 2.5 seconds,
  // shown at 0 and again at 1, a call at 2.5 holds 1 against 2 and is ignored; the one at 3.5
  // hides the object.
  const uint32_t showing = ++shown_;
  schedule(seconds, "Expire", [this, showing] {
    if (showing == shown_) object().set_active(false);
  });
}

void Lifetime::describe(TypeBuilder<Lifetime>& t) {
  t.field("seconds", &Lifetime::seconds).internal("age", &Lifetime::age);
}

void PauseWhenAway::on_focus(bool has_focus) {
  if (has_focus) return;
  Button& pause = object().require<Button>();
  if (ui_usable(pause)) pause.click();
}

void PauseWhenAway::describe(TypeBuilder<PauseWhenAway>&) {}

}  // namespace lw
