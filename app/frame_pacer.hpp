#pragma once
// Keeps a window from drawing faster than the display can show. With vsync in effect the buffer
// swap already waits for the display and the pacer stays out of the way; where the swap comes
// back at once (no vsync, a virtual X server) it asks the loop to sleep out the rest of each
// refresh period, so an idle menu does not burn a core. Pure arithmetic: the loop sleeps.

namespace lw {

class FramePacer {
 public:
  // refresh_hz: the display's refresh rate; 0 or nonsense means the common 60 Hz.
  explicit FramePacer(float refresh_hz);

  // After each swap: the seconds the frame took, from the end of the last wait to the end of
  // the swap. Returns the seconds to wait before starting the next frame.
  float after_swap(float busy_seconds);

  bool pacing() const { return pacing_; }
  float period() const { return period_; }

 private:
  float period_;
  int quick_frames_ = 0;
  bool pacing_ = false;
};

}  // namespace lw
