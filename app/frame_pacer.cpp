#include "app/frame_pacer.hpp"

#include <cmath>

namespace lw {
namespace {
// A swap that returns within half a period this many frames running is not waiting for the
// display. One slow frame (a scene load) does not count against it.
constexpr int quick_frames_to_pace = 20;
constexpr float slowest_display_hz = 20.0f, fastest_display_hz = 500.0f;
}  // namespace

FramePacer::FramePacer(float refresh_hz) {
  const bool sane = std::isfinite(refresh_hz) && refresh_hz >= slowest_display_hz &&
                    refresh_hz <= fastest_display_hz;
  period_ = 1.0f / (sane ? refresh_hz : 60.0f);
}

float FramePacer::after_swap(float busy_seconds) {
  if (!std::isfinite(busy_seconds) || busy_seconds < 0.0f) busy_seconds = 0.0f;
  if (!pacing_) {
    quick_frames_ = busy_seconds < 0.5f * period_ ? quick_frames_ + 1 : 0;
    pacing_ = quick_frames_ >= quick_frames_to_pace;
    if (!pacing_) return 0.0f;
  }
  return busy_seconds < period_ ? period_ - busy_seconds : 0.0f;
}

}  // namespace lw
