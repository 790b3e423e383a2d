#pragma once
// LevelResults: the finish as the player sees it. The moment a course's finish is touched or a
// hunt's last target goes down it shows a banner with the time and a burst at the hero (and,
// in a hunt, starts the hero's dance, as the finish does on a course); when the mission then
// shows its complete panel it fills in the time, the best time for this level and mode, one to
// three stars against the level's par time, and what the completion really opened. Best times
// and stars are saved under keys of our own. It reads the mission only through its static
// instances and never changes what they decide.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/runtime.hpp"
#include "platform/ui.hpp"

namespace lw {

namespace content {
// "42.3 s" under a minute, "1:05.2" from then on.
std::u16string race_time(float seconds);
// Three stars at or under par, two up to twice par, one beyond (and for a par of 0 or less).
int32_t stars_for(float seconds, float par);
}  // namespace content

class LevelResults : public Component {
  LW_COMPONENT(LevelResults)
 public:
  std::vector<float> par_times;         // by level: seconds for three stars in the middle mode
  std::vector<float> mode_par_scale;    // by mode 1..3: easier modes get more time
  Ref<SceneObject> banner;              // shown at the finish; child "Time" gets the time
  Ref<SceneObject> burst;               // moved to the hero and shown at the finish
  Ref<SceneObject> hero;
  Ref<Text> time_label;                 // on the complete panel
  Ref<Text> best_label;
  Ref<Text> message;
  std::vector<Ref<Image>> stars;        // three, lit left to right
  Vec4 star_on{1.f, 0.82f, 0.2f, 1.f};
  Vec4 star_off{0.3f, 0.32f, 0.38f, 1.f};

  // Internal: game seconds since the mission started, and at the finish (-1 before it).
  float elapsed = 0.f;
  float finished_at = -1.f;
  int32_t earned_stars = 0;

  void on_update() override;
  static void describe(TypeBuilder<LevelResults>& t);
  // The complete panel has been filled in (and the best time kept, when this run set one).
  bool reported() const { return reported_; }

 private:
  void on_finish();
  void on_complete_panel();
  float par_for(int32_t mode, int32_t level) const;
  int32_t unlock_at_finish_ = 0;
  bool reported_ = false;
};

}  // namespace lw
