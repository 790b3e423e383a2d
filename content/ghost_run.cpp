/*
 * Records the hero's poses during a ring course, stores them as a checksummed blob when the best
 * time is written, and plays the stored path back on later attempts. GhostKeeper ties the parts
 * together: a change in the scene count resets everything and loads the old ghost, each later step
 * advances one clock that serves both recording and playback, and store_written triggers the
 * encoding. The stored ghost and the best time must agree bit for bit, so times are copied and
 * never recomputed.
 */
#include "content/ghost_run.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "content/results.hpp"
#include "mission/game_manager.hpp"
#include "platform/animation.hpp"
#include "platform/digest.hpp"
#include "progress/keys.hpp"
#include "progress/vocabulary.hpp"

namespace lw {

namespace {

constexpr char kMagic[4] = {'L', 'W', 'G', 'H'};
// Magic, version, mode, level, time, interval, pose count.
constexpr size_t kHeaderBytes = 4 + 4 * 6;
// Position, rotation (w, x, y, z), flags.
constexpr size_t kPoseBytes = 4 * 7 + 1;
// Written as two 32-bit halves, low half first. One pose makes a blob of 28 + 29 + 8 = 65 bytes.
constexpr size_t kChecksumBytes = 8;

// Copies the bit pattern unchanged, so a float survives storing exactly and two times can be
// compared without tolerance.
uint32_t bits_of(float f) {
  uint32_t u = 0;
  std::memcpy(&u, &f, 4);
  return u;
}
float float_of(uint32_t u) {
  float f = 0.f;
  std::memcpy(&f, &u, 4);
  return f;
}

void put_u32(std::string& out, uint32_t v) {
  // Shifting fixes the byte order on every machine: 0x12345678 is written as 78 56 34 12.
  for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}
void put_f32(std::string& out, float v) { put_u32(out, bits_of(v)); }

uint32_t get_u32(std::string_view in, size_t at) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= uint32_t(static_cast<unsigned char>(in[at + size_t(i)])) << (8 * i);
  // Without the unsigned cast a byte of 0x80 or more could be sign-extended and set the higher
  // bits too. The caller must have checked that four bytes are there.
  return v;
}
float get_f32(std::string_view in, size_t at) { return float_of(get_u32(in, at)); }

// Stored ghosts depend on what Digest computes; if that changes, they fail the comparison in
// decode_ghost.
uint64_t checksum(std::string_view bytes) {
  Digest d;
  d.raw(bytes.data(), bytes.size());
  return d.value();
}

bool finite(Vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

}  // namespace

// With 7200 poses this is 28 + 208800 + 8 = 208836 bytes.
size_t ghost_max_bytes() { return kHeaderBytes + kGhostMaxPoses * kPoseBytes + kChecksumBytes; }

std::string ghost_blob_name(int32_t mode, int32_t level) {
  return "ghost_" + std::to_string(mode) + "_" + std::to_string(level);
}

// The order of these writes must match the fixed offsets decode_ghost reads: version at 4, mode 8,
// level 12, time 16, interval 20, count 24, poses from 28. A layout change needs a new
// kGhostVersion.
std::string encode_ghost(const GhostPath& path) {
  std::string out;
  out.reserve(kHeaderBytes + path.poses.size() * kPoseBytes + kChecksumBytes);
  out.append(kMagic, 4);
  put_u32(out, kGhostVersion);
  put_u32(out, static_cast<uint32_t>(path.mode));
  put_u32(out, static_cast<uint32_t>(path.level));
  put_f32(out, path.time);
  put_f32(out, path.interval);
  put_u32(out, static_cast<uint32_t>(path.poses.size()));
  for (const GhostPose& p : path.poses) {
    put_f32(out, p.position.x);
    put_f32(out, p.position.y);
    put_f32(out, p.position.z);
    put_f32(out, p.rotation.w);
    put_f32(out, p.rotation.x);
    put_f32(out, p.rotation.y);
    put_f32(out, p.rotation.z);
    out += static_cast<char>(p.flags);
  }
  // Taken before its own bytes are appended, so it covers the header and all poses.
  const uint64_t sum = checksum(out);
  put_u32(out, static_cast<uint32_t>(sum));
  put_u32(out, static_cast<uint32_t>(sum >> 32));
  return out;
}

// `out` is assigned only once everything has passed, and `why` is left untouched on success, which
// start_mission relies on when it tests for an empty reason.
bool decode_ghost(std::string_view in, GhostPath& out, std::string& why) {
  if (in.size() < 8 || std::memcmp(in.data(), kMagic, 4) != 0) {
    why = "not a ghost";
    return false;
  }
  // Checked before the full header size, as another version may have a different layout.
  if (const uint32_t version = get_u32(in, 4); version != kGhostVersion) {
    why = "version " + std::to_string(version) + ", this game reads " + std::to_string(kGhostVersion);
    return false;
  }
  if (in.size() < kHeaderBytes + kChecksumBytes) {
    why = "truncated (" + std::to_string(in.size()) + " bytes)";
    return false;
  }
  const uint32_t count = get_u32(in, 24);
  // Bounding the count first keeps the size calculation and the later resize small whatever the
  // blob claims.
  if (count > kGhostMaxPoses) {
    why = "too long (" + std::to_string(count) + " poses, at most " + std::to_string(kGhostMaxPoses) + ")";
    return false;
  }
  const size_t expected = kHeaderBytes + size_t(count) * kPoseBytes + kChecksumBytes;
  if (in.size() != expected) {
    why = (in.size() < expected ? "truncated (" : "wrong size (") + std::to_string(in.size()) + " of " +
          std::to_string(expected) + " bytes)";
    return false;
  }
  const size_t body = expected - kChecksumBytes;
  const uint64_t sum = uint64_t(get_u32(in, body)) | uint64_t(get_u32(in, body + 4)) << 32;
  if (sum != checksum(in.substr(0, body))) {
    why = "damaged (its checksum does not match)";
    return false;
  }
  GhostPath p;
  p.mode = static_cast<int32_t>(get_u32(in, 8));
  p.level = static_cast<int32_t>(get_u32(in, 12));
  p.time = get_f32(in, 16);
  p.interval = get_f32(in, 20);
  // The negated comparisons also reject NaN, which would pass a plain `<= 0` test.
  if (!(p.time > 0.f) || !std::isfinite(p.time) || !(p.interval > 0.f && p.interval <= 1.f) || count == 0) {
    why = "damaged (time " + std::to_string(p.time) + ", interval " + std::to_string(p.interval) + ", " +
          std::to_string(count) + " poses)";
    return false;
  }
  p.poses.resize(count);
  size_t at = kHeaderBytes;
  for (GhostPose& g : p.poses) {
    g.position = {get_f32(in, at), get_f32(in, at + 4), get_f32(in, at + 8)};
    const Quat q{get_f32(in, at + 12), get_f32(in, at + 16), get_f32(in, at + 20), get_f32(in, at + 24)};
    g.flags = static_cast<uint8_t>(in[at + 28]);
    at += kPoseBytes;
    const float len = glm::length(q);
    // Small length errors are tolerated and normalised below; a length near zero, NaN or a flag
    // bit above the four known ones rejects the whole path.
    if (!finite(g.position) || !(len > 0.5f && len < 2.f) || (g.flags & ~0x0Fu) != 0) {
      why = "damaged (a pose out of range)";
      return false;
    }
    g.rotation = q / len;
  }
  out = std::move(p);
  return true;
}

GhostSample sample_ghost(const GhostPath& path, float t) {
  GhostSample s;
  if (path.poses.empty() || !(path.interval > 0.f)) return s;
  if (!(t > 0.f)) t = 0.f;  // NaN too
  const float end = path.duration();
  // A single pose has duration 0 and always leaves here, so the `size() - 2` below cannot wrap
  // round. For a path ending at 60 s, t = 60.25 gives a fade of 0.75.
  if (t >= end) {
    s.pose = path.poses.back();
    s.fade = std::clamp(1.f - (t - end) / kGhostFadeSeconds, 0.f, 1.f);
    return s;
  }
  const float at = t / path.interval;
  // At 15 poses a second, t = 0.1 gives 1.5: halfway between poses 1 and 2. The min keeps `i + 1`
  // in range if the division rounds up at the end.
  const size_t i = std::min(static_cast<size_t>(at), path.poses.size() - 2);
  const float k = std::clamp(at - static_cast<float>(i), 0.f, 1.f);
  const GhostPose& a = path.poses[i];
  const GhostPose& b = path.poses[i + 1];
  s.pose.position = glm::mix(a.position, b.position, k);
  // The shorter way round: q and -q are the same turn.
  const Quat bq = glm::dot(a.rotation, b.rotation) < 0.f ? -b.rotation : b.rotation;
  s.pose.rotation = glm::normalize(glm::slerp(a.rotation, bq, k));
  s.pose.flags = a.flags;
  s.fade = 1.f;
  return s;
}

void GhostRecorder::clear() {
  poses_.clear();
  last_t_ = 0.f;
  full_ = false;
}

void GhostRecorder::add(float t, const GhostPose& pose) {
  if (full_) return;
  // The first pose fills slot 0 whatever its time. If t is already 0.15, the loop below also fills
  // slots 1 and 2 with the same pose.
  if (poses_.empty()) {
    poses_.push_back(pose);
    last_t_ = 0.f;
    last_ = pose;
  }
  // No time has passed, so there is no slot to fill and nothing to divide by; the newer pose just
  // replaces the last one.
  if (!(t > last_t_)) {
    last_ = pose;
    return;
  }
  // Every slot the frame passed, from the pose before it to this one; computed from the slot's
  // number so a long run does not drift.
  for (float slot = kGhostInterval * static_cast<float>(poses_.size()); slot <= t;
       slot = kGhostInterval * static_cast<float>(poses_.size())) {
    // Set only when a slot beyond the limit is due, so exactly 7200 poses still count as a
    // complete run.
    if (poses_.size() >= kGhostMaxPoses) {
      full_ = true;
      return;
    }
    const float k = std::clamp((slot - last_t_) / (t - last_t_), 0.f, 1.f);
    GhostPose g;
    g.position = glm::mix(last_.position, pose.position, k);
    const Quat to = glm::dot(last_.rotation, pose.rotation) < 0.f ? -pose.rotation : pose.rotation;
    g.rotation = glm::normalize(glm::slerp(last_.rotation, to, k));
    // Flags cannot be blended, so the slot takes those of the arriving pose.
    g.flags = pose.flags;
    poses_.push_back(g);
  }
  last_t_ = t;
  last_ = pose;
}

GhostKeeper::GhostKeeper(PrefsStore& quiet_prefs, BlobStore* store, LogFn log)
    : prefs_(quiet_prefs), store_(store), log_(std::move(log)) {}

void GhostKeeper::line(const std::string& text) const {
  if (!log_) return;
  // An exception from the log ends here, so a failed message does not interrupt play.
  try {
    log_(text);
  } catch (...) {
  }
}

void GhostKeeper::before_step(Runtime& runtime) {
  if (runtime.scenes_loaded() == scene_loads_) return;
  scene_loads_ = runtime.scenes_loaded();
  start_mission(runtime);
}

void GhostKeeper::after_step(Runtime& runtime) {
  if (runtime.scenes_loaded() != scene_loads_) {
    // The scene was replaced at the end of this step: a new attempt starts with the next one.
    scene_loads_ = runtime.scenes_loaded();
    start_mission(runtime);
    return;
  }
  // The clock runs on after recording stops, because the ghost may still be flying or fading.
  if (!course_) return;
  clock_ += runtime.delta_time();
  if (recording_) record();
}

void GhostKeeper::start_mission(Runtime& runtime) {
  // Everything is cleared before the first early return, so a scene without a course keeps no
  // ghost or recording from the one before.
  course_ = recording_ = done_ = false;
  clock_ = 0.f;
  hero_ = {};
  results_ = {};
  best_key_.clear();
  recorder_.clear();
  playing_.reset();
  Scene* scene = runtime.scene();
  const GameManagerScript* m = GameManagerScript::GameScriptInstance.get();
  if (!scene || !m) return;
  level_ = prefs_.get_int(progress::kCurrentLevel);
  if (level_ < 0 || static_cast<size_t>(level_) >= m->Levels.size()) return;
  const SceneObject* root = m->Levels[static_cast<size_t>(level_)].get();
  if (!root) return;
  // A course has rings or a finish; a hunt has neither.
  bool course = false;
  for (const SceneObject* c : root->children()) {
    course = course || c->tag() == vocab::tags::kRing || c->tag() == vocab::tags::kComplete;
  }
  const std::vector<LevelResults*> results = scene->find_components<LevelResults>();
  if (!course || results.empty() || !m->Player) return;
  course_ = recording_ = true;
  hero_ = m->Player;
  results_ = Ref<LevelResults>(results.front());
  mode_ = prefs_.get_int(progress::kMode);
  best_key_ = progress::best_time_key(mode_, level_);
  const float best = prefs_.get_float(best_key_);

  // Recording is already on at this point: without a store or an earlier best time there is just
  // no ghost to show.
  if (!store_ || !(best > 0.f)) return;
  const std::string name = ghost_blob_name(mode_, level_);
  BlobRead r = store_->read(name, ghost_max_bytes());
  if (r.status == BlobRead::Status::absent) return;
  GhostPath path;
  std::string why;
  if (r.status == BlobRead::Status::failed) {
    why = r.error;
  } else if (decode_ghost(r.bytes, path, why) && (path.mode != mode_ || path.level != level_)) {
    why = "it was made for mode " + std::to_string(path.mode) + ", level " + std::to_string(path.level);
  }
  if (!why.empty()) {
    line("ghost: ignoring the stored run \"" + name + "\": " + why);
    return;
  }
  // A ghost only of the run that set the best time shown beside it: a store reset or an older
  // ghost shows nothing.
  if (bits_of(path.time) == bits_of(best)) playing_ = std::move(path);
}

void GhostKeeper::record() {
  const LevelResults* results = results_.get();
  const SceneObject* hero = hero_.get();
  if (!results || !hero) {
    recording_ = false;
    return;
  }
  GhostPose p;
  p.position = hero->position();
  p.rotation = hero->rotation();
  // A hero without an Animator is still recorded, with no flags set.
  if (const Animator* a = hero->find<Animator>()) {
    p.flags = static_cast<uint8_t>((a->get_bool(vocab::anim::kWalk) ? ghost_walking : 0) |
                                   (a->get_bool(vocab::anim::kFly) ? ghost_flying : 0) |
                                   (a->get_bool(vocab::anim::kLaser) ? ghost_firing : 0) |
                                   (a->state == vocab::anim::kDance ? ghost_dancing : 0));
  }
  recorder_.add(clock_, p);
  // The path ends at the finish; the dance after it is the fade.
  if (results->finished_at >= 0.f) recording_ = false;
}

// The key and the exact bits must both match this attempt, and `done_` lets it through once per
// mission.
void GhostKeeper::store_written(std::string_view key, uint32_t float_bits) {
  if (!course_ || done_ || best_key_.empty() || key != best_key_) return;
  const LevelResults* results = results_.get();
  // Only the write of this run's finish time: a tool writing the key is not a run.
  if (!results || !(results->finished_at > 0.f) || float_bits != bits_of(results->finished_at)) return;
  recording_ = false;
  // Set before keeping, so a failed write is not tried again.
  done_ = true;
  keep(results->finished_at);
}

void GhostKeeper::keep(float time) {
  const std::string name = ghost_blob_name(mode_, level_);
  // A full recorder lacks the end of the run, so nothing is written and any earlier blob stays.
  if (recorder_.full()) {
    line("ghost: the run for \"" + name + "\" was too long to keep (over " +
         std::to_string(kGhostMaxPoses / 15 / 60) + " minutes)");
    return;
  }
  if (!store_ || recorder_.poses().empty()) return;
  GhostPath path;
  path.mode = mode_;
  path.level = level_;
  path.time = time;
  path.interval = kGhostInterval;
  path.poses = recorder_.poses();
  std::string error;
  // A failed write is only logged; the best time itself is not touched here.
  if (!store_->write(name, encode_ghost(path), error)) {
    line("ghost: could not keep the best run \"" + name + "\": " + error + "; play goes on without it");
  }
}

std::optional<GhostFigure> GhostKeeper::figure() const {
  if (!shown_ || !playing_ || prefs_.get_int(progress::kHideGhost) != 0) return std::nullopt;
  const GhostSample s = sample_ghost(*playing_, clock_);
  // Once the fade reaches 0, a second after the path's end, there is nothing to draw.
  if (!(s.fade > 0.f)) return std::nullopt;
  return GhostFigure{s.pose, s.fade, clock_};
}

}  // namespace lw
