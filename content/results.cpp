/*
 * Turns a finished run into what the player sees and what is saved. on_update adds up game time
 * until the mission reports its goal met; on_finish then freezes that time and shows the banner,
 * burst and dance. Once the mission reports completion, on_complete_panel runs a single time to
 * rate the run, save records and fill the labels. Both steps share finished_at and
 * unlock_at_finish_, so on_finish has to come first, and on_complete_panel calls it when it has
 * not run.
 */
#include "content/results.hpp"

#include <cmath>
#include <cstdio>

#include "mission/mission_state.hpp"
#include "platform/animation.hpp"
#include "progress/keys.hpp"

namespace lw {

namespace content {
std::u16string race_time(float seconds) {
  // Written as a negated test so that NaN, which fails the comparison, becomes 0 along with
  // negative times.
  if (!(seconds >= 0.f)) seconds = 0.f;
  const int tenths = static_cast<int>(std::lround(static_cast<double>(seconds) * 10.0));
  char buf[32];
  if (tenths < 600) {
    std::snprintf(buf, sizeof buf, "%d.%d s", tenths / 10, tenths % 10);
  } else {
    std::snprintf(buf, sizeof buf, "%d:%02d.%d", tenths / 600, (tenths / 10) % 60, tenths % 10);
  }
  return std::u16string(buf, buf + std::char_traits<char>::length(buf));
}

int32_t stars_for(float seconds, float par) {
  // An unusable par or time earns one star, so a level without a par entry still lights one. With
  // a par of 40, a time of 40 gives three, 80 gives two and 80.1 gives one.
  if (!(par > 0.f) || !(seconds >= 0.f)) return 1;
  if (seconds <= par) return 3;
  if (seconds <= 2.f * par) return 2;
  return 1;
}
}  // namespace content

namespace {
std::u16string u16(const std::string& s) { return std::u16string(s.begin(), s.end()); }

int32_t unlock_value(Runtime& rt) {
  // -1 stands for a mode without an unlock key; on_complete_panel recognises it by its sign.
  const std::string_view key = progress::unlock_key_for_mode(rt.prefs().get_int(progress::kMode));
  return key.empty() ? -1 : rt.prefs().get_int(key);
}
}  // namespace

float LevelResults::par_for(int32_t mode, int32_t level) const {
  const float par = level >= 0 && static_cast<size_t>(level) < par_times.size() ? par_times[static_cast<size_t>(level)] : 0.f;
  // Modes count from 1 but the table from 0, so mode 2 reads entry 1; a mode without an entry
  // leaves the par unscaled.
  const float scale = mode >= 1 && static_cast<size_t>(mode) <= mode_par_scale.size()
                          ? mode_par_scale[static_cast<size_t>(mode - 1)]
                          : 1.f;
  return par * scale;
}

void LevelResults::on_update() {
  // One reading of the mission answers both questions, unless finishing ran in between and
  // may have changed it.
  std::optional<MissionProgress> p;
  bool read = false;
  if (finished_at < 0.f) {
    elapsed += runtime().delta_time();
    p = mission_progress(runtime());
    read = true;
    if (p && p->goal_met) {
      on_finish();
      read = false;
    }
  }
  if (reported_) return;
  if (!read) p = mission_progress(runtime());
  if (p && p->completed) on_complete_panel();
}

void LevelResults::on_finish() {
  finished_at = elapsed;
  // Taken at the finish so on_complete_panel can compare it with the value at completion and tell
  // a newly opened level from one opened earlier.
  unlock_at_finish_ = unlock_value(runtime());
  if (banner.valid()) {
    banner->set_active(true);
    const std::optional<MissionProgress> p = mission_progress(runtime());
    const bool hunt = p && p->hunt;
    for (SceneObject* c : banner->children()) {
      if (c->name() == "Time") c->require<Text>().text = content::race_time(finished_at);
      if (c->name() == "Title" && hunt) c->require<Text>().text = u"TARGETS DOWN!";
    }
  }
  if (hero.valid()) {
    if (burst.valid()) {
      burst->set_active(false);
      burst->set_position(hero->position() + kWorldUp * 1.2f);
      burst->set_active(true);
    }
    // A hunt ends with the same dance as a course's finish.
    if (Animator* a = hero->find<Animator>(); a && !a->get_bool("complete")) {
      a->set_bool("complete", true);
      a->play("Dance");
    }
  }
}

void LevelResults::on_complete_panel() {
  reported_ = true;
  if (finished_at < 0.f) on_finish();  // completed by another way (a tool): the time is now
  if (banner.valid()) banner->set_active(false);
  Runtime& rt = runtime();
  const int32_t mode = rt.prefs().get_int(progress::kMode);
  const int32_t level = rt.prefs().get_int(progress::kCurrentLevel);
  const float t = finished_at;
  earned_stars = content::stars_for(t, par_for(mode, level));

  const std::string best_key = progress::best_time_key(mode, level);
  const std::string stars_key = progress::stars_key(mode, level);
  // Read before the new best is stored, since the label below quotes the old time. A value of 0 or
  // less counts as no finish yet, and an equal time is not a record.
  const float best_before = rt.prefs().get_float(best_key);
  const bool first = !(best_before > 0.f);
  const bool record = first || t < best_before;
  if (record) rt.prefs().set_float(best_key, t);
  if (earned_stars > rt.prefs().get_int(stars_key)) rt.prefs().set_int(stars_key, earned_stars);

  if (time_label.valid()) time_label->text = u"Time  " + content::race_time(t);
  if (best_label.valid()) {
    best_label->text = first ? u"First finish!" : record ? u"New best! (was " + content::race_time(best_before) + u")"
                                                         : u"Best  " + content::race_time(best_before);
  }
  for (size_t i = 0; i < stars.size(); ++i) {
    if (Image* s = stars[i].get()) s->color = static_cast<int32_t>(i) < earned_stars ? star_on : star_off;
  }
  if (message.valid()) {
    const int32_t now = unlock_value(rt);
    const std::optional<MissionProgress> p = mission_progress(rt);
    const int32_t count = p ? p->level_count : 0;
    // Levels are counted from 1 on screen.
    const std::string next = "Level " + std::to_string(level + 2);
    // level counts from 0, so with five levels level 4 is the last. Level 3 is the fourth on
    // screen and the one after it the fifth, hence the + 2 above.
    if (level + 1 >= count) {
      message->text = u"That was the last level. Well flown!";
    } else if (now < 0) {
      message->text = u"No mode was chosen, so no level was opened.";
    } else if (now > unlock_at_finish_) {
      message->text = u16(next + " is open now.");
    } else if (now > level) {
      message->text = u16(next + " was already open.");
    } else {
      message->text = u"";
    }
  }
}

void LevelResults::describe(TypeBuilder<LevelResults>& t) {
  using C = LevelResults;
  t.field("par_times", &C::par_times).field("mode_par_scale", &C::mode_par_scale);
  t.field("banner", &C::banner).field("burst", &C::burst).field("hero", &C::hero);
  t.field("time_label", &C::time_label).field("best_label", &C::best_label).field("message", &C::message);
  t.field("stars", &C::stars).field("star_on", &C::star_on).field("star_off", &C::star_off);
  t.internal("elapsed", &C::elapsed).internal("finished_at", &C::finished_at).internal("earned_stars", &C::earned_stars);
}

}  // namespace lw
