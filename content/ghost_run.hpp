#pragma once
// The best run of a ring course, kept and shown again as a ghost: while a course is flown the
// hero's pose is sampled on the course's clock; when the run sets a new best time (the best time
// key LevelResults writes) its path is kept in a blob store as that level and mode's ghost, and
// later attempts show it flying in step with their own clock, fading out where it ended.
//
// Presentation only, and invisible to the game: the ghost is no scene object and has no
// collider, so rings, the laser, the HUD, the guide marker, the autopilot and the driver never
// meet it; it reads the mission and the store through a store that does not mark what it reads
// (a recording's list of touched keys and the state digest stay as they were), and its messages
// go to a log of their own, so a replay without the ghost's blobs plays digest for digest.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/prefs/blob_store.hpp"
#include "platform/runtime.hpp"

namespace lw {

class LevelResults;

enum GhostFlag : uint8_t {
  ghost_walking = 1u << 0,
  ghost_flying = 1u << 1,
  ghost_firing = 1u << 2,
  ghost_dancing = 1u << 3,
};

// The hero as the figure needs it: where its feet are, which way its body faces (lean included),
// and what it was doing.
struct GhostPose {
  Vec3 position{0.f};
  Quat rotation{1.f, 0.f, 0.f, 0.f};
  uint8_t flags = 0;
};

// A kept run: poses every `interval` seconds of the course's clock from the mission's start,
// and the finish time it set (the best time it must match to be shown).
struct GhostPath {
  int32_t mode = 0;
  int32_t level = 0;
  float time = 0.f;
  float interval = 0.f;
  std::vector<GhostPose> poses;
  // Seconds from the first pose to the last.
  float duration() const { return poses.empty() ? 0.f : interval * static_cast<float>(poses.size() - 1); }
};

inline constexpr uint32_t kGhostVersion = 1;
inline constexpr float kGhostInterval = 1.f / 15.f;
// Eight minutes of poses: longer than the countdown, so only a run far past the fail panel
// outgrows it (and keeps no ghost).
inline constexpr size_t kGhostMaxPoses = 15 * 60 * 8;
inline constexpr float kGhostFadeSeconds = 1.f;
// The largest blob a ghost can be; anything bigger is refused before it is read.
size_t ghost_max_bytes();

// "ghost_<mode>_<level>".
std::string ghost_blob_name(int32_t mode, int32_t level);

// Little-endian bytes with a version, the level, the mode, the time and a checksum.
std::string encode_ghost(const GhostPath& path);
// False, with why in a few words, for anything but a sound ghost of this version.
bool decode_ghost(std::string_view bytes, GhostPath& out, std::string& why);

// Where the ghost is at `t` seconds of the course's clock: poses in between are interpolated
// (position linearly, rotation along the shorter arc, flags of the earlier pose); before the
// start it waits at the first pose, after the end it stays at the last. `fade` is 1 along the
// path and falls to 0 over kGhostFadeSeconds after its end.
struct GhostSample {
  GhostPose pose;
  float fade = 0.f;
};
GhostSample sample_ghost(const GhostPath& path, float t);

// Resamples poses seen at uneven frame times onto the fixed interval.
class GhostRecorder {
 public:
  void clear();
  // A pose at `t` seconds (t does not go back). Ignored once full.
  void add(float t, const GhostPose& pose);
  bool full() const { return full_; }
  const std::vector<GhostPose>& poses() const { return poses_; }

 private:
  std::vector<GhostPose> poses_;
  float last_t_ = 0.f;
  GhostPose last_;
  bool full_ = false;
};

// What the renderer draws for the ghost this frame.
struct GhostFigure {
  GhostPose pose;
  float fade = 1.f;    // 1 along the path, down to 0 after its end
  float clock = 0.f;   // the course's clock, for the figure's own motion
};

class GhostKeeper {
 public:
  // `quiet_prefs` is the store under the one the game reads (reads here must not count as the
  // game's); `log` takes the keeper's own lines. Neither may be null; the store may be.
  GhostKeeper(PrefsStore& quiet_prefs, BlobStore* store, LogFn log);
  void set_store(BlobStore* store) { store_ = store; }
  // Off: nothing is shown (runs are still kept, so switching back on shows the best one). The
  // player's own switch is the store's "HideGhost" (GhostSetting); either hides it.
  void set_shown(bool shown) { shown_ = shown; }
  bool shown() const { return shown_; }
  // Around every step of the runtime: a scene loaded between frames (a front door's start) is
  // seen before its first step, one loaded at the end of a step after it.
  void before_step(Runtime& runtime);
  void after_step(Runtime& runtime);
  // After every write to the store (the float's bit pattern): LevelResults writes a level's best
  // time only when a run beats it, so that write is when the run's path is kept.
  void store_written(std::string_view key, uint32_t float_bits);
  // The ghost to draw now, if any.
  std::optional<GhostFigure> figure() const;
  // The ghost being shown on this attempt (tests).
  const std::optional<GhostPath>& playing() const { return playing_; }

 private:
  void start_mission(Runtime& runtime);
  void record();
  void keep(float time);
  void line(const std::string& text) const;

  PrefsStore& prefs_;
  BlobStore* store_ = nullptr;
  LogFn log_;
  bool shown_ = true;

  uint64_t scene_loads_ = 0;
  bool course_ = false;     // this scene runs a ring course
  bool recording_ = false;  // the run is being sampled
  bool done_ = false;       // its path was kept (or could not be)
  int32_t mode_ = 0, level_ = 0;
  std::string best_key_;
  float clock_ = 0.f;
  Ref<SceneObject> hero_;
  Ref<LevelResults> results_;
  GhostRecorder recorder_;
  std::optional<GhostPath> playing_;
};

}  // namespace lw
