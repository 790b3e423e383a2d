/*
 * Runs the game frame by frame over a Runtime it owns, after getting that runtime ready:
 * preference store, component types, scene files, first scene and, on request, a recording.
 * Session::open takes these steps in that order and returns null when the scenes or a required
 * recording fail. From then on player actions and frame time enter through frame(), which act()
 * and step() also use, so a recorder sees them too. Callbacks on the tracked store pass preference
 * writes to the recorder and the ghost keeper, and in_frame_ tells writes made inside a frame from
 * those made between frames. The searches for reachable widgets share lists that are rebuilt only
 * when the scene changes.
 */
#include "session/session.hpp"

#include <cmath>
#include <cstdlib>
#include <iostream>
#include <filesystem>
#include <optional>
#include <ostream>

#include "audio/audio_types.hpp"
#include "content/content_types.hpp"
#include "frontend/frontend_types.hpp"
#include "mission/mission_types.hpp"
#include "platform/digest.hpp"
#include "platform/prefs/prefs_store.hpp"
#include "progress/vocabulary.hpp"

#ifndef LW_CONTENT_DIR
#define LW_CONTENT_DIR ""
#endif

namespace lw {

// --- game set-up -------------------------------------------------------------------------------

void register_game_types(TypeRegistry& types) {
  register_mission_types(types);
  register_frontend_types(types);
  register_audio_types(types);
  register_content_types(types);
}

namespace {
namespace fs = std::filesystem;

// The error_code overload turns a missing or unreadable folder into false instead of an exception,
// so the search can go on to the next candidate.
bool has_scenes(const fs::path& dir) {
  std::error_code ec;
  return fs::is_directory(dir / "scenes", ec);
}

// argv0 is used only when the /proc link cannot be read, and is then resolved against the current
// directory. With neither, the result is an empty path and the candidates built from it are
// relative to the current directory.
fs::path executable_folder(const char* argv0) {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec && argv0 && *argv0) exe = fs::absolute(argv0, ec);
  return exe.parent_path();
}

std::string joined(const std::vector<std::string>& names) {
  std::string out;
  for (const auto& n : names) out += (out.empty() ? "" : ", ") + n;
  return out;
}

// Types and scene files; false (reasons on `err`) when the content folder has no scenes.
bool prepare(Runtime& rt, const SessionOptions& options, std::ostream& err) {
  register_game_types(rt.types());
  const std::string dir = find_content_dir(options.content_dir, options.argv0);
  // Zero is the one failure signalled here; whether the scenes found are sound is left to the
  // caller's check_scenes.
  if (add_game_scenes(rt, dir) == 0) {
    err << "laserwing: no scene files in " << dir << "/scenes (give the content folder with --content DIR "
        << "or $LASERWING_CONTENT)\n";
    return false;
  }
  return true;
}

}  // namespace

// The option and the environment variable are returned without looking for scenes in them: a
// mistyped folder then shows up in prepare's message instead of being silently replaced by another
// one.
std::string find_content_dir(const std::string& option, const char* argv0) {
  if (!option.empty()) return option;
  if (const char* env = std::getenv("LASERWING_CONTENT"); env && *env) return env;
  const fs::path built_in = LW_CONTENT_DIR;
  // The empty test matters: an empty path joined with "scenes" would be the relative path
  // "scenes", looked up in the current directory.
  if (!built_in.empty() && has_scenes(built_in)) return built_in.string();
  // For an executable /opt/game/bin/x the loop tries /opt/game/bin/content, then
  // /opt/game/content.
  const fs::path exe_dir = executable_folder(argv0);
  for (const fs::path& candidate : {exe_dir / "content", exe_dir.parent_path() / "content"}) {
    if (has_scenes(candidate)) return candidate.string();
  }
  // Nothing found: name the last place looked, so the error the caller prints is useful.
  return (exe_dir.parent_path() / "content").string();
}

// Counts by difference, so scenes the runtime already had do not hide an empty folder: 3 names
// before and 8 after give 5.
size_t add_game_scenes(Runtime& runtime, const std::string& content_dir) {
  const size_t before = runtime.scene_names().size();
  runtime.add_scene_folder((fs::path(content_dir) / "scenes").string());
  return runtime.scene_names().size() - before;
}

// Works on a throwaway runtime with memory preferences, so the player's store is not opened. Scene
// problems go to `out` as the report, while a folder without scenes is reported on `err`; both
// return 1.
int check_game_scenes(const SessionOptions& options, std::ostream& out, std::ostream& err) {
  Runtime rt(make_memory_prefs());
  rt.log().set_echo(false);
  if (!prepare(rt, options, err)) return 1;
  const auto problems = rt.check_scenes(SceneCheck::can_run);
  for (const auto& p : problems) out << p << "\n";
  if (!problems.empty()) {
    out << problems.size() << " problem(s) in " << rt.scene_names().size() << " scene(s)\n";
    return 1;
  }
  out << rt.scene_names().size() << " scene(s) OK: " << joined(rt.scene_names()) << "\n";
  return 0;
}

// --- actions -----------------------------------------------------------------------------------

PlayerAction PlayerAction::press(SceneObject& button) {
  PlayerAction a;
  a.kind = Kind::press;
  // Held as a Ref, not a pointer, because the object may be gone by the time apply() runs the
  // action.
  a.target = Ref<SceneObject>(button);
  return a;
}

PlayerAction PlayerAction::slide(SceneObject& slider, float value) {
  PlayerAction a;
  a.kind = Kind::slide;
  a.target = Ref<SceneObject>(slider);
  a.value = value;
  return a;
}

PlayerAction PlayerAction::hold(std::string control, bool down) {
  PlayerAction a;
  a.kind = Kind::control;
  a.control = std::move(control);
  a.on = down;
  return a;
}

PlayerAction PlayerAction::axes(std::optional<Vec2> move, std::optional<Vec2> look) {
  PlayerAction a;
  a.kind = Kind::axes;
  a.move = move;
  a.look = look;
  return a;
}

PlayerAction PlayerAction::turn(Vec2 degrees) {
  PlayerAction a;
  a.kind = Kind::turn;
  a.degrees = degrees;
  return a;
}

PlayerAction PlayerAction::focus(bool has_focus) {
  PlayerAction a;
  a.kind = Kind::focus;
  a.on = has_focus;
  return a;
}

// --- the session -------------------------------------------------------------------------------

// The store keeps its log callback for its whole life and may report a failed write at any
// time: this sink is shared with it, holds what the store says while opening (there is no
// runtime yet), then writes into the runtime's log, which outlives the store.
struct Session::StoreLog {
  // Null until open() has a runtime to point it at; line() chooses its destination by this alone.
  Log* log = nullptr;
  std::vector<std::string> early;
  void line(std::string_view text) {
    if (log) {
      log->line(text);
    } else {
      // Copied, since the view need not stay valid after the call.
      early.emplace_back(text);
    }
  }
};

// quiet_prefs_ must be declared before runtime_ in the class: members are initialised in
// declaration order, and once `prefs` has been moved from, get() would give null.
Session::Session(const SessionOptions& options, std::unique_ptr<PrefsStore> prefs)
    : options_(options), quiet_prefs_(prefs.get()), runtime_(std::make_unique<TrackedPrefs>(std::move(prefs))) {
  watch_store();
}

Session::Session(std::unique_ptr<PrefsStore> prefs, float max_frame_seconds)
    : quiet_prefs_(prefs.get()), runtime_(std::make_unique<TrackedPrefs>(std::move(prefs))) {
  options_.max_frame_seconds = max_frame_seconds;
  watch_store();
}

// Called by both constructors once runtime_ exists. The static_cast is unchecked and relies on
// both of them wrapping the store in a TrackedPrefs.
void Session::watch_store() {
  tracked_ = static_cast<TrackedPrefs*>(&runtime_.prefs());
  // In memory until open() chooses where the ghosts live: a bare session leaves no trace.
  blobs_ = options_.make_blobs ? options_.make_blobs() : make_memory_blobs();
  LogFn ghost_log = options_.ghost_log;
  if (!ghost_log) ghost_log = [](std::string_view line) { std::cerr << line << "\n"; };
  // The ghost keeper gets the store beneath the tracked one, so its own reads do not add keys to
  // those that digest() covers.
  ghost_ = std::make_unique<GhostKeeper>(quiet_prefs_ ? *quiet_prefs_ : runtime_.prefs(), blobs_.get(), ghost_log);
  ghost_->set_shown(options_.show_ghost);
  // The callbacks test recorder_ at each call because recording can start and stop during the
  // session. They capture `this`, which stays valid as a Session cannot be copied or moved.
  tracked_->on_first_touch = [this](const std::string& key, const PrefState& first) {
    if (recorder_) recorder_->first_touch(key, first);
  };
  tracked_->on_write = [this](std::string_view key, const PrefState& now) {
    // Writes made while frame() runs follow from the input recorded for that frame; only the
    // others need an entry of their own. The ghost keeper is told of both.
    if (recorder_ && !in_frame_) recorder_->write_between_frames(key, now);
    if (ghost_) ghost_->store_written(key, now.float_bits);
  };
}

uint64_t Session::digest() { return digester_.digest(runtime_, tracked_->keys()); }

// A failed open leaves recorder_ null, which the rest of the class reads as "not recording".
// Trouble while opening comes back in `error`; on_trouble serves what happens later.
bool Session::record(const std::string& path, uint32_t digest_every, std::string& error) {
  recorder_ = Recorder::open(*this, path, error);
  if (!recorder_) return false;
  recorder_->digest_every = digest_every;
  recorder_->on_trouble = options_.record_trouble;
  return true;
}

void Session::record_tool(const Json& request) {
  if (recorder_) recorder_->tool(request);
}

// Stopping in the body keeps all members alive for the final digest. Left to member destruction,
// digester_ would go before recorder_, being declared after it.
Session::~Session() { stop_recording(); }

void Session::stop_recording() {
  // Makes a second call harmless, such as the destructor's after an explicit stop.
  if (!recorder_) return;
  recorder_->finish();
  recorder_.reset();
}

std::unique_ptr<Session> Session::open(const SessionOptions& options, std::ostream& err) {
  auto store_log = std::make_shared<StoreLog>();
  std::unique_ptr<PrefsStore> prefs;
  LogFn sink = [store_log](std::string_view line) { store_log->line(line); };
  if (options.make_store) {
    prefs = options.make_store(sink);
  } else if (options.memory_prefs) {
    prefs = make_memory_prefs();
  } else {
    prefs = open_game_prefs(options.prefs_path, sink, options.store);
  }
  // Plain new, because the constructor is private and make_unique could not call it.
  std::unique_ptr<Session> s(new Session(options, std::move(prefs)));
  // The constructor has already set up memory blobs or the caller's own. They are replaced only
  // for the ordinary game store, and ghost_ must then be given the new pointer, since the old blob
  // store is destroyed by the assignment.
  if (!options.make_blobs && !options.memory_prefs && !options.make_store) {
    s->blobs_ = open_game_blobs(options.prefs_path);
    s->ghost_->set_store(s->blobs_.get());
  }
  Runtime& rt = s->runtime_;
  rt.log().set_echo(options.echo_log);
  // Early lines are copied before the sink is linked to the log, so they come ahead of anything
  // the store says later. Echo is set first so that they are echoed as well.
  for (const auto& l : store_log->early) rt.log().line(l);
  store_log->early.clear();
  store_log->log = &rt.log();
  s->store_log_ = std::move(store_log);
  // recorder_ is still null here, so these writes do not reach a recording.
  for (const InitialPref& p : options.initial_prefs) {
    if (p.is_float) {
      rt.prefs().set_float(p.key, p.float_value);
    } else {
      rt.prefs().set_int(p.key, p.int_value);
    }
  }
  if (!prepare(rt, options, err)) return nullptr;

  // Every scene is checked before anything shows, so a broken file stops the game at the door
  // instead of in the middle of a level.
  const auto problems = rt.check_scenes();
  if (!problems.empty()) {
    for (const auto& p : problems) err << "scene problem: " << p << "\n";
    err << "laserwing: " << problems.size() << " scene problem(s); nothing started\n";
    return nullptr;
  }
  const std::string start = options.scene.empty() ? std::string(vocab::scenes::kLaunch) : options.scene;
  if (!s->start_scene(start, err)) return nullptr;
  // Recording starts after the first scene has loaded, so its first frame is the first one played
  // in that scene.
  if (!options.record_path.empty()) {
    std::string error;
    if (!s->record(options.record_path, options.record_digest_every, error)) {
      if (!options.record_optional) {
        err << "laserwing: " << error << "\n";
        return nullptr;
      }
      const std::string message = error + "; the game goes on without it";
      if (options.record_trouble) {
        options.record_trouble(message);
      } else {
        err << "laserwing: " << message << "\n";
      }
    }
  }
  return s;
}

bool Session::start_scene(std::string_view name, std::ostream& err) {
  if (!runtime_.has_scene(name)) {
    err << "laserwing: no scene named \"" << name << "\" (scenes: " << joined(runtime_.scene_names()) << ")\n";
    return false;
  }
  if (!runtime_.load_scene_now(name)) {
    // load_scene_now only returns success or failure; the reasons are taken from the runtime's
    // log.
    for (const auto& l : runtime_.log().drain()) err << l << "\n";
    return false;
  }
  return true;
}

// The recorder brackets the whole frame: begin_frame comes before any action is applied, and
// end_frame runs even when no step was taken. log_from marks where this frame's log lines begin.
FrameResult Session::frame(const FrameInput& input) {
  if (recorder_) recorder_->begin_frame(input);
  const uint64_t log_from = runtime_.log().written();
  in_frame_ = true;
  FrameResult r;
  r.outcomes.reserve(input.actions.size());
  for (const PlayerAction& a : input.actions) r.outcomes.push_back(apply(a));
  // An action may itself ask to quit, in which case the step is skipped but the outcomes are still
  // returned.
  if (input.step && !runtime_.quit_requested()) {
    float dt = input.seconds;
    // Written as a negated >= because comparisons with NaN are false: `dt < 0.f` would let NaN
    // through, and so would the upper limit below. With a limit of 0.1, 0.25 becomes 0.1 and -1
    // becomes 0.
    if (!(dt >= 0.f)) dt = 0.f;  // NaN and negative
    if (dt > options_.max_frame_seconds) dt = options_.max_frame_seconds;
    ghost_->before_step(runtime_);
    runtime_.step(dt);
    ghost_->after_step(runtime_);
    r.stepped = true;
  }
  in_frame_ = false;
  r.quit = runtime_.quit_requested();
  if (recorder_) recorder_->end_frame(input, log_from);
  return r;
}

ActionOutcome Session::act(const PlayerAction& action) {
  FrameInput in;
  in.actions.push_back(action);
  in.step = false;
  // One action in gives one outcome out, so front() has an element to return.
  return frame(in).outcomes.front();
}

FrameResult Session::step(float seconds) {
  FrameInput in;
  in.seconds = seconds;
  return frame(in);
}

// Press and slide can be refused with a reason; the other kinds report done without checking
// anything in the scene.
ActionOutcome Session::apply(const PlayerAction& a) {
  ActionOutcome out;
  Input& in = runtime_.input();
  switch (a.kind) {
    case PlayerAction::Kind::press: {
      SceneObject* o = a.target.get();
      Button* b = o ? o->find<Button>() : nullptr;
      if (!b) {
        out.reason = o ? "carries no Button" : "the button is gone";
        return out;
      }
      out.reason = ui_unusable_reason(*b);
      // When click() returns false, the outcome is not done and its reason stays empty.
      if (out.reason.empty()) out.done = b->click();
      return out;
    }
    case PlayerAction::Kind::slide: {
      SceneObject* o = a.target.get();
      Slider* s = o ? o->find<Slider>() : nullptr;
      if (!s) {
        out.reason = o ? "carries no Slider" : "the slider is gone";
        return out;
      }
      out.reason = ui_unusable_reason(*s);
      if (out.reason.empty()) {
        s->set_value(a.value);
        out.done = true;
      }
      return out;
    }
    case PlayerAction::Kind::control:
      if (a.on) {
        in.press(a.control);
      } else {
        in.release(a.control);
      }
      out.done = true;
      return out;
    case PlayerAction::Kind::axes:
      if (a.move) in.set_move_axis(*a.move);
      if (a.look) in.set_look_axis(*a.look);
      out.done = true;
      return out;
    case PlayerAction::Kind::turn:
      in.add_look_turn(a.degrees);
      out.done = true;
      return out;
    case PlayerAction::Kind::focus:
      runtime_.set_focus(a.on);
      out.done = true;
      return out;
  }
  return out;
}

// --- what a player can reach ---------------------------------------------------------------------

namespace {

// The argument a press asks for, with its text converted to 16-bit units once per scan rather
// than once per bound button (an argument can be megabytes long).
struct WantedArg {
  // Keeps a reference, so the Json must outlive this object. `text` stays unset for anything but a
  // string, which keeps a number apart from an empty string.
  explicit WantedArg(const Json& j) : json(j) {
    if (j.is_string()) text = to_utf16(j.get_ref<const std::string&>());
  }
  const Json& json;
  std::optional<std::u16string> text;
};

bool arg_matches(const Arg& a, const WantedArg& wanted) {
  const Json& j = wanted.json;
  const bool absent = j.is_null();
  if (std::holds_alternative<std::monostate>(a)) return absent;
  if (absent) return false;
  // Compared as doubles, which hold every int32_t exactly: a wanted 3.0 matches 3, while 3.5 does
  // not.
  if (const auto* i = std::get_if<int32_t>(&a)) return j.is_number() && j.get<double>() == static_cast<double>(*i);
  if (const auto* f = std::get_if<float>(&a)) {
    if (!j.is_number()) return false;
    const double d = j.get<double>();
    // The wanted number is narrowed to float before comparing, since a bound 0.1f widened to
    // double is not equal to 0.1. The range test comes first because converting a double beyond
    // the largest float is undefined.
    return std::fabs(d) <= 3.4028234663852886e38 && static_cast<float>(d) == *f;
  }
  if (const auto* s = std::get_if<std::u16string>(&a)) return wanted.text && *wanted.text == *s;
  return false;
}

// A button a player can reach, though maybe not click now: pressing one that is not
// interactable answers why, so a test sees it rather than "no such button".
bool in_reach(const Button& b) {
  const std::string_view why = ui_unusable_reason(b);
  // Compares the exact text, so the wording here must stay the same as in ui_unusable_reason.
  return why.empty() || (!b.interactable && why == "not interactable");
}

// Handler, component and argument must all match on the same binding; matches spread over two
// bindings do not count. Bindings without a resolved handler are passed over.
bool bound_to(const Button& b, std::string_view handler, const WantedArg& arg, std::string_view component) {
  for (const Binding& bind : b.on_click) {
    if (!bind.handler || bind.handler->name != handler) continue;
    if (!component.empty() && (!bind.type || bind.type->name != component)) continue;
    if (arg_matches(bind.arg, arg)) return true;
  }
  return false;
}

}  // namespace

void Session::refresh_lists() {
  const Scene* scene = runtime_.scene();
  const uint64_t loads = runtime_.scenes_loaded();
  const uint64_t stamp = scene ? scene->structure_stamp() : 0;
  // All three must be unchanged. The pointer alone is not enough, as a new scene could be
  // allocated at the old address, which the load count reveals; the stamp reveals changes within
  // the same scene.
  if (scene == listed_scene_ && loads == listed_loads_ && stamp == listed_stamp_) return;
  listed_scene_ = scene;
  listed_loads_ = loads;
  listed_stamp_ = stamp;
  buttons_.clear();
  sliders_.clear();
  controls_.clear();
  if (!scene) return;
  scene->for_each_object([&](SceneObject& o) {
    // The casts are independent, so an object carrying both a Button and a Slider enters both
    // lists.
    for (const auto& c : o.components()) {
      if (auto* b = dynamic_cast<Button*>(c.get())) buttons_.emplace_back(b);
      if (auto* s = dynamic_cast<Slider*>(c.get())) sliders_.emplace_back(s);
      if (auto* k = dynamic_cast<OnScreenControl*>(c.get())) controls_.emplace_back(k);
    }
  });
}

std::vector<Ref<SceneObject>> Session::reachable_buttons(std::string_view handler, const Json& arg, std::string_view component) {
  refresh_lists();
  std::vector<Ref<SceneObject>> out;
  const WantedArg wanted(arg);
  for (const Ref<Button>& r : buttons_) {
    const Button* b = r.get();
    // A Ref may have gone null since the lists were built, hence the test before the button is
    // used.
    if (b && in_reach(*b) && bound_to(*b, handler, wanted, component)) {
      out.emplace_back(b->object());
    }
  }
  return out;
}

std::vector<std::string> Session::unreachable_buttons(std::string_view handler, const Json& arg, std::string_view component) {
  refresh_lists();
  std::vector<std::string> out;
  const WantedArg wanted(arg);
  for (const Ref<Button>& r : buttons_) {
    const Button* b = r.get();
    // Dead and non-matching buttons drop out first, so the path and reason are built only for
    // buttons the caller asked about.
    if (!b || !bound_to(*b, handler, wanted, component)) continue;
    if (!in_reach(*b)) out.push_back(b->object().path() + " (" + std::string(ui_unusable_reason(*b)) + ")");
  }
  return out;
}

// Stricter than reachable_buttons: a button that is merely not interactable is found there but
// left out here, because ui_usable must hold.
std::vector<Reachable> Session::reachable() {
  refresh_lists();
  std::vector<Reachable> out;
  auto add = [&](Reachable::Kind kind, const Component* c, std::string control) {
    if (!c || !ui_usable(*c)) return;
    out.push_back(Reachable{kind, Ref<SceneObject>(c->object()), layout_rect(c->object()), std::move(control)});
  };
  for (const Ref<Button>& b : buttons_) add(Reachable::Kind::button, b.get(), {});
  for (const Ref<Slider>& s : sliders_) add(Reachable::Kind::slider, s.get(), {});
  // The name is read before add() can test for null, so a control that has gone needs its own
  // check here.
  for (const Ref<OnScreenControl>& k : controls_) add(Reachable::Kind::control, k.get(), k ? k->control : std::string());
  return out;
}

}  // namespace lw
