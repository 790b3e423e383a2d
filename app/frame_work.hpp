#pragma once
// Measures the game's own work per frame on a mission level: one frame of the session and one
// build of the draw lists (no GL: drawing is the GPU's and the browser's share). The same code runs
// natively and in the browser page, so the two figures compare one build with the other.

#include <string>

namespace lw {

class Session;

struct FrameWork {
  int level = -1;
  int frames = 0;
  int instances = 0;           // what the level hands the renderer in one frame
  double step_ms = 0.0;        // mean over the frames
  double build_ms = 0.0;
  double step_median_ms = 0.0;
  double build_median_ms = 0.0;
  // A step and a build together, per frame, in the fastest of five equal runs of the frames,
  // each run timed as a whole: what the machine can do when nothing else is in the way. The
  // figure to compare builds by on a busy machine, and with a browser's coarse clock (a page
  // may see only tenths of a millisecond, too coarse for a frame of this game on its own).
  double frame_best_ms = 0.0;
};

// Of levels 0..levels-1, the mission level with the most to draw (the one a frame time must hold
// on), after the briefing's first second. Loads the mission scene into runtime to look.
int largest_mission_level(Session& session, int width, int height, int levels = 12);

// Loads the mission on `level` (mode 1, written into the store), runs a second of frames, then
// times `frames` frames of 1/60 s each at a width x height screen. Level -1 leaves it nothing.
FrameWork measure_frame_work(Session& session, int level, int frames, int width, int height);

}  // namespace lw
