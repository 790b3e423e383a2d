/*
 * Runs a line-based JSON protocol over a game session. handle_line parses a line, handle checks
 * its depth and shape, dispatch picks the cmd_ method by name, and to_line writes the answer.
 * Argument and lookup helpers throw CommandError, which handle turns into a refusal, so the
 * commands check their arguments before they touch the game. Player actions go through act and
 * frames through step; both drain audio events, so one-shots are kept until the audio command asks
 * for them. Objects are looked up again for each command, by path, handler or component type.
 */
#include "driver/driver.hpp"
#include "platform/digest.hpp"

#include <algorithm>

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <stdexcept>
#include <utility>
#include <vector>

#include "platform/animation.hpp"
#include "platform/portable.hpp"
#include "platform/audio.hpp"
#include "platform/ui.hpp"

namespace lw {
namespace {

// A request the driver refuses: it becomes {"ok":false,"error":...} and nothing else happens.
class CommandError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Helpers refuse a command through this: the exception leaves the nested calls and handle answers
// with its text. Being noreturn, it lets callers use the value they checked right after, as need
// does with its pointer.
[[noreturn]] void fail(const std::string& message) { throw CommandError(message); }

// Upper bound for step's frames and for a command's wait, so one line cannot ask for an unbounded
// run.
constexpr int64_t kMaxFramesPerStep = 10'000'000;
// Limits step's dt and is also handed to a session built from a PrefsStore, so that the session's
// clamp does not cut a frame time step accepts. The message in cmd_step spells out 3600 and has to
// follow a change here.
constexpr double kMaxFrameSeconds = 3600.0;
// When the list grows past this, drain_audio cuts it to half, so the trimming is not repeated for
// each new sound.
constexpr size_t kMaxOneShotsKept = 4096;
constexpr size_t kMaxNamesListed = 24;
// Deepest nesting of arrays and objects a command may hold. Copying, normalising and writing
// JSON recurse per level, so a deeper line is refused before any of that touches it.
constexpr size_t kMaxCommandDepth = 64;

// Used for help and error texts only; dispatch has its own chain of names. A new command needs an
// entry in both, or it either works unlisted or is listed but refused as unknown.
const char* const kCommands[] = {"step", "scene", "objects", "object", "get",  "set",   "press", "slide", "control", "axes",
                                 "move", "aim",   "prefs",   "log",    "audio", "time", "focus", "quit",  "help",
                                 "call", "show",  "hide",    "load",   "reachable", "digest"};

std::string in_quotes(std::string_view s) { return "\"" + std::string(s) + "\""; }

std::string join(const std::vector<std::string>& names) {
  std::string out;
  for (size_t i = 0; i < names.size(); ++i) {
    // With 30 names, 24 are written and the text ends in "... (6 more)". An empty list reads
    // "none", so messages have no empty brackets.
    if (i == kMaxNamesListed) {
      out += ", ... (" + std::to_string(names.size() - i) + " more)";
      break;
    }
    out += (i ? ", " : "") + names[i];
  }
  return out.empty() ? "none" : out;
}

// --- argument checking ---------------------------------------------------------------------

// Rejects keys a command does not take, so a misspelt argument is an error, not a silent default.
void only_keys(const std::string& cmd, const Json& req, std::initializer_list<const char*> allowed) {
  for (const auto& [k, v] : req.items()) {
    if (k == "cmd" || k == "id") continue;
    bool known = false;
    for (const char* a : allowed) known = known || k == a;
    if (!known) {
      std::string list;
      for (const char* a : allowed) list += (list.empty() ? "" : ", ") + std::string(a);
      fail(cmd + ": unknown argument " + in_quotes(k) + " (" + cmd + " takes " + (list.empty() ? "no arguments" : list) + ")");
    }
  }
}

// Returns a pointer into req, valid as long as req is. A key present with JSON null still counts
// as present, so callers see a null value rather than an absent argument.
const Json* arg(const Json& req, const char* key) {
  auto it = req.find(key);
  return it == req.end() ? nullptr : &*it;
}

const Json& need(const std::string& cmd, const Json& req, const char* key, const char* what) {
  const Json* j = arg(req, key);
  if (!j) fail(cmd + ": missing " + in_quotes(key) + " (" + what + ")");
  return *j;
}

[[noreturn]] void mistyped(const std::string& cmd, const char* key, const char* what, const Json& got) {
  fail(cmd + ": " + in_quotes(key) + " must be " + what + ", got " + codec::json_kind(got));
}

std::string need_string(const std::string& cmd, const Json& req, const char* key, const char* what) {
  const Json& j = need(cmd, req, key, what);
  if (!j.is_string()) mistyped(cmd, key, what, j);
  return j.get<std::string>();
}

// Only an absent key gives nullopt. An explicit null or another non-string is refused, so a
// mistaken value is not read as leaving the argument out.
std::optional<std::string> opt_string(const std::string& cmd, const Json& req, const char* key, const char* what) {
  const Json* j = arg(req, key);
  if (!j) return std::nullopt;
  if (!j->is_string()) mistyped(cmd, key, what, *j);
  return j->get<std::string>();
}

bool need_bool(const std::string& cmd, const Json& req, const char* key) {
  const Json& j = need(cmd, req, key, "true or false");
  if (!j.is_boolean()) mistyped(cmd, key, "true or false", j);
  return j.get<bool>();
}

double need_number(const std::string& cmd, const Json& req, const char* key, const char* what) {
  const Json& j = need(cmd, req, key, what);
  if (!j.is_number()) mistyped(cmd, key, what, j);
  return j.get<double>();
}

// NaN fails the comparison and is refused along with the infinities. Callers test this before
// narrowing, because converting a double beyond the float range is undefined in C++.
bool fits_float(double d) { return std::fabs(d) <= static_cast<double>(FLT_MAX); }

float need_float(const std::string& cmd, const Json& req, const char* key, const char* what) {
  const double d = need_number(cmd, req, key, what);
  if (!fits_float(d)) fail(cmd + ": " + in_quotes(key) + " is outside the float range");
  return static_cast<float>(d);
}

// Refuses a wrong length or a non-number as a whole and names the required shape: [1,2] given as a
// position is told to be an array of 3 numbers.
template <int N>
glm::vec<N, float> vec_of(const std::string& cmd, const Json& j, const char* key) {
  const std::string what = "an array of " + std::to_string(N) + " numbers";
  if (!j.is_array() || j.size() != N) mistyped(cmd, key, what.c_str(), j);
  glm::vec<N, float> v;
  for (int i = 0; i < N; ++i) {
    if (!j[i].is_number()) mistyped(cmd, key, what.c_str(), j);
    const double d = j[i].get<double>();
    if (!fits_float(d)) fail(cmd + ": " + in_quotes(key) + " holds a number outside the float range");
    v[i] = static_cast<float>(d);
  }
  return v;
}

// Float fields read JSON numbers as 32-bit floats; a larger magnitude cannot be held.
void check_float_range(const std::string& cmd, const Json& v) {
  // Integers need no test: even the largest 64-bit one, about 1.8e19, lies far below the float
  // limit of about 3.4e38.
  if (v.is_number_float() && !fits_float(v.get<double>())) fail(cmd + ": \"value\" holds a number outside the float range");
  if (v.is_array() || v.is_object()) {
    for (const auto& e : v) check_float_range(cmd, e);
  }
}

// --- finding things in the scene ---------------------------------------------------------------

std::vector<std::string> names_of(const std::vector<SceneObject*>& objs) {
  std::vector<std::string> out;
  for (const SceneObject* o : objs) out.push_back(o->name());
  return out;
}

// The object at `path`, or an error naming the first part of the path that does not exist.
SceneObject& resolve_object(Scene& scene, const std::string& cmd, const std::string& path) {
  // A path has to match one object. Everything past the two size tests only works out the error
  // text, so a valid path does not pay for the walk.
  auto all = scene.find_all(path);
  if (all.size() == 1) return *all.front();
  if (all.size() > 1) fail(cmd + ": path " + in_quotes(path) + " matches " + std::to_string(all.size()) + " objects; names must be unique along a path");
  if (path.empty()) fail(cmd + ": empty path (roots: " + join(names_of(scene.roots())) + ")");
  // Walk down to report where the path leaves the tree.
  std::vector<SceneObject*> level = scene.roots();
  std::string walked;
  size_t start = 0;
  while (true) {
    // Each round narrows level to the children of the one object matched so far. For
    // "Hud/Pause/Ok" where Hud has no Pause, walked is "Hud" by then and the message lists Hud's
    // children.
    const size_t slash = path.find('/', start);
    const std::string part = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    std::vector<SceneObject*> next;
    for (SceneObject* o : level) if (o->name() == part) next.push_back(o);
    if (next.size() != 1) {
      if (walked.empty()) fail(cmd + ": no object at path " + in_quotes(path) + ": no root object " + in_quotes(part) + " (roots: " + join(names_of(level)) + ")");
      if (next.empty()) fail(cmd + ": no object at path " + in_quotes(path) + ": " + in_quotes(walked) + " has no child " + in_quotes(part) + " (children: " + join(names_of(level)) + ")");
      fail(cmd + ": path " + in_quotes(path) + " is ambiguous at " + in_quotes(part));
    }
    walked += (walked.empty() ? "" : "/") + part;
    level = next.front()->children();
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  // Reached when the walk matched each part although find_all returned nothing; it also keeps the
  // function from ending without a result.
  fail(cmd + ": no object at path " + in_quotes(path));
}

// Returns the first component whose type name matches exactly, in the object's own order, or null.
// With two of one type on an object, get and set by path reach the first.
Component* component_on(const SceneObject& o, std::string_view type) {
  for (const auto& c : o.components()) {
    if (c->type_name() == type) return c.get();
  }
  return nullptr;
}

std::vector<std::string> component_names(const SceneObject& o) {
  std::vector<std::string> out;
  for (const auto& c : o.components()) out.emplace_back(c->type_name());
  return out;
}

const ComponentType& known_type(Runtime& rt, const std::string& cmd, const std::string& name) {
  const ComponentType* t = rt.types().find(name);
  if (!t) fail(cmd + ": unknown component type " + in_quotes(name) + " (known: " + join(rt.types().names()) + ")");
  return *t;
}

// The component a get/set addresses: on `path`, or else the only live one of its type (when none
// is live, the only one in the scene).
Component& resolve_component(Scene& scene, const std::string& cmd, const Json& req, const std::string& type) {
  // A path settles the choice: the object must carry the type, whether or not the component is
  // live.
  if (auto path = opt_string(cmd, req, "path", "an object path")) {
    SceneObject& o = resolve_object(scene, cmd, *path);
    Component* c = component_on(o, type);
    if (!c) fail(cmd + ": object " + in_quotes(*path) + " carries no " + type + " (it carries: " + join(component_names(o)) + ")");
    return *c;
  }
  std::vector<Component*> all, live;
  scene.for_each_object([&](SceneObject& o) {
    for (const auto& c : o.components()) {
      if (c->type_name() != type) continue;
      all.push_back(c.get());
      if (c->live()) live.push_back(c.get());
    }
  });
  // Live components win: with one live and two that are not, the live one is chosen. Several live
  // ones, or several with none live, are ambiguous, and the message lists the paths to pick from.
  if (live.size() == 1) return *live.front();
  if (live.empty() && all.size() == 1) return *all.front();
  if (all.empty()) fail(cmd + ": no object in scene " + in_quotes(scene.name()) + " carries a " + type);
  std::vector<std::string> paths;
  for (Component* c : (live.empty() ? all : live)) paths.push_back(c->object().path());
  fail(cmd + ": " + std::to_string(live.empty() ? all.size() : live.size()) + (live.empty() ? " " : " live ") + type +
       " components (on " + join(paths) + "): give \"path\"");
}

// Resolves object paths inside the values of set and call. It reports failure through error and a
// null result instead of throwing, because the field and binding readers hand back their own error
// text.
class SceneResolver : public PathResolver {
 public:
  explicit SceneResolver(Scene& s) : scene_(s) {}
  SceneObject* resolve(std::string_view path, std::string& error) override {
    auto all = scene_.find_all(path);
    if (all.size() == 1) return all.front();
    error = all.empty() ? "no object at path " + in_quotes(path) : "path " + in_quotes(path) + " matches " + std::to_string(all.size()) + " objects";
    return nullptr;
  }

 private:
  Scene& scene_;
};

// Values some built-in components expose besides their stored fields (read-only).
std::optional<Json> extra_field(const Component& c, const std::string& field) {
  // read_field asks here after the stored fields, so a stored field of the same name wins.
  // Animator parameters count only when listed in bool_names. A name added here belongs in
  // field_names too, or the error texts leave it out.
  if (const auto* a = dynamic_cast<const Animator*>(&c)) {
    if (field == "state_time") return Json(a->state_time);
    for (const auto& n : a->bool_names) {
      if (n == field) return Json(a->get_bool(field));
    }
  } else if (const auto* s = dynamic_cast<const AudioSource*>(&c)) {
    if (field == "playing") return Json(s->playing());
  } else if (const auto* p = dynamic_cast<const PanelAnimation*>(&c)) {
    if (field == "shown") return Json(p->shown());
    if (field == "in_view") return Json(p->in_view());
  }
  return std::nullopt;
}

// Lists what read_field accepts, in its order: enabled, stored fields, then the extras. The result
// is used for error messages.
std::vector<std::string> field_names(const ComponentType& t, const Component& c) {
  std::vector<std::string> out{"enabled"};
  for (const auto& f : t.fields) out.push_back(f.name);
  if (const auto* a = dynamic_cast<const Animator*>(&c)) {
    out.emplace_back("state_time");
    for (const auto& n : a->bool_names) out.push_back(n);
  } else if (dynamic_cast<const AudioSource*>(&c)) {
    out.emplace_back("playing");
  } else if (dynamic_cast<const PanelAnimation*>(&c)) {
    out.emplace_back("shown");
    out.emplace_back("in_view");
  }
  return out;
}

Json read_field(const ComponentType& t, const Component& c, const std::string& cmd, const std::string& field) {
  // enabled is held by the component itself and not looked up among the type's fields, so it is
  // tested first and hides a stored field of that name.
  if (field == "enabled") return c.enabled();
  if (const FieldInfo* f = t.field(field)) return f->write(c);
  if (auto extra = extra_field(c, field)) return *extra;
  fail(cmd + ": " + t.name + " has no field " + in_quotes(field) + " (fields: " + join(field_names(t, c)) + ")");
}

// An absent or null argument leaves the brackets empty, as in Play(), while 3 gives Play(3).
// Invalid UTF-8 is replaced so that building a message does not throw.
std::string describe_call(std::string_view handler, const Json* a) {
  return std::string(handler) + "(" + (a && !a->is_null() ? a->dump(-1, ' ', false, Json::error_handler_t::replace) : "") + ")";
}

// Without recursion, so any depth the parser accepted can be measured.
size_t nesting_depth(const Json& j) {
  // A plain value has depth 0, {} has 1 and {"a":[1]} has 2. The explicit stack holds pointers
  // into j, so nothing is copied.
  size_t deepest = 0;
  std::vector<std::pair<const Json*, size_t>> todo{{&j, 1}};
  while (!todo.empty()) {
    const auto [v, depth] = todo.back();
    todo.pop_back();
    if (!v->is_structured()) continue;
    deepest = std::max(deepest, depth);
    for (const Json& child : *v) todo.emplace_back(&child, depth + 1);
  }
  return deepest;
}

bool changes_the_game(const std::string& cmd) {
  // These act on the scene or the runtime directly, so handle records the request itself. press,
  // slide, control, axes and focus are absent because they reach the session through act.
  for (const char* c : {"set", "move", "aim", "time", "call", "show", "hide", "load"}) {
    if (cmd == c) return true;
  }
  return false;
}

// The component that will set this object's pose again on the next frame, if any.
const Component* pose_owner(const SceneObject& o) {
  for (const auto& c : o.components()) {
    // A disabled component does not count. move and aim report the first match as owned_by, to
    // tell the caller that the pose just set may be overwritten.
    if (c->enabled() && c->drives_own_pose()) return c.get();
  }
  return nullptr;
}

Json vec_json(Vec3 v) { return Json::array({v.x, v.y, v.z}); }
// Written as x, y, z, w, the order cmd_move reads, so a rotation from an answer can be sent back
// as it is.
Json quat_json(Quat q) { return Json::array({q.x, q.y, q.z, q.w}); }

// Shortens doubles that hold an exact float: 0.1f is 0.10000000149011612 as a double, its shortest
// float text is 0.1, and that text is read back as the double 0.1. A double that is no exact float
// stays as it is.
void normalize_floats(Json& j) {
  if (j.is_number_float()) {
    const double d = j.get<double>();
    const float f = static_cast<float>(d);
    if (std::isfinite(f) && static_cast<double>(f) == d) {
      char buf[32];
      auto [end, ec] = lw::to_chars(buf, buf + sizeof buf, f);
      if (ec == std::errc()) j = std::strtod(std::string(buf, end).c_str(), nullptr);
    }
  } else if (j.is_array() || j.is_object()) {
    for (auto& v : j) normalize_floats(v);
  }
}

}  // namespace

// Takes the answer by value, since it rewrites the numbers and removes ok. Invalid UTF-8 in names
// is replaced, because a throw from dump here would be outside handle's try block.
std::string to_line(Json answer) {
  normalize_floats(answer);
  // "ok" first, so a reader sees the verdict before the details.
  if (answer.is_object() && answer.contains("ok")) {
    const bool ok = answer["ok"].is_boolean() && answer["ok"].get<bool>();
    answer.erase("ok");
    std::string rest = answer.dump(-1, ' ', false, Json::error_handler_t::replace);
    std::string out = ok ? "{\"ok\":true" : "{\"ok\":false";
    // For an answer of frame 3 the rest is {"frame":3}; its opening brace is dropped and the line
    // becomes {"ok":true,"frame":3}. An empty rest is {} with size 2, so only the closing brace is
    // added.
    if (rest.size() > 2) out += "," + rest.substr(1);
    else out += "}";
    return out;
  }
  return answer.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// --- the session -------------------------------------------------------------------------------

Driver::Driver(std::unique_ptr<Session> session, float default_dt)
    : session_(std::move(session)), runtime_(session_->runtime()), default_dt_(default_dt) {}

// The protocol's own frame time limit stands; the session's clamp is for real-time doors.
Driver::Driver(std::unique_ptr<PrefsStore> prefs, float default_dt)
    : Driver(std::make_unique<Session>(std::move(prefs), static_cast<float>(kMaxFrameSeconds)), default_dt) {}

// Parse errors are caught here because handle, which has its own catch clauses, only starts once
// there is a JSON value. A line that does not parse gets a refusal without an id, as none could be
// read.
std::string Driver::handle_line(std::string_view line) {
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
  Json req;
  bool parsed = false;
  std::string error;
  if (line.find_first_not_of(" \t") == std::string_view::npos) {
    error = "empty line: send one JSON command per line, e.g. {\"cmd\":\"step\"}";
  } else {
    try {
      req = Json::parse(line);
      parsed = true;
    } catch (const Json::exception& e) {
      error = std::string("not valid JSON: ") + e.what();
    }
  }
  if (!parsed) return to_line(Json{{"ok", false}, {"error", error}});
  return to_line(handle(req));
}

// Answers with an object in each case and turns a command's exception into an error text. The id
// is copied to successes and failures alike, so the caller can match answers to requests.
Json Driver::handle(const Json& req) {
  Json answer;
  // Comes first because the steps below may copy the id or argument values. For the same reason
  // this refusal leaves the id out, as the id itself may be the deep part.
  if (const size_t depth = nesting_depth(req); depth > kMaxCommandDepth) {
    answer = Json{{"ok", false},
                  {"error", "the command nests " + std::to_string(depth) + " levels deep; at most " +
                                std::to_string(kMaxCommandDepth) + " are accepted (its id is not echoed)"}};
  } else if (!req.is_object()) {
    answer = Json{{"ok", false}, {"error", "a command is a JSON object {\"cmd\": name, ...}, got " + codec::json_kind(req)}};
  } else {
    const Json* id = arg(req, "id");
    try {
      const Json* cmd = arg(req, "cmd");
      if (!cmd) fail("missing \"cmd\" (one of: " + join({std::begin(kCommands), std::end(kCommands)}) + ")");
      if (!cmd->is_string()) fail("\"cmd\" must be a string, got " + codec::json_kind(*cmd));
      const std::string name = cmd->get<std::string>();
      answer = dispatch(name, req);
      answer["ok"] = true;
      // Commands that change the game outside the player's actions are kept in a recording so
      // a replay through this driver repeats them at the same point.
      if (session_->recording() && changes_the_game(name)) {
        // Reached only after dispatch has returned, so a refused command is not recorded. The id
        // belongs to the caller's exchange and is left out.
        Json kept = req;
        kept.erase("id");
        session_->record_tool(kept);
      }
    } catch (const CommandError& e) {
      answer = Json{{"ok", false}, {"error", e.what()}};
    } catch (const std::exception& e) {
      // A fault in the driver itself: report it and keep the session alive.
      answer = Json{{"ok", false}, {"error", std::string("internal error: ") + e.what()}};
    }
    if (id) answer["id"] = *id;
  }
  // Checked after refused commands too, since a wait may have stepped frames before it failed and
  // the game may have asked to close in them. quit_reported_ keeps the notice to one answer;
  // cmd_quit sets it as well.
  if (runtime_.quit_requested() && !quit_reported_) {
    quit_reported_ = true;
    finished_ = true;
    answer["quit"] = true;
  }
  return answer;
}

Json Driver::dispatch(const std::string& cmd, const Json& req) {
  if (cmd == "step") return cmd_step(req);
  if (cmd == "call") return cmd_call(req);
  if (cmd == "show") return cmd_show(req, true);
  if (cmd == "hide") return cmd_show(req, false);
  if (cmd == "load") return cmd_load(req);
  if (cmd == "reachable") return cmd_reachable(req);
  if (cmd == "digest") return cmd_digest(req);
  if (cmd == "scene") return cmd_scene(req);
  if (cmd == "objects") return cmd_objects(req);
  if (cmd == "object") return cmd_object(req);
  if (cmd == "get") return cmd_get(req);
  if (cmd == "set") return cmd_set(req);
  if (cmd == "press") return cmd_press(req);
  if (cmd == "slide") return cmd_slide(req);
  if (cmd == "control") return cmd_control(req);
  if (cmd == "axes") return cmd_axes(req);
  if (cmd == "move") return cmd_move(req);
  if (cmd == "aim") return cmd_aim(req);
  if (cmd == "prefs") return cmd_prefs(req);
  if (cmd == "log") return cmd_log(req);
  if (cmd == "audio") return cmd_audio(req);
  if (cmd == "time") return cmd_time(req);
  if (cmd == "focus") return cmd_focus(req);
  if (cmd == "quit") return cmd_quit(req);
  if (cmd == "help") {
    only_keys(cmd, req, {});
    return Json{{"commands", std::vector<std::string>(std::begin(kCommands), std::end(kCommands))}};
  }
  fail("unknown command " + in_quotes(cmd) + " (commands: " + join({std::begin(kCommands), std::end(kCommands)}) + ")");
}

// Gives a command the current scene or a refusal. Callers ask again after stepping frames instead
// of keeping the reference, because a requested load replaces the scene at the end of a frame.
Scene& Driver::need_scene() {
  Scene* s = runtime_.scene();
  if (!s) fail("no scene is loaded (the start scene failed to load; {\"cmd\":\"log\"} tells why)");
  return *s;
}

void Driver::drain_audio() {
  for (const AudioEvent& e : audio_cursor_.take(runtime_.audio())) {
    if (e.kind != AudioEvent::Kind::one_shot) continue;
    // The path is looked up now, as the source may be gone by the time someone asks; if it is gone
    // already, the entry keeps a null path. The id is stored so cmd_audio can match entries to
    // sources.
    const Component* c = Ref<Component>::from_id(e.source).get();
    one_shots_.push_back(OneShot{e.source, c ? Json(c->object().path()) : Json(nullptr), e.clip});
  }
  if (one_shots_.size() > kMaxOneShotsKept) {
    // At 4097 entries this drops the oldest 2049 and keeps 2048. The number dropped is added up
    // and reported by cmd_audio.
    const size_t drop = one_shots_.size() - kMaxOneShotsKept / 2;
    one_shots_.erase(one_shots_.begin(), one_shots_.begin() + static_cast<std::ptrdiff_t>(drop));
    one_shots_dropped_ += drop;
  }
}

// --- player actions ------------------------------------------------------------------------------

void Driver::step(int64_t frames, float dt) {
  // Audio is drained after each frame rather than once at the end, so paths are taken close to the
  // sound and the list stays bounded over long runs. A request to quit ends the loop early, so
  // fewer frames than asked may run.
  for (int64_t i = 0; i < frames; ++i) {
    session_->step(dt);
    drain_audio();
    if (runtime_.quit_requested()) break;
  }
}

// Player commands pass through here so that sounds started by the action itself are collected
// without waiting for a frame.
ActionOutcome Driver::act(const PlayerAction& action) {
  const ActionOutcome out = session_->act(action);
  drain_audio();
  return out;
}

// Steps frames until blocked returns an empty string, then returns how many it took. Without a
// wait argument it returns 0 and does not call blocked, so callers must do their own lookup in
// that case.
int64_t Driver::wait_for(const std::string& cmd, const Json& req, const std::function<std::string()>& blocked) {
  const Json* w = arg(req, "wait");
  if (!w) return 0;
  if (!w->is_number_integer()) mistyped(cmd, "wait", "a whole number of frames", *w);
  const int64_t most = w->get<int64_t>();
  if (most < 0 || most > kMaxFramesPerStep) fail(cmd + ": \"wait\" must be 0 to " + std::to_string(kMaxFramesPerStep) + " frames, got " + std::to_string(most));
  // Finding the target may fail on a frame (the scene it is in not loaded yet): that is a reason
  // to wait too, and its message is the one a refusal ends with.
  auto why_not = [&]() -> std::string {
    try {
      return blocked();
    } catch (const CommandError& e) {
      std::string m = e.what();
      // The prefix is removed because the messages below put it in front again.
      if (m.rfind(cmd + ": ", 0) == 0) m.erase(0, cmd.size() + 2);
      return m;
    }
  };
  int64_t stepped = 0;
  // The test comes before each step: with wait 2 the target is tested, a frame runs, it is tested
  // again, a second frame runs, and the third test decides. wait 0 makes one test and runs no
  // frame. A target usable at once costs no frame.
  for (std::string why = why_not(); !why.empty(); why = why_not()) {
    if (runtime_.quit_requested()) fail(cmd + ": the game asked to close after " + std::to_string(stepped) + " frame(s) of waiting; " + why);
    if (stepped == most) fail(cmd + ": stepped " + std::to_string(stepped) + " frame(s) and still cannot act: " + why);
    step(1, default_dt_);
    ++stepped;
  }
  return stepped;
}

// --- commands ----------------------------------------------------------------------------------

Json Driver::cmd_step(const Json& req) {
  const std::string cmd = "step";
  only_keys(cmd, req, {"frames", "dt"});
  int64_t frames = 1;
  if (const Json* f = arg(req, "frames")) {
    if (!f->is_number_integer()) mistyped(cmd, "frames", "a whole number of frames", *f);
    frames = f->get<int64_t>();
    // 0 is accepted and runs nothing; the answer then just reports the current frame and scene.
    if (frames < 0 || frames > kMaxFramesPerStep) fail(cmd + ": \"frames\" must be 0 to " + std::to_string(kMaxFramesPerStep) + ", got " + std::to_string(frames));
  }
  float dt = default_dt_;
  if (arg(req, "dt")) {
    const double d = need_number(cmd, req, "dt", "a frame time in seconds");
    // The negated test would refuse NaN too; 0 is allowed and steps frames in which no time
    // passes.
    if (!(d >= 0.0) || d > kMaxFrameSeconds) fail(cmd + ": \"dt\" must be 0 to 3600 seconds, got " + std::to_string(d));
    dt = static_cast<float>(d);
  }
  step(frames, dt);
  Scene* s = runtime_.scene();
  return Json{{"frame", runtime_.frame_count()}, {"scene", s ? Json(s->name()) : Json(nullptr)}};
}

Json Driver::cmd_scene(const Json& req) {
  only_keys("scene", req, {});
  Scene* s = runtime_.scene();
  return Json{{"scene", s ? Json(s->name()) : Json(nullptr)}, {"frame", runtime_.frame_count()}};
}

Json Driver::cmd_objects(const Json& req) {
  const std::string cmd = "objects";
  only_keys(cmd, req, {"component", "tag"});
  auto type = opt_string(cmd, req, "component", "a component type");
  auto tag = opt_string(cmd, req, "tag", "a tag");
  // One filter is required, as the answer would otherwise list the whole scene. When both are
  // given, an object has to meet both.
  if (!type && !tag) fail(cmd + ": give \"component\" (a component type) or \"tag\" (or both)");
  if (type) known_type(runtime_, cmd, *type);
  Scene& scene = need_scene();
  Json list = Json::array();
  scene.for_each_object([&](SceneObject& o) {
    if (tag && o.tag() != *tag) return;
    Json e{{"path", o.path()}, {"active", o.active_in_scene()}, {"active_self", o.active_self()}};
    if (type) {
      const Component* c = component_on(o, *type);
      if (!c) return;
      e["enabled"] = c->enabled();
    }
    list.push_back(std::move(e));
  });
  return Json{{"objects", std::move(list)}};
}

Json Driver::cmd_object(const Json& req) {
  const std::string cmd = "object";
  only_keys(cmd, req, {"path"});
  const std::string path = need_string(cmd, req, "path", "an object path");
  SceneObject& o = resolve_object(need_scene(), cmd, path);
  Json children = Json::array();
  for (const SceneObject* c : o.children()) children.push_back(c->name());
  Json components = Json::array();
  for (const auto& c : o.components()) components.push_back(Json{{"type", std::string(c->type_name())}, {"enabled", c->enabled()}});
  // active_self is the object's own flag while active also depends on its ancestors, so a shown
  // object under a hidden parent answers true for the first and false for the second.
  return Json{{"path", o.path()},
              {"name", o.name()},
              {"tag", o.tag()},
              {"layer", o.layer()},
              {"active_self", o.active_self()},
              {"active", o.active_in_scene()},
              {"position", vec_json(o.position())},
              {"rotation", quat_json(o.rotation())},
              {"forward", vec_json(o.forward())},
              {"children", std::move(children)},
              {"components", std::move(components)}};
}

Json Driver::cmd_get(const Json& req) {
  const std::string cmd = "get";
  only_keys(cmd, req, {"path", "component", "field"});
  const std::string type = need_string(cmd, req, "component", "a component type");
  const std::string field = need_string(cmd, req, "field", "a field name");
  const ComponentType& t = known_type(runtime_, cmd, type);
  Component& c = resolve_component(need_scene(), cmd, req, type);
  return Json{{"path", c.object().path()}, {"value", read_field(t, c, cmd, field)}};
}

Json Driver::cmd_set(const Json& req) {
  const std::string cmd = "set";
  only_keys(cmd, req, {"path", "component", "field", "value"});
  const std::string type = need_string(cmd, req, "component", "a component type");
  const std::string field = need_string(cmd, req, "field", "a field name");
  const Json& value = need(cmd, req, "value", "the new value");
  // Runs before any lookup or write, so an oversized number leaves the component untouched.
  check_float_range(cmd, value);
  const ComponentType& t = known_type(runtime_, cmd, type);
  Scene& scene = need_scene();
  Component& c = resolve_component(scene, cmd, req, type);
  // The order decides what a name means: enabled, then a stored field, then an animation
  // parameter, then a read-only extra. state_time is held back from the Animator branch so that it
  // ends at the read-only error and does not become a parameter.
  if (field == "enabled") {
    if (!value.is_boolean()) mistyped(cmd, "value", "true or false", value);
    c.set_enabled(value.get<bool>());
  } else if (const FieldInfo* f = t.field(field)) {
    SceneResolver resolver(scene);
    // An empty string means the value was taken; other text is the reason it was refused. The
    // resolver lets a value name scene objects by path.
    const std::string e = f->read(c, value, resolver);
    if (!e.empty()) fail(cmd + ": " + type + "." + field + ": " + e);
  } else if (auto* a = dynamic_cast<Animator*>(&c); a && field != "state_time") {
    // Any other name is a boolean parameter: the controller answers every name it is given.
    if (!value.is_boolean()) mistyped(cmd, "value", "true or false (an animation parameter)", value);
    a->set_bool(field, value.get<bool>());
  } else if (extra_field(c, field)) {
    fail(cmd + ": " + type + "." + field + " is read-only");
  } else {
    fail(cmd + ": " + type + " has no field " + in_quotes(field) + " (fields: " + join(field_names(t, c)) + ")");
  }
  // Deliberately re-read: setters clamp (volumes, fills), so the answer shows what was kept.
  return Json{{"path", c.object().path()}, {"value", read_field(t, c, cmd, field)}};
}

// --- commands for test authors ---------------------------------------------------------------------

Json Driver::cmd_call(const Json& req) {
  const std::string cmd = "call";
  only_keys(cmd, req, {"path", "component", "handler", "arg"});
  const std::string path = need_string(cmd, req, "path", "the object carrying the component");
  const std::string type = need_string(cmd, req, "component", "a component type");
  const std::string handler = need_string(cmd, req, "handler", "a handler name");
  Scene& scene = need_scene();
  resolve_object(scene, cmd, path);  // names where the path leaves the tree
  const ComponentType& t = known_type(runtime_, cmd, type);
  if (!t.handler(handler)) {
    std::vector<std::string> names;
    for (const auto& h : t.handlers) names.push_back(h.name);
    fail(cmd + ": " + type + " has no handler " + in_quotes(handler) + " (handlers: " + join(names) + ")");
  }
  // Goes through the binding reader instead of calling the handler directly, so target, type and
  // argument are checked in one place.
  Json binding{{"target", path}, {"component", type}, {"handler", handler}};
  if (const Json* a = arg(req, "arg")) binding["arg"] = *a;
  Binding b;
  SceneResolver resolver(scene);
  if (const std::string e = codec::BindingCodec::read(b, binding, resolver, runtime_.types()); !e.empty()) fail(cmd + ": " + e);
  // The same containment as a button's click: a fault stops the handler and is logged.
  const uint64_t before = runtime_.log().written();
  scene.invoke(b);
  // The counter tells how many lines the handler added, while lines holds what is still stored. If
  // 5 were added and only 3 are held, kept is 3, so the range cannot start before the first line
  // held.
  const uint64_t n = runtime_.log().written() - before;
  const auto& lines = runtime_.log().lines();
  const size_t kept = static_cast<size_t>(std::min<uint64_t>(n, lines.size()));
  return Json{{"called", describe_call(handler, arg(req, "arg"))},
              {"logged", std::vector<std::string>(lines.end() - static_cast<std::ptrdiff_t>(kept), lines.end())}};
}

Json Driver::cmd_show(const Json& req, bool show) {
  const std::string cmd = show ? "show" : "hide";
  only_keys(cmd, req, {"path"});
  SceneObject& o = resolve_object(need_scene(), cmd, need_string(cmd, req, "path", "an object path"));
  // As the game does it: showing runs creation and activation calls at once, inside this call.
  o.set_active(show);
  return Json{{"path", o.path()}, {"active_self", o.active_self()}, {"active", o.active_in_scene()}};
}

Json Driver::cmd_load(const Json& req) {
  const std::string cmd = "load";
  only_keys(cmd, req, {"scene"});
  const std::string name = need_string(cmd, req, "scene", "a scene name");
  if (!runtime_.has_scene(name)) fail(cmd + ": no scene named " + in_quotes(name) + " (scenes: " + join(runtime_.scene_names()) + ")");
  runtime_.load_scene(name);
  return Json{{"requested", name}, {"note", "the scene is replaced at the end of the next frame"}};
}

Json Driver::cmd_reachable(const Json& req) {
  const std::string cmd = "reachable";
  only_keys(cmd, req, {});
  need_scene();
  Json items = Json::array();
  for (const Reachable& r : session_->reachable()) {
    const SceneObject* o = r.object.get();
    if (!o) continue;
    Json item{{"path", o->path()},
              {"rect", Json::array({r.rect.x, r.rect.y, r.rect.w, r.rect.h})}};
    // Buttons and sliders list their bindings, from which a caller can take a button's handler
    // name for press; a control carries the name that the control command takes.
    switch (r.kind) {
      case Reachable::Kind::button: {
        item["kind"] = "button";
        Json binds = Json::array();
        if (const Button* b = o->find<Button>()) {
          for (const Binding& bind : b->on_click) binds.push_back(codec::BindingCodec::write(bind));
        }
        item["bindings"] = std::move(binds);
        break;
      }
      case Reachable::Kind::slider: {
        item["kind"] = "slider";
        Json binds = Json::array();
        if (const Slider* sl = o->find<Slider>()) {
          item["value"] = sl->value();
          for (const Binding& bind : sl->on_change) binds.push_back(codec::BindingCodec::write(bind));
        }
        item["bindings"] = std::move(binds);
        break;
      }
      case Reachable::Kind::control:
        item["kind"] = "control";
        item["control"] = r.control;
        break;
    }
    items.push_back(std::move(item));
  }
  return Json{{"reachable", std::move(items)}};
}

Json Driver::cmd_digest(const Json& req) {
  only_keys("digest", req, {});
  return Json{{"digest", digest_hex(session_->digest())}, {"frame", runtime_.frame_count()}};
}

Json Driver::cmd_press(const Json& req) {
  const std::string cmd = "press";
  only_keys(cmd, req, {"path", "handler", "arg", "component", "wait"});
  auto path = opt_string(cmd, req, "path", "an object path");
  auto handler = opt_string(cmd, req, "handler", "a handler name");
  // path and handler are two ways to name one button, so one is required and both together are
  // refused. arg and component narrow a handler search and have no use with a path.
  if (path && handler) fail(cmd + ": give \"path\" or \"handler\", not both");
  if (!path && !handler) fail(cmd + ": give \"path\" (the button's object) or \"handler\" (what the button is bound to)");
  if (path && (arg(req, "arg") || arg(req, "component"))) fail(cmd + ": \"arg\" and \"component\" go with \"handler\", not with \"path\"");
  const std::string component = opt_string(cmd, req, "component", "a component type").value_or("");
  if (!component.empty()) known_type(runtime_, cmd, component);
  const bool waits = arg(req, "wait") != nullptr;
  SceneObject* target = nullptr;
  // The button is looked up again on each test, since a stepped frame may replace the scene and
  // leave the earlier pointer dangling. The last lookup has no frame after it, so it leaves target
  // ready to press.
  const int64_t waited = wait_for(cmd, req, [&]() -> std::string {
    target = find_button(cmd, req, path, handler, component);
    const std::string_view why = ui_unusable_reason(*target->find<Button>());
    return why.empty() ? std::string() : target->path() + " (" + std::string(why) + ")";
  });
  // Without a wait the lambda above has not run, so the lookup happens here. Whether the button
  // can be used is then left to act, whose outcome fills pressed and reason.
  if (!waits) target = find_button(cmd, req, path, handler, component);
  // Copied before the press, so the answer does not depend on what the click does to the object.
  const std::string target_path = target->path();
  const ActionOutcome out = act(PlayerAction::press(*target));
  Json answer{{"pressed", out.done}, {"path", target_path}};
  if (!out.done) answer["reason"] = out.reason;
  if (waits) answer["waited"] = waited;
  return answer;
}

SceneObject* Driver::find_button(const std::string& cmd, const Json& req, const std::optional<std::string>& path,
                                 const std::optional<std::string>& handler, const std::string& component) {
  Scene& scene = need_scene();
  SceneObject* target = nullptr;
  if (path) {
    target = &resolve_object(scene, cmd, *path);
    if (!target->find<Button>()) fail(cmd + ": object " + in_quotes(*path) + " carries no Button (it carries: " + join(component_names(*target)) + ")");
  } else {
    const Json* a = arg(req, "arg");
    // An absent arg is passed on as null. Several matches are refused rather than pressing the
    // first, since a wrong choice would go unnoticed.
    const auto found = session_->reachable_buttons(*handler, a ? *a : Json(), component);
    if (found.size() > 1) {
      std::vector<std::string> paths;
      for (const auto& m : found) paths.push_back(m->path());
      fail(cmd + ": " + std::to_string(found.size()) + " buttons a player can reach are bound to " + describe_call(*handler, a) + " (" + join(paths) + "): press one by \"path\"");
    }
    if (found.empty()) {
      // Name the bound buttons a player cannot reach now, which is usually the mistake.
      const std::vector<std::string> elsewhere = session_->unreachable_buttons(*handler, a ? *a : Json(), component);
      fail(cmd + ": no button a player can reach is bound to " + describe_call(*handler, a) +
           (elsewhere.empty() ? std::string(" in scene ") + in_quotes(scene.name()) : "; bound but out of reach: " + join(elsewhere)));
    }
    target = found.front().get();
  }
  return target;
}

Json Driver::cmd_slide(const Json& req) {
  const std::string cmd = "slide";
  only_keys(cmd, req, {"path", "value", "wait"});
  const std::string path = need_string(cmd, req, "path", "an object path");
  const float v = need_float(cmd, req, "value", "a number");
  // Shared by the wait test and the final lookup, so the object is found afresh after any frames
  // stepped.
  auto find = [&]() -> SceneObject& {
    SceneObject& o = resolve_object(need_scene(), cmd, path);
    if (!o.find<Slider>()) fail(cmd + ": object " + in_quotes(path) + " carries no Slider (it carries: " + join(component_names(o)) + ")");
    return o;
  };
  const int64_t waited = wait_for(cmd, req, [&]() -> std::string {
    const std::string_view why = ui_unusable_reason(*find().find<Slider>());
    return why.empty() ? std::string() : path + " (" + std::string(why) + ")";
  });
  SceneObject& o = find();
  const ActionOutcome out = act(PlayerAction::slide(o, v));
  // The value is read back from the slider, so it shows what was kept and not what was sent.
  Json answer{{"slid", out.done}, {"value", o.find<Slider>()->value()}};
  if (!out.done) answer["reason"] = out.reason;
  if (arg(req, "wait")) answer["waited"] = waited;
  return answer;
}

Json Driver::cmd_control(const Json& req) {
  const std::string cmd = "control";
  only_keys(cmd, req, {"name", "down"});
  const std::string name = need_string(cmd, req, "name", "an on-screen control name");
  if (name.empty()) fail(cmd + ": \"name\" must not be empty");
  const bool down = need_bool(cmd, req, "down");
  act(PlayerAction::hold(name, down));
  return Json::object();
}

Json Driver::cmd_axes(const Json& req) {
  const std::string cmd = "axes";
  only_keys(cmd, req, {"move", "look"});
  std::optional<Vec2> move, look;
  // Both are parsed before act runs, so a bad look does not leave move applied. An axis left out
  // stays an empty optional and reaches the action as such.
  if (const Json* m = arg(req, "move")) move = vec_of<2>(cmd, *m, "move");
  if (const Json* l = arg(req, "look")) look = vec_of<2>(cmd, *l, "look");
  if (!move && !look) fail(cmd + ": give \"move\" [x,y] and/or \"look\" [x,y]");
  act(PlayerAction::axes(move, look));
  const Vec2 mv = runtime_.input().move_axis(), lk = runtime_.input().look_axis();
  return Json{{"move", {mv.x, mv.y}}, {"look", {lk.x, lk.y}}};
}

Json Driver::cmd_move(const Json& req) {
  const std::string cmd = "move";
  only_keys(cmd, req, {"path", "position", "rotation"});
  const std::string path = need_string(cmd, req, "path", "an object path");
  std::optional<Vec3> pos;
  std::optional<Quat> rot;
  if (const Json* p = arg(req, "position")) pos = vec_of<3>(cmd, *p, "position");
  if (const Json* r = arg(req, "rotation")) {
    if (r->is_array() && r->size() == 3) {
      rot = euler_degrees(vec_of<3>(cmd, *r, "rotation"));
    } else if (r->is_array() && r->size() == 4) {
      const Vec4 q = vec_of<4>(cmd, *r, "rotation");
      // A zero quaternion cannot be normalised below: dividing by its length would not give a
      // rotation.
      if (!(glm::length(q) > 1e-6f)) fail(cmd + ": \"rotation\" [0,0,0,0] is no rotation");
      // The constructor takes w first while the protocol sends it last, so [0,0,0,1] becomes the
      // identity.
      rot = Quat(q.w, q.x, q.y, q.z);
    } else {
      mistyped(cmd, "rotation", "Euler degrees [x,y,z] or a quaternion [x,y,z,w]", *r);
    }
  }
  if (!pos && !rot) fail(cmd + ": give \"position\" and/or \"rotation\"");
  // Looked up after the arguments have passed their checks, so a refusal does not leave the object
  // half moved.
  SceneObject& o = resolve_object(need_scene(), cmd, path);
  if (pos) o.set_position(*pos);
  if (rot) o.set_rotation(glm::normalize(*rot));
  Json answer{{"position", vec_json(o.position())}, {"rotation", quat_json(o.rotation())}};
  if (const Component* owner = pose_owner(o)) answer["owned_by"] = std::string(owner->type_name());
  return answer;
}

Json Driver::cmd_aim(const Json& req) {
  const std::string cmd = "aim";
  only_keys(cmd, req, {"path", "at"});
  const std::string path = need_string(cmd, req, "path", "an object path");
  const std::string at = need_string(cmd, req, "at", "the path of the object to aim at");
  Scene& scene = need_scene();
  SceneObject& o = resolve_object(scene, cmd, path);
  const SceneObject& target = resolve_object(scene, cmd, at);
  const Vec3 dir = target.position() - o.position();
  if (!(glm::length(dir) > 1e-6f)) fail(cmd + ": " + in_quotes(path) + " and " + in_quotes(at) + " are at the same place: no direction to aim along");
  o.set_rotation(look_rotation(dir));
  Json answer{{"rotation", quat_json(o.rotation())}, {"forward", vec_json(o.forward())}};
  if (const Component* owner = pose_owner(o)) answer["owned_by"] = std::string(owner->type_name());
  return answer;
}

Json Driver::cmd_prefs(const Json& req) {
  const std::string cmd = "prefs";
  const std::string op = need_string(cmd, req, "op", "get_int, get_float, set_int, set_float, has or delete_all");
  PrefsStore& p = runtime_.prefs();
  if (op == "delete_all") {
    only_keys(cmd, req, {"op"});
    p.delete_all();
    return Json::object();
  }
  // The accepted keys depend on op, so op is read first: a value sent with get_int is refused as
  // an unknown argument.
  const bool is_set = op == "set_int" || op == "set_float";
  if (!is_set && op != "get_int" && op != "get_float" && op != "has") {
    fail(cmd + ": unknown op " + in_quotes(op) + " (ops: get_int, get_float, set_int, set_float, has, delete_all)");
  }
  if (is_set) {
    only_keys(cmd, req, {"op", "key", "value"});
  } else {
    only_keys(cmd, req, {"op", "key"});
  }
  const std::string key = need_string(cmd, req, "key", "a key name");
  if (op == "get_int") return Json{{"value", p.get_int(key)}};
  if (op == "get_float") return Json{{"value", p.get_float(key)}};
  if (op == "has") return Json{{"value", p.has_key(key)}};
  const Json& v = need(cmd, req, "value", op == "set_int" ? "an int32" : "a number");
  if (op == "set_int") {
    if (!v.is_number_integer()) mistyped(cmd, "value", "an int32", v);
    const auto x = v.get<int64_t>();
    // The JSON library holds large positive numbers as unsigned, and 18446744073709551615 would
    // read as -1 and pass the first two tests; the unsigned test catches it.
    if (x < INT32_MIN || x > INT32_MAX || (v.is_number_unsigned() && v.get<uint64_t>() > INT32_MAX)) fail(cmd + ": \"value\" is outside the int32 range");
    p.set_int(key, static_cast<int32_t>(x));
  } else {
    p.set_float(key, need_float(cmd, req, "value", "a number"));
  }
  return Json::object();
}

Json Driver::cmd_log(const Json& req) {
  only_keys("log", req, {});
  return Json{{"lines", runtime_.log().drain()}};
}

Json Driver::cmd_audio(const Json& req) {
  only_keys("audio", req, {});
  // Collects what is still waiting, so the report includes sounds up to this moment.
  drain_audio();
  Json sources = Json::array();
  if (Scene* scene = runtime_.scene()) {
    scene->for_each_object([&](SceneObject& o) {
      for (const auto& c : o.components()) {
        const auto* s = dynamic_cast<const AudioSource*>(c.get());
        if (!s) continue;
        Json shots = Json::array();
        // Matched by handle id and not by path. A one-shot whose source is gone therefore appears
        // only in the overall list built below.
        for (const OneShot& e : one_shots_) {
          if (e.source == s->handle_id()) shots.push_back(e.clip);
        }
        sources.push_back(Json{{"path", o.path()},
                               {"enabled", s->enabled()},
                               {"volume", s->volume()},
                               {"clip", s->clip},
                               {"loop", s->loop},
                               {"playing", s->playing()},
                               {"one_shots", std::move(shots)}});
      }
    });
  }
  Json all = Json::array();
  for (const OneShot& e : one_shots_) all.push_back(Json{{"path", e.path}, {"clip", e.clip}});
  Json answer{{"listener_volume", runtime_.listener_volume()}, {"sources", std::move(sources)}, {"one_shots", std::move(all)}};
  if (one_shots_dropped_) answer["one_shots_dropped"] = one_shots_dropped_;
  // The list is handed out once: a second audio command reports only later sounds, and the dropped
  // count starts again.
  one_shots_.clear();
  one_shots_dropped_ = 0;
  return answer;
}

Json Driver::cmd_time(const Json& req) {
  only_keys("time", req, {});
  return Json{{"time_scale", runtime_.time_scale()},
              {"game_time", runtime_.game_time()},
              {"unscaled_time", runtime_.unscaled_time()},
              {"delta_time", runtime_.delta_time()},
              {"frame", runtime_.frame_count()}};
}

Json Driver::cmd_focus(const Json& req) {
  only_keys("focus", req, {"value"});
  act(PlayerAction::focus(need_bool("focus", req, "value")));
  return Json::object();
}

Json Driver::cmd_quit(const Json& req) {
  only_keys("quit", req, {});
  // Ends the session from the caller's side without asking the runtime to quit. Setting
  // quit_reported_ keeps handle from adding its own notice in a later answer.
  finished_ = true;
  quit_reported_ = true;
  return Json{{"quit", true}};
}

}  // namespace lw
