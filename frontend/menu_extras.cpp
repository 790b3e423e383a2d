/*
 * Small menu components that keep the screen in line with stored progress and button states.
 * LevelRecords refreshes when it is enabled, SelectionHighlight and CoverWhileLocked compare on
 * each update and switch an object only when its state differs, and FlashNotice counts itself
 * down. PanelSwitch and SceneLink act when their handler is called.
 */
#include "frontend/menu_extras.hpp"

#include <string>

#include "progress/keys.hpp"

namespace lw {

namespace {
// Looks at direct children only and returns the first match, or null, which lets a tile leave out
// its Record or Done child.
SceneObject* child_named(SceneObject& o, std::string_view name) {
  for (SceneObject* c : o.children()) {
    if (c->name() == name) return c;
  }
  return nullptr;
}
}  // namespace

void LevelRecords::on_enable() {
  const int32_t mode = runtime().prefs().get_int(progress::kMode);
  for (size_t i = 0; i < tiles.size(); ++i) {
    SceneObject& tile = *at(tiles, i, "tiles");
    const int32_t stars = runtime().prefs().get_int(progress::stars_key(mode, static_cast<int32_t>(i)));
    const int32_t shown = stars < 0 ? 0 : stars > 3 ? 3 : stars;
    if (SceneObject* record = child_named(tile, "Record")) {
      std::u16string row;
      // shown = 2 gives two filled stars and one hollow.
      for (int32_t k = 0; k < 3; ++k) row += k < shown ? u'\u2605' : u'\u2606';
      record->require<Text>().text = row;
      record->set_active(shown > 0);
    }
    if (SceneObject* done = child_named(tile, "Done")) done->set_active(shown > 0);
  }
}

void LevelRecords::describe(TypeBuilder<LevelRecords>& t) { t.field("tiles", &LevelRecords::tiles); }

void SelectionHighlight::on_update() {
  // Without an armed_by button the highlight is armed from the start.
  const bool armed = !armed_by.valid() || armed_by->interactable;
  const int32_t value = runtime().prefs().get_int(key);
  int32_t chosen = -1;
  for (size_t i = 0; i < items.size(); ++i) {
    SceneObject* item = items[i].get();
    // With first_value 1 and a stored 2, item 1 is on and {n} becomes 2, since indexes count from
    // 0.
    const bool on = armed && value == first_value + static_cast<int32_t>(i);
    if (on) chosen = static_cast<int32_t>(i);
    if (item && item->active_self() != on) item->set_active(on);
  }
  // labelled_ holds the index last written, so the text is rebuilt only when the choice changes.
  if (!label.valid() || chosen == labelled_) return;
  labelled_ = chosen;
  std::string text = chosen < 0 ? idle_text : chosen_text;
  if (const size_t at = text.find("{n}"); chosen >= 0 && at != std::string::npos) {
    text.replace(at, 3, std::to_string(chosen + 1));
  }
  label->text.assign(text.begin(), text.end());
}

void SelectionHighlight::describe(TypeBuilder<SelectionHighlight>& t) {
  using C = SelectionHighlight;
  t.field("items", &C::items).field("key", &C::key).field("first_value", &C::first_value).field("armed_by", &C::armed_by);
  t.field("label", &C::label).field("idle_text", &C::idle_text).field("chosen_text", &C::chosen_text);
}

void CoverWhileLocked::on_update() {
  const bool locked = !button->interactable;
  if (cover->active_self() != locked) cover->set_active(locked);
}

void CoverWhileLocked::describe(TypeBuilder<CoverWhileLocked>& t) {
  t.field("button", &CoverWhileLocked::button).field("cover", &CoverWhileLocked::cover);
}

void FlashNotice::Show(std::u16string text) {
  object().require<Text>().text = std::move(text);
  left = seconds;
  object().set_active(true);
}

void FlashNotice::on_update() {
  // Unscaled time lets the notice run out even while game time is slowed or stopped.
  left -= runtime().unscaled_delta_time();
  if (left <= 0.f) object().set_active(false);
}

void FlashNotice::describe(TypeBuilder<FlashNotice>& t) {
  t.field("seconds", &FlashNotice::seconds).internal("left", &FlashNotice::left);
  t.handler("Show", &FlashNotice::Show);
}

void PanelSwitch::Switch() {
  // Hiding comes first, so an object in both lists ends up active.
  for (size_t i = 0; i < hide.size(); ++i) at(hide, i, "hide")->set_active(false);
  for (size_t i = 0; i < show.size(); ++i) at(show, i, "show")->set_active(true);
}

void PanelSwitch::describe(TypeBuilder<PanelSwitch>& t) {
  t.field("hide", &PanelSwitch::hide).field("show", &PanelSwitch::show);
  t.handler("Switch", &PanelSwitch::Switch);
}

void SceneLink::describe(TypeBuilder<SceneLink>& t) {
  t.field("scene", &SceneLink::scene);
  t.handler("Load", &SceneLink::Load);
}

}  // namespace lw
