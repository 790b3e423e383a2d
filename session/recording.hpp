#pragma once
// Recording and replaying a session: what enters the game each frame (the raw frame time, the
// player's actions, focus changes) and the preferences the session started from, as JSON lines
// (docs/replay.md), so a run can be played again exactly and checked frame by frame by its state
// digest. Only what passes through Session::frame is the game's input; a front door's tool
// commands between frames (the driver's "set", say) are written as tool lines for the door that
// can repeat them. Knows the session and the store interface; knows no front door.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/prefs/prefs_store.hpp"
#include "platform/reflect.hpp"

namespace lw {

class Session;
struct FrameInput;
struct FrameResult;

inline constexpr int kReplayVersion = 1;

// A key as the store held it: absent, or present with the two readings (one of them is the
// default of the type it was not written with).
struct PrefState {
  bool present = false;
  int32_t int_value = 0;
  uint32_t float_bits = 0;
};

// Wraps the session's store and remembers every key the game touches, with the key's state at
// its first touch: together they are the preferences a run started from, and the keys a digest
// covers. Lookups are by key in a small ordered map (the game has a few dozen keys).
class TrackedPrefs final : public PrefsStore {
 public:
  explicit TrackedPrefs(std::unique_ptr<PrefsStore> inner) : inner_(std::move(inner)) {}
  int32_t get_int(std::string_view key) override { return touch(key), inner_->get_int(key); }
  float get_float(std::string_view key) override { return touch(key), inner_->get_float(key); }
  void set_int(std::string_view key, int32_t v) override;
  void set_float(std::string_view key, float v) override;
  bool has_key(std::string_view key) override { return touch(key), inner_->has_key(key); }
  void delete_all() override;

  // Every key touched so far, in name order.
  const std::vector<std::string>& keys() const { return keys_; }
  PrefState state(std::string_view key);
  // Called with a key's state the first time it is touched (before the touching call acts).
  std::function<void(const std::string& key, const PrefState& first)> on_first_touch;
  // Called after every write (an empty key: delete_all), so a recorder can keep the writes a
  // front door makes between frames.
  std::function<void(std::string_view key, const PrefState& now)> on_write;

 private:
  void touch(std::string_view key);
  std::unique_ptr<PrefsStore> inner_;
  std::map<std::string, bool, std::less<>> seen_;
  std::vector<std::string> keys_;
};

// Writes a recording as the session runs. A frame's line is built by hand into a buffer that
// reaches the file at least every quarter second of wall time, at the first line that is not a
// frame, and when the recorder closes: a crash loses at most that last quarter second (nothing,
// with keep_on_crash), and a frame costs a few hundred nanoseconds instead of a JSON tree and a
// system call. A write that fails (a full disk, a file taken away) is said once through
// `on_trouble`; the recording stops there and the game goes on.
class Recorder {
 public:
  ~Recorder();
  // Null with `error` set when the file cannot be written.
  static std::unique_ptr<Recorder> open(Session& session, const std::string& path, std::string& error);
  // Before a frame runs: the first one writes the header (start scene, globals, the store as it
  // is now). The actions are written down now, while the objects they name are all there (a press
  // may unload the scene its button is in).
  void begin_frame(const FrameInput& input);
  // One frame, after it ran: its input, and the digest and log lines it left (every
  // `digest_every` frames a digest; 1 is every frame).
  void end_frame(const FrameInput& input, uint64_t log_from);
  // The last line: the state digest after every frame and command recorded. Writes everything.
  void finish();
  // A front door's tool command between frames, which only that door can repeat.
  void tool(const Json& request);
  // A key first touched after the header: its state then is its state at the start.
  void first_touch(const std::string& key, const PrefState& first);
  // A write between frames (by a front door, not the game): replayed at the same point.
  void write_between_frames(std::string_view key, const PrefState& now);
  // While this recorder lives, a fatal signal (a crash, an uncaught exception's abort) first
  // writes out the lines it has not written yet, with nothing but write(2), then goes on to the
  // handler that was there before. One recorder at a time; the last to ask has it.
  void keep_on_crash();
  // Writes what it holds to the file now (for a front door about to read the file).
  void flush();
  // The recording stopped at a failed write: nothing more is written.
  bool failed() const { return fd_ < 0; }
  uint32_t digest_every = 1;
  // Where a failed write is said (once); empty: standard error.
  std::function<void(std::string_view)> on_trouble;

 private:
  Recorder(Session& session, int fd, std::string path);
  void header();
  void write(const Json& line);
  bool crash_kept() const;
  void release_crash_slot();
  void hide();     // the crash path writes none of the buffer while it changes
  void publish();  // and all of it once it has
  Session& session_;
  int fd_ = -1;
  std::string path_;
  std::string pending_;        // lines not yet written to the file
  int64_t flushed_at_ns_ = 0;  // steady clock
  float dt_ = 0.f;             // the last frame time written, and its text
  std::string dt_text_;
  std::string actions_;        // this frame's actions as JSON, from begin_frame

  bool started_ = false;
  uint64_t frames_ = 0;
};

// The last session's replay a desktop game keeps beside its preferences file, for a bug report,
// and the one before it (a start after a crash moves the crashed session's file there instead
// of writing over it).
struct LastReplayFiles {
  std::string last, previous;
};
// The files beside `prefs_path` (empty: the platform's default preferences file).
LastReplayFiles last_replay_files(const std::string& prefs_path);
// Moves the last replay to the previous one's place, replacing it; true when there was none to
// move. False with `error` when it is there and cannot be moved: the caller must then not
// write over it.
bool rotate_last_replay(const LastReplayFiles& files, std::string& error);

// A recording read back whole.
struct Replay {
  Json header;
  std::map<std::string, PrefState> prefs;  // the store the run started from
  std::vector<std::string> touched;         // keys the run had touched before its first frame
  std::vector<Json> entries;               // frame and tool lines, in order
};
// False, with `error` naming the line and what is wrong, when the file is not a recording this
// build can play.
bool load_replay(const std::string& path, Replay& replay, std::string& error);
// The store a replay starts from (memory only: a replay never touches the player's store).
std::unique_ptr<PrefsStore> replay_store(const Replay& replay);

struct ReplayResult {
  bool matched = true;
  uint64_t frames = 0;          // frames played
  uint64_t digests_checked = 0;
  std::string divergence;       // when not matched: at which frame, and what differed
};
// Plays a loaded recording on a session opened at its start scene with replay_store. Tool lines
// go to `tool` (null: a divergence, since the run cannot be repeated without them). Log lines the
// game writes go to `log_out` when given.
ReplayResult play_replay(Session& session, const Replay& replay, const std::function<void(const Json&)>& tool,
                         std::ostream* log_out);

}  // namespace lw
