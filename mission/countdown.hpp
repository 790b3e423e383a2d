#pragma once
// Timer: the mission countdown from 6:59 on a text label; shows FailPanel at every wrap once the
// minutes are below zero, and keeps counting. A nonzero levelCompleted (set by the finish) hides
// the label and freezes it. 32-bit float arithmetic throughout; nothing else reads the time.

#include <cstdint>

#include "platform/runtime.hpp"
#include "platform/ui.hpp"

namespace lw {

namespace mission {
// The countdown's starting time, 6:59, in the two parts the label shows.
inline constexpr float kCountdownStartMinutes = 6.f;
inline constexpr float kCountdownStartSeconds = 59.f;
inline constexpr float kCountdownStartTotalSeconds = kCountdownStartMinutes * 60.f + kCountdownStartSeconds;
}  // namespace mission

class Timer : public Component {
  LW_COMPONENT(Timer)
 public:
  static Ref<Timer> TimerInstance;

  Ref<SceneObject> FailPanel;
  Ref<Text> countdowntext;
  int32_t levelCompleted = 0;
  float secondsLeft = mission::kCountdownStartSeconds;  // internal
  float minutesLeft = mission::kCountdownStartMinutes;  // internal

  void on_create() override;
  void on_update() override;

  static void describe(TypeBuilder<Timer>& t);
};

namespace mission {
// Appends `value` rounded to the nearest whole number, halves away from zero, in decimal with a
// minus sign for a negative result (a value that rounds to zero shows "0").
void append_whole_number(std::u16string& out, float value);
}  // namespace mission

}  // namespace lw
