#include "mission/countdown.hpp"

#include <cmath>
#include <cstdio>

namespace lw {

Ref<Timer> Timer::TimerInstance;

namespace mission {
void append_whole_number(std::u16string& out, float value) {
  // roundf rounds halves away from zero; adding +0 turns a rounded -0 into 0.
  const float whole = std::round(value) + 0.f;
  if (std::fabs(whole) < 1e9f) {
    // The common case, every frame: digits by hand, without the cost of printf.
    auto n = static_cast<int32_t>(whole);
    if (n < 0) out.push_back(u'-');
    uint32_t u = n < 0 ? static_cast<uint32_t>(-static_cast<int64_t>(n)) : static_cast<uint32_t>(n);
    char16_t digits[10];
    int count = 0;
    do {
      digits[count++] = static_cast<char16_t>(u'0' + u % 10);
      u /= 10;
    } while (u != 0);
    while (count > 0) out.push_back(digits[--count]);
    return;
  }
  char buf[64];
  // %.0f prints a whole float exactly, also beyond the int64 range, and inf or nan as words.
  const int n = std::snprintf(buf, sizeof buf, "%.0f", static_cast<double>(whole));
  for (int i = 0; i < n && i < static_cast<int>(sizeof buf) - 1; ++i) out.push_back(static_cast<char16_t>(buf[i]));
}
}  // namespace mission

void Timer::on_create() { register_single_instance(TimerInstance, *this); }

void Timer::on_update() {
  if (levelCompleted != 0) {
    countdowntext->object().set_active(false);
    return;
  }
  secondsLeft -= runtime().delta_time();
  Text& label = *countdowntext;
  label.text.clear();  // keeps its capacity: a steady frame does not allocate
  mission::append_whole_number(label.text, minutesLeft);
  label.text.push_back(u':');
  mission::append_whole_number(label.text, secondsLeft);
  if (secondsLeft < 0.f) {
    minutesLeft -= 1.f;
    secondsLeft = 60.f;
    if (minutesLeft < 0.f) FailPanel->set_active(true);
  }
}

void Timer::describe(TypeBuilder<Timer>& t) {
  t.field("FailPanel", &Timer::FailPanel)
      .field("countdowntext", &Timer::countdowntext)
      .needs()
      .field("levelCompleted", &Timer::levelCompleted)
      .internal("secondsLeft", &Timer::secondsLeft)
      .internal("minutesLeft", &Timer::minutesLeft);
}

}  // namespace lw
