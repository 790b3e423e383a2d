#pragma once
// The game session every front door sits on: it opens the store, registers the game's types,
// finds and validates the scenes, starts the first scene, and takes what the player does and
// the frame time through one call per frame. It knows platform/ and the game modules; it never
// knows a front door (app/, driver/, main/) and holds no game rule of its own.
// The per-frame duties of a front door are in docs/frame.md.

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "content/ghost_run.hpp"
#include "platform/digest.hpp"
#include "platform/prefs/blob_store.hpp"
#include "platform/prefs/prefs_store.hpp"
#include "platform/reflect.hpp"
#include "platform/runtime.hpp"
#include "platform/ui.hpp"
#include "session/recording.hpp"

namespace lw {

class Button;
class Slider;
class OnScreenControl;

// A preference value written before the first scene is built (a test starting a mission at a
// level, say).
struct InitialPref {
  std::string key;
  bool is_float = false;
  int32_t int_value = 0;
  float float_value = 0.f;
};

// How a session starts. Plain values: a front door fills what it parsed.
struct SessionOptions {
  bool memory_prefs = false;       // a store that lives only as long as the session
  std::string prefs_path;          // where open_game_prefs keeps it; empty: the platform's default
  PrefsFaults store;               // tests: make the store fail
  // A front door's own store (the browser's, say); when set, the two above are not used. It
  // gets the log sink the store may write to for its whole life.
  std::function<std::unique_ptr<PrefsStore>(LogFn log)> make_store;
  std::string content_dir;         // the folder holding scenes/; empty: find_content_dir
  const char* argv0 = nullptr;     // locates content/ beside the executable
  std::string scene;               // the first scene; empty: the launch scene (vocab::scenes::kLaunch)
  bool echo_log = false;           // every log line to standard error as it is written
  float max_frame_seconds = 0.1f;  // frame() clamps the frame time to 0..this
  std::vector<InitialPref> initial_prefs;  // written to the store before the first scene
  std::string record_path;         // non-empty: record the session there (docs/replay.md)
  // A state digest in the recording every this many frames, and one after the last: a digest of
  // the largest level costs about fifteen of its frames, so every frame is for tests, and play
  // takes one each half minute at 60 Hz (the recorder's own work is then about 1.5% of a
  // mission frame).
  uint32_t record_digest_every = 1800;
  // A recording the player did not ask for (the window's last-session replay): a file that cannot
  // be opened is said through record_trouble like a failed write, and the session starts anyway.
  bool record_optional = false;
  // Where a recording that cannot be written is said, once; empty: standard error.
  std::function<void(std::string_view)> record_trouble;
  // The best run of a ring course shown as a ghost on later attempts (content/ghost_run.hpp).
  bool show_ghost = true;
  // Where ghosts are kept; unset: beside the store (open_game_blobs), in memory with
  // memory_prefs or a front door's own store.
  std::function<std::unique_ptr<BlobStore>()> make_blobs;
  // The ghost's own messages (a damaged ghost, a failed write); unset: standard error. They are
  // not the game's log, which a replay compares line for line.
  LogFn ghost_log;
};

// One thing a player does. Build them with the functions below.
struct PlayerAction {
  enum class Kind { press, slide, control, axes, turn, focus };
  Kind kind = Kind::press;
  Ref<SceneObject> target;        // press, slide: the button's or slider's object
  float value = 0.f;              // slide: the new value
  std::string control;            // control: the on-screen control's name
  bool on = false;                // control: held down; focus: the game has focus
  std::optional<Vec2> move, look;  // axes: the ones given change
  Vec2 degrees{0.f};              // turn: a drag of the view (x right, y up), added up until the step

  static PlayerAction press(SceneObject& button);
  static PlayerAction slide(SceneObject& slider, float value);
  static PlayerAction hold(std::string control, bool down);
  static PlayerAction axes(std::optional<Vec2> move, std::optional<Vec2> look);
  static PlayerAction turn(Vec2 degrees);
  static PlayerAction focus(bool has_focus);
};

// What became of one action.
struct ActionOutcome {
  bool done = false;   // it acted: the click or change bindings ran, the control changed
  std::string reason;  // why not, when not done
};

// Everything that enters the game in one frame. frame() applies the actions in order, then
// steps once (unless `step` is false: a driver command between frames).
struct FrameInput {
  std::vector<PlayerAction> actions;
  float seconds = 0.f;  // the raw frame time; clamped to 0..max_frame_seconds (NaN counts as 0)
  bool step = true;
};

struct FrameResult {
  std::vector<ActionOutcome> outcomes;  // one per action, in order
  bool stepped = false;
  bool quit = false;  // the game asked to close: the front door ends the session
};

// Something on screen a player can use now, where it is drawn (canvas reference pixels).
struct Reachable {
  enum class Kind { button, slider, control };
  Kind kind = Kind::button;
  Ref<SceneObject> object;
  Rect rect;
  std::string control;  // control: its name in the input model
};

class Session {
 public:
  // A started session, or null with every reason written to `err` (no scenes, a scene with
  // problems, an unknown start scene).
  static std::unique_ptr<Session> open(const SessionOptions& options, std::ostream& err);
  // A session over a bare runtime: built-in types only, no scenes (tests and tools add theirs).
  explicit Session(std::unique_ptr<PrefsStore> prefs, float max_frame_seconds = 0.1f);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  Runtime& runtime() { return runtime_; }
  const SessionOptions& options() const { return options_; }

  // The one entry of input, frame time and focus changes into the game.
  FrameResult frame(const FrameInput& input);
  // Shorthands for one action between frames, and for one frame with no action.
  ActionOutcome act(const PlayerAction& action);
  FrameResult step(float seconds);

  // Buttons a player can reach now whose click bindings call `handler` with `arg` (null: no
  // argument); `component`, when not empty, restricts the handler's component type.
  std::vector<Ref<SceneObject>> reachable_buttons(std::string_view handler, const Json& arg, std::string_view component = {});
  // Bound buttons that match but cannot be reached, each with why (for messages).
  std::vector<std::string> unreachable_buttons(std::string_view handler, const Json& arg, std::string_view component = {});
  // Every button, slider and on-screen control a player can use now.
  std::vector<Reachable> reachable();

  // A digest of the game's state now: the scene, time, time scale and every preference key the
  // game has touched (platform/digest.hpp).
  uint64_t digest();
  const StateDigester& digester() const { return digester_; }
  // Starts recording everything that enters the game from the next frame on; false, with
  // `error`, when the file cannot be written.
  bool record(const std::string& path, uint32_t digest_every, std::string& error);
  bool recording() const { return recorder_ != nullptr; }
  // Ends the recording with the state digest after everything recorded (the destructor does it).
  void stop_recording();
  // A crash of the process (a fatal signal) first writes out what the recording holds in memory
  // (Recorder::keep_on_crash).
  void keep_recording_on_crash() {
    if (recorder_) recorder_->keep_on_crash();
  }
  // Writes what the recording holds in memory to its file now.
  void flush_recording() {
    if (recorder_) recorder_->flush();
  }
  // A front door's command that changed the game between frames outside the player's actions
  // (the driver's "set", say): kept in the recording for that door to repeat.
  void record_tool(const Json& request);
  // The store as the game sees it, with the keys it has touched.
  TrackedPrefs& tracked_prefs() { return *tracked_; }
  // The best run shown as a ghost, for the front doors that draw it.
  GhostKeeper& ghost() { return *ghost_; }
  const GhostKeeper& ghost() const { return *ghost_; }

  // Replaces the current scene at once (a front door's start-up option, such as a level to
  // open straight away). False, with the problems on `err`, when it cannot load.
  bool start_scene(std::string_view name, std::ostream& err);

 private:
  explicit Session(const SessionOptions& options, std::unique_ptr<PrefsStore> prefs);
  struct StoreLog;
  ActionOutcome apply(const PlayerAction& action);
  void refresh_lists();

  void watch_store();

  SessionOptions options_;
  std::shared_ptr<StoreLog> store_log_;
  PrefsStore* quiet_prefs_ = nullptr;  // the store under the tracked one: reads there are not the game's
  Runtime runtime_;
  TrackedPrefs* tracked_ = nullptr;  // the runtime's store
  std::unique_ptr<Recorder> recorder_;
  std::unique_ptr<BlobStore> blobs_;
  std::unique_ptr<GhostKeeper> ghost_;
  StateDigester digester_;  // its tables outlive a digest, so a digest per frame allocates nothing
  bool in_frame_ = false;
  // Kept per scene, rebuilt when the scene or its contents change, so a frame only re-checks
  // whether each is reachable.
  const Scene* listed_scene_ = nullptr;
  uint64_t listed_loads_ = 0, listed_stamp_ = 0;
  std::vector<Ref<Button>> buttons_;
  std::vector<Ref<Slider>> sliders_;
  std::vector<Ref<OnScreenControl>> controls_;
};

// --- game set-up, for tools that need a runtime without a session ---

// Registers the mission, menu, audio and content components.
void register_game_types(TypeRegistry& types);
// The content folder (the one holding scenes/): `option` when given, else $LASERWING_CONTENT,
// else the folder compiled in at build time when it exists, else content/ beside the executable
// (or beside its folder). `argv0` locates the executable.
std::string find_content_dir(const std::string& option, const char* argv0);
// Registers every scene file of `content_dir`/scenes. Returns the number of scenes found.
size_t add_game_scenes(Runtime& runtime, const std::string& content_dir);
// Validates every scene of the content folder without starting any: the lines of the report
// go to `out`, 0 when all are sound, 1 otherwise.
int check_game_scenes(const SessionOptions& options, std::ostream& out, std::ostream& err);

}  // namespace lw
