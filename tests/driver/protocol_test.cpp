// The driver's protocol in-process: every command, every refusal, and the session going on
// after each. The fixture scene uses built-in components plus a small Probe whose handlers and
// hooks record what the driver made happen.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "driver/driver.hpp"
#include "platform/animation.hpp"
#include "platform/audio.hpp"
#include "platform/ui.hpp"

namespace lw {
namespace {

// Stands in for game code: handlers leave their argument or a count in a field, and on_update
// copies what the input looks like from inside a frame. Tests then compare these fields with the
// driver's answers, so an answer that claims an effect is checked against the effect itself.
class Probe : public Component {
  LW_COMPONENT(Probe)
 public:
  int32_t picked = 0;
  int32_t taps = 0;
  int32_t changes = 0;
  int32_t focus_losses = 0;
  // Counted once per frame from the edges and the held state, so a key held for three frames gives
  // one down and three held frames.
  int32_t downs = 0, ups = 0, held_frames = 0;
  std::u16string said;
  float scale = 0.f;
  int32_t secret = 7;  // internal
  // Starts empty and is read through the protocol as null; once set, it is answered as the path of
  // the object.
  Ref<SceneObject> buddy;
  std::vector<int32_t> numbers{1, 2, 3};
  Vec2 move_seen{0.f}, look_seen{0.f};

  // The fixture's buttons pass different numbers, so the value left here tells which of them ran;
  // 0 means that none did.
  void Pick(int32_t v) { picked = v; }
  void Tap() { ++taps; }
  void Changed() { ++changes; }
  void Say(std::u16string s) { said = std::move(s); }
  void Scale(float f) { scale = f; }
  void Quit() { runtime().request_quit(); }
  void Beep() { object().require<AudioSource>().play_one_shot("beep"); }
  void Other() { runtime().load_scene("other"); }
  void Pause() { runtime().set_time_scale(0.f); }
  // Dereferences an empty reference to raise a fault in the middle of a handler. The tests expect
  // the runtime to catch it, log it and carry on.
  void Fault() { Ref<SceneObject>{}->set_active(false); }

  // Input is read here rather than when a command arrives, so these counters show what a frame
  // saw. Without a step they do not move, whatever the driver was told.
  void on_update() override {
    const Input& in = runtime().input();
    downs += in.went_down("Fire") ? 1 : 0;
    ups += in.went_up("Fire") ? 1 : 0;
    held_frames += in.held("Fire") ? 1 : 0;
    move_seen = in.move_axis();
    look_seen = in.look_axis();
  }
  // Counts losses alone, so a regained focus must leave the number as it was.
  void on_focus(bool has_focus) override { focus_losses += has_focus ? 0 : 1; }

  // Fields and handlers are reached by the names given here, so a member left out could not be
  // named in a command or a scene binding. Entries made with internal are still open to get and
  // set, as the tests on secret show.
  static void describe(TypeBuilder<Probe>& t) {
    t.field("picked", &Probe::picked).field("taps", &Probe::taps).field("changes", &Probe::changes);
    t.field("said", &Probe::said).field("scale", &Probe::scale).field("buddy", &Probe::buddy).field("numbers", &Probe::numbers);
    t.internal("secret", &Probe::secret).internal("focus_losses", &Probe::focus_losses);
    t.internal("downs", &Probe::downs).internal("ups", &Probe::ups).internal("held_frames", &Probe::held_frames);
    t.internal("move_seen", &Probe::move_seen).internal("look_seen", &Probe::look_seen);
    t.handler("Pick", &Probe::Pick).handler("Tap", &Probe::Tap).handler("Changed", &Probe::Changed);
    t.handler("Say", &Probe::Say).handler("Scale", &Probe::Scale).handler("Quit", &Probe::Quit);
    t.handler("Beep", &Probe::Beep).handler("Other", &Probe::Other).handler("Pause", &Probe::Pause);
    t.handler("Fault", &Probe::Fault);
  }
};

// Builds one binding to the Probe on Logic. The argument is pasted in as raw JSON, so a string has
// to bring its own quotes; a null pointer leaves the key out altogether, which is different from
// any argument value. For example, Pick with "3" ends in "handler":"Pick","arg":3}.
std::string bind(const char* handler, const char* arg = nullptr) {
  std::string b = R"({"target":"Logic","component":"Probe","handler":")" + std::string(handler) + "\"";
  if (arg) b += std::string(",\"arg\":") + arg;
  return b + "}";
}
// The extra text lands inside the Button component, after its type, and must start with its own
// comma. The bindings text may hold several bindings joined by commas, as the Fault button does.
std::string button(const char* name, const std::string& bindings, const char* extra = "") {
  return R"({"name":")" + std::string(name) + R"(","components":[{"type":"Button")" + extra + R"(,"on_click":[)" + bindings + "]}]}";
}

// Many tests lean on the exact contents: 14 buttons with Play first, two sliders, two images of
// which one is hidden, one Animator, and two roots named Twin to make a path ambiguous. Play,
// Locked, Back, Ghost and Off each stand for one case of being usable or not. Adding an object or
// a component can change counts, orders and the "only one" lookups.
std::string fixture() {
  return R"({"objects":[
    {"name":"Logic","components":[{"type":"Probe"},{"type":"AudioSource","clip":"fx","volume":0.75}]},
    {"name":"Hero","tag":"Player","layer":2,"position":[1,2,3],
     "components":[{"type":"Animator","parameters":["laser","complete"]},{"type":"Look"}],
     "children":[{"name":"Gun","position":[0,1,0]}]},
    {"name":"Target","tag":"enemy","position":[1,2,13]},
    {"name":"Twin","components":[{"type":"Look"}]},
    {"name":"Twin","components":[{"type":"Look"}]},
    {"name":"Speaker","components":[{"type":"AudioSource","clip":"music","loop":true,"play_on_start":true,"volume":0.5}]},
    {"name":"Canvas","components":[{"type":"Canvas"}],"children":[
      {"name":"Menu","components":[{"type":"PanelAnimation","starts_in_view":true}],"children":[
        )" + button("Play", bind("Pick", "3")) + "," + button("Locked", bind("Pick", "4"), R"(,"interactable":false)") + "," +
         button("Left", bind("Tap")) + "," + button("Right", bind("Tap")) + "," + button("Quit", bind("Quit")) + "," +
         button("Hello", bind("Say", R"("hi")")) + "," + button("Half", bind("Scale", "0.5")) + "," +
         button("Beep", R"({"target":"Logic","component":"Probe","handler":"Beep"})") + "," + button("Other", bind("Other")) + "," +
         button("Pause", bind("Pause")) + "," + button("Fault", bind("Fault") + "," + bind("Pick", "8")) + "," +
         button("Off", bind("Pick", "6"), R"(,"enabled":false)") + R"(,
        {"name":"Volume","components":[{"type":"Slider","min":0,"max":1,"value":0.5,"on_change":[)" + bind("Changed") + R"(]}]},
        {"name":"Label","components":[{"type":"Text","text":"hello"},{"type":"Image"}]}
      ]},
      {"name":"Settings","components":[{"type":"PanelAnimation","starts_in_view":false,"duration":0.1}],"children":[
        )" + button("Back", bind("Pick", "9")) + R"(,
        {"name":"Music","components":[{"type":"Slider","value":0.2}]}
      ]},
      {"name":"Hidden","active":false,"children":[
        {"name":"Ghost","components":[{"type":"Button","on_click":[)" + bind("Pick", "5") + R"(]},{"type":"Image"}]}]}
    ]}
  ]})";
}

class ProtocolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The frame time given here is what a step without dt uses, so the times expected below are
    // multiples of 0.02 s.
    d = std::make_unique<Driver>(make_memory_prefs(), 0.02f);
    Runtime& rt = d->runtime();
    rt.log().set_echo(false);
    // The type has to be known before the scene text that names it is loaded.
    rt.types().add<Probe>(Probe::describe);
    rt.add_scene_text("fixture", fixture());
    rt.add_scene_text("other", R"({"objects":[{"name":"Elsewhere"}]})");
    // On failure the last log line is shown, since that is where the reason for a refused scene
    // would be found.
    ASSERT_TRUE(rt.load_scene_now("fixture")) << (rt.log().lines().empty() ? "" : rt.log().lines().back());
  }

  // Every answer passes through here, so the rule of one line per answer is checked along with
  // whatever the test is about. The parse also fails loudly if the answer is not valid JSON.
  Json send(const std::string& line) {
    const std::string out = d->handle_line(line);
    EXPECT_EQ(out.find('\n'), std::string::npos) << "an answer is one line: " << out;
    return Json::parse(out);
  }
  // The check does not end the test: the answer is handed back even when it is a refusal, and the
  // message shows both the command and the full reply.
  Json ok(const std::string& line) {
    Json a = send(line);
    EXPECT_EQ(a.value("ok", false), true) << line << " -> " << a.dump();
    return a;
  }
  // The names are pasted in without escaping, which suits the plain names of the fixture but not
  // one with a quote or a backslash.
  Json get(const std::string& path, const std::string& type, const std::string& field) {
    return ok(R"({"cmd":"get","path":")" + path + R"(","component":")" + type + R"(","field":")" + field + "\"}")["value"];
  }
  // Looked up anew on each call instead of being kept, because a scene load replaces the objects.
  // It dereferences the result directly, so it may be used only while a scene with Logic and its
  // Probe is loaded.
  Probe& probe() { return *d->runtime().scene()->find("Logic")->find<Probe>(); }

  std::unique_ptr<Driver> d;
};

// --- refusals: each answered ok:false with a message that names the problem; nothing happens ---

struct Refusal {
  const char* line;
  // A part of the expected message, not the whole of it.
  const char* says;
};

// All the lines go to one session, one after another, and the state is examined after the last. A
// refused line that did part of its work before failing would therefore show up at the end.
TEST_F(ProtocolTest, every_bad_line_is_refused_with_a_clear_message_and_changes_nothing) {
  // Some refusals depend on the value and not on its JSON type: 1e300 is a fine double but too big
  // for a float, 4294967296 is 2 to the power of 32 and so beyond an int32, the quaternion
  // [0,0,0,0] has no length to normalise by, and an object aimed at itself has no direction to
  // face.
  const Refusal cases[] = {
      {"garbage", "not valid JSON"},
      {"{\"cmd\":\"step\"", "not valid JSON"},
      {"", "empty line"},
      {"   ", "empty line"},
      {"[1,2]", "JSON object"},
      {"42", "JSON object"},
      {"{}", "missing \"cmd\""},
      {R"({"cmd":5})", "\"cmd\" must be a string"},
      {R"({"cmd":"jump"})", "unknown command \"jump\""},
      {R"({"cmd":"step","frames":"2"})", "\"frames\" must be a whole number"},
      {R"({"cmd":"step","frames":1.5})", "\"frames\" must be a whole number"},
      {R"({"cmd":"step","frames":-1})", "\"frames\" must be 0 to"},
      {R"({"cmd":"step","dt":-0.1})", "\"dt\" must be 0 to 3600"},
      {R"({"cmd":"step","dt":"fast"})", "\"dt\" must be a frame time"},
      {R"({"cmd":"step","frame":2})", "unknown argument \"frame\" (step takes frames, dt)"},
      {R"({"cmd":"scene","x":1})", "scene takes no arguments"},
      {R"({"cmd":"objects"})", "give \"component\""},
      {R"({"cmd":"objects","component":"Nope"})", "unknown component type \"Nope\""},
      {R"({"cmd":"object"})", "missing \"path\""},
      {R"({"cmd":"object","path":7})", "\"path\" must be an object path, got an integer"},
      {R"({"cmd":"object","path":"Hero/Sword"})", "\"Hero\" has no child \"Sword\" (children: Gun)"},
      {R"({"cmd":"object","path":"Villain"})", "no root object \"Villain\""},
      {R"({"cmd":"object","path":"Twin"})", "matches 2 objects"},
      {R"({"cmd":"get","path":"Hero","field":"state"})", "missing \"component\""},
      {R"({"cmd":"get","path":"Hero","component":"Animator"})", "missing \"field\""},
      {R"({"cmd":"get","path":"Hero","component":"Text","field":"text"})", "object \"Hero\" carries no Text (it carries: Animator, Look)"},
      {R"({"cmd":"get","path":"Hero","component":"Animator","field":"speed"})", "Animator has no field \"speed\""},
      {R"({"cmd":"get","component":"Slider","field":"value"})", "2 live Slider components"},
      {R"({"cmd":"get","component":"Camera","field":"fov"})", "no object in scene \"fixture\" carries a Camera"},
      {R"({"cmd":"set","path":"Logic","component":"Probe","field":"picked"})", "missing \"value\""},
      {R"({"cmd":"set","path":"Logic","component":"Probe","field":"picked","value":"three"})", "Probe.picked: expected an integer"},
      {R"({"cmd":"set","path":"Logic","component":"Probe","field":"buddy","value":"Nobody"})", "no object at path \"Nobody\""},
      {R"({"cmd":"set","path":"Logic","component":"Probe","field":"scale","value":1e300})", "outside the float range"},
      {R"({"cmd":"set","path":"Hero","component":"Animator","field":"laser","value":1})", "true or false"},
      {R"({"cmd":"set","path":"Speaker","component":"AudioSource","field":"playing","value":false})", "read-only"},
      {R"({"cmd":"press"})", "give \"path\""},
      {R"({"cmd":"press","path":"Canvas/Menu/Play","handler":"Pick"})", "not both"},
      {R"({"cmd":"press","path":"Canvas/Menu/Play","arg":3})", "go with \"handler\""},
      {R"({"cmd":"press","path":"Canvas/Menu/Label"})", "carries no Button"},
      {R"({"cmd":"press","path":"Canvas/Menu/Nope"})", "has no child \"Nope\""},
      {R"({"cmd":"press","handler":"Pick","arg":77})", "no button a player can reach is bound to Pick(77) in scene"},
      {R"({"cmd":"press","handler":"Pick","arg":5})", "bound but out of reach: Canvas/Hidden/Ghost (not active in the scene)"},
      {R"({"cmd":"press","handler":"Pick","arg":9})", "Canvas/Settings/Back (on a panel out of view)"},
      {R"({"cmd":"press","handler":"Pick","arg":6})", "Canvas/Menu/Off (its component is disabled)"},
      {R"({"cmd":"press","handler":"Tap"})", "2 buttons a player can reach are bound to Tap() (Canvas/Menu/Left, Canvas/Menu/Right)"},
      {R"({"cmd":"press","handler":"Pick","arg":3,"component":"Nope"})", "unknown component type"},
      {R"({"cmd":"slide","path":"Canvas/Menu/Play","value":1})", "carries no Slider"},
      {R"({"cmd":"slide","path":"Canvas/Menu/Volume"})", "missing \"value\""},
      {R"({"cmd":"slide","path":"Canvas/Menu/Volume","value":"loud"})", "\"value\" must be a number"},
      {R"({"cmd":"control","name":"Fire"})", "missing \"down\""},
      {R"({"cmd":"control","name":"Fire","down":"yes"})", "\"down\" must be true or false, got a string"},
      {R"({"cmd":"control","name":"","down":true})", "must not be empty"},
      {R"({"cmd":"axes"})", "give \"move\""},
      {R"({"cmd":"axes","move":[1]})", "\"move\" must be an array of 2 numbers"},
      {R"({"cmd":"axes","look":[1,"x"]})", "\"look\" must be an array of 2 numbers"},
      {R"({"cmd":"move","path":"Hero"})", "give \"position\""},
      {R"({"cmd":"move","path":"Hero","position":[1,2]})", "\"position\" must be an array of 3 numbers"},
      {R"({"cmd":"move","path":"Hero","rotation":[0,0,0,0]})", "no rotation"},
      {R"({"cmd":"move","path":"Hero","rotation":[0,0]})", "Euler degrees [x,y,z] or a quaternion"},
      {R"({"cmd":"aim","path":"Hero"})", "missing \"at\""},
      {R"({"cmd":"aim","path":"Hero","at":"Hero"})", "at the same place"},
      {R"({"cmd":"prefs"})", "missing \"op\""},
      {R"({"cmd":"prefs","op":"wipe"})", "unknown op \"wipe\""},
      {R"({"cmd":"prefs","op":"get_int"})", "missing \"key\""},
      {R"({"cmd":"prefs","op":"get_int","key":"A","value":1})", "unknown argument \"value\""},
      {R"({"cmd":"prefs","op":"set_int","key":"A"})", "missing \"value\""},
      {R"({"cmd":"prefs","op":"set_int","key":"A","value":1.5})", "\"value\" must be an int32"},
      {R"({"cmd":"prefs","op":"set_int","key":"A","value":4294967296})", "outside the int32 range"},
      {R"({"cmd":"prefs","op":"set_float","key":"A","value":"x"})", "must be a number"},
      {R"({"cmd":"prefs","op":"delete_all","key":"A"})", "unknown argument \"key\""},
      {R"({"cmd":"log","all":true})", "log takes no arguments"},
      {R"({"cmd":"focus"})", "missing \"value\""},
      {R"({"cmd":"focus","value":0})", "true or false"},
      {R"({"cmd":"quit","now":true})", "quit takes no arguments"},
  };
  for (const Refusal& c : cases) {
    const Json a = send(c.line);
    EXPECT_EQ(a["ok"], false) << c.line;
    // Ends the test if the error is missing or not a string, because the next check reads it as
    // one.
    ASSERT_TRUE(a.contains("error") && a["error"].is_string()) << c.line;
    EXPECT_NE(a["error"].get<std::string>().find(c.says), std::string::npos) << c.line << "\n  says: " << a["error"] << "\n  want: " << c.says;
  }
  // Nothing moved, pressed, stored or stepped, and the session answers as before.
  EXPECT_FALSE(d->finished());
  // Several of the lines were step commands with one bad argument; a count of zero shows that
  // arguments are checked before the first frame runs.
  EXPECT_EQ(d->runtime().frame_count(), 0u);
  EXPECT_EQ(probe().picked, 0);
  EXPECT_EQ(probe().taps, 0);
  // Key A is the one used by all the refused prefs writes.
  EXPECT_FALSE(d->runtime().prefs().has_key("A"));
  EXPECT_EQ(get("Hero", "Animator", "laser"), false);
  EXPECT_EQ(ok(R"({"cmd":"object","path":"Hero"})")["position"], Json::parse("[1,2,3]"));
  // The first accepted step is frame 1, so the refusals did not use up any frame number either.
  EXPECT_EQ(ok(R"({"cmd":"step"})")["frame"], 1);
}

TEST_F(ProtocolTest, commands_without_a_scene_are_refused_but_step_and_prefs_still_work) {
  // A second driver, separate from the one in the fixture, because SetUp has already loaded a
  // scene into that one.
  Driver bare(make_memory_prefs());
  bare.runtime().log().set_echo(false);
  const Json a = Json::parse(bare.handle_line(R"({"cmd":"object","path":"Hero"})"));
  EXPECT_EQ(a["ok"], false);
  EXPECT_NE(a["error"].get<std::string>().find("no scene is loaded"), std::string::npos);
  EXPECT_EQ(Json::parse(bare.handle_line(R"({"cmd":"step","frames":2})"))["frame"], 2);
  // With nothing loaded the name is null and the command still succeeds, whereas looking up an
  // object is refused.
  EXPECT_EQ(Json::parse(bare.handle_line(R"({"cmd":"scene"})"))["scene"], nullptr);
  EXPECT_EQ(Json::parse(bare.handle_line(R"({"cmd":"prefs","op":"has","key":"Coins"})"))["value"], false);
}

TEST_F(ProtocolTest, a_command_nested_past_the_depth_limit_is_refused_whole) {
  // Makes that many opening brackets and as many closing ones, which is valid JSON of exactly the
  // given depth.
  auto nested = [](size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  // The whole line counts: the command object is one level, the value inside it the rest.
  for (const char* slot : {R"({"cmd":"scene","id":)", R"({"cmd":"press","handler":"Pick","arg":)",
                           R"({"cmd":"set","path":"Logic","component":"Probe","field":"numbers","value":)"}) {
    // 63 levels inside the command object make 64, the most allowed. Two of the slots may still
    // refuse such a value for other reasons, so the only claim is that the message is not about
    // nesting.
    const Json fits = send(slot + nested(63) + "}");
    EXPECT_EQ(fits.dump().find("nests"), std::string::npos) << slot << " -> " << fits.dump().substr(0, 200);
    // 64 inner levels make 65, the first depth refused. The very deep case is there because
    // handling that uses the call stack for each level could exhaust it, so the limit has to take
    // effect before any such work.
    for (size_t depth : {64u, 100000u}) {
      const Json a = send(slot + nested(depth) + "}");
      EXPECT_EQ(a["ok"], false) << slot;
      EXPECT_EQ(a["error"], "the command nests " + std::to_string(depth + 1) +
                                " levels deep; at most 64 are accepted (its id is not echoed)")
          << slot;
      // The id is left out even where the deep value was the id itself; echoing it would mean
      // copying the nesting that was just refused.
      EXPECT_FALSE(a.contains("id"));
    }
  }
  EXPECT_EQ(probe().numbers, (std::vector<int32_t>{1, 2, 3}));
}

// The id may be any JSON value, here a string and an object, and it comes back unchanged so that a
// caller can match answers to requests.
TEST_F(ProtocolTest, the_request_id_comes_back_on_success_and_on_failure) {
  EXPECT_EQ(ok(R"({"cmd":"scene","id":"a1"})")["id"], "a1");
  const Json bad = send(R"({"cmd":"object","path":"Nope","id":{"n":2}})");
  EXPECT_EQ(bad["ok"], false);
  EXPECT_EQ(bad["id"], Json::parse(R"({"n":2})"));
}

TEST_F(ProtocolTest, answers_put_the_verdict_first_and_floats_in_their_shortest_form) {
  ok(R"({"cmd":"set","path":"Speaker","component":"AudioSource","field":"volume","value":0.4})");
  // Compared as raw text, because parsing would hide both the order of the keys and the way the
  // number is written. A float 0.4 widened to double would otherwise print as 0.4000000059604645.
  const std::string line = d->handle_line(R"({"cmd":"get","path":"Speaker","component":"AudioSource","field":"volume"})");
  EXPECT_EQ(line, R"({"ok":true,"path":"Speaker","value":0.4})");
  // rfind with position 0 can match only at the start, so this is a test for a prefix.
  EXPECT_EQ(d->handle_line("{}").rfind(R"({"ok":false,"error":)", 0), 0u);
}

// --- frames and time ---

TEST_F(ProtocolTest, step_runs_frames_at_the_default_or_given_frame_time) {
  Json a = ok(R"({"cmd":"step"})");
  EXPECT_EQ(a["frame"], 1);
  EXPECT_EQ(a["scene"], "fixture");
  a = ok(R"({"cmd":"step","frames":4,"dt":0.5})");
  EXPECT_EQ(a["frame"], 5);
  Json t = ok(R"({"cmd":"time"})");
  // One frame at the default 0.02 s and four at 0.5 s make 2.02 s.
  EXPECT_NEAR(t["game_time"].get<double>(), 0.02 + 4 * 0.5, 1e-6);
  EXPECT_EQ(t["frame"], 5);
  EXPECT_EQ(t["time_scale"], 1.0);
  // This is the length of the last frame, not an average over the step.
  EXPECT_EQ(t["delta_time"], 0.5);
  // Zero frames and a zero frame time are different things: this line runs nothing, while the next
  // runs one frame in which no time passes. The count therefore goes from 5 to 6 and the clock
  // stays at 2.02.
  ok(R"({"cmd":"step","frames":0})");
  ok(R"({"cmd":"step","dt":0})");
  t = ok(R"({"cmd":"time"})");
  EXPECT_EQ(t["frame"], 6);
  EXPECT_NEAR(t["game_time"].get<double>(), 2.02, 1e-6);
}

TEST_F(ProtocolTest, time_reports_the_scale_a_handler_set_and_scaled_frames_stand_still) {
  // The handler runs while the command is handled, so the scale is already 0 when the first of the
  // three frames starts.
  ok(R"({"cmd":"press","path":"Canvas/Menu/Pause"})");
  ok(R"({"cmd":"step","frames":3,"dt":0.1})");
  const Json t = ok(R"({"cmd":"time"})");
  EXPECT_EQ(t["time_scale"], 0.0);
  EXPECT_EQ(t["game_time"], 0.0);
  // Unscaled time goes on through the pause, 3 frames of 0.1 s, while game time and the delta seen
  // by components stay at zero.
  EXPECT_NEAR(t["unscaled_time"].get<double>(), 0.3, 1e-6);
  EXPECT_EQ(t["delta_time"], 0.0);
}

TEST_F(ProtocolTest, scene_answers_name_and_frames_and_follows_a_load_at_the_end_of_the_frame) {
  Json s = ok(R"({"cmd":"scene"})");
  EXPECT_EQ(s["scene"], "fixture");
  EXPECT_EQ(s["frame"], 0);
  // The press runs the handler at once, but the handler only asks for the load; the current scene
  // stays in place until a frame has ended.
  ok(R"({"cmd":"press","path":"Canvas/Menu/Other"})");
  EXPECT_EQ(ok(R"({"cmd":"scene"})")["scene"], "fixture");  // a load waits for the frame's end
  EXPECT_EQ(ok(R"({"cmd":"step"})")["scene"], "other");
  EXPECT_EQ(ok(R"({"cmd":"object","path":"Elsewhere"})")["name"], "Elsewhere");
}

// --- reading the scene ---

TEST_F(ProtocolTest, objects_lists_every_carrier_with_its_activity_and_the_component_enabled_flag) {
  const Json a = ok(R"({"cmd":"objects","component":"Button"})")["objects"];
  std::vector<std::string> paths;
  for (const auto& o : a) paths.push_back(o["path"]);
  // Twelve buttons in Menu, one in Settings and one under Hidden: the list covers all carriers,
  // whether a player can reach them or not.
  EXPECT_EQ(paths.size(), 14u);
  EXPECT_EQ(paths.front(), "Canvas/Menu/Play");
  Json ghost, off;
  for (const auto& o : a) {
    if (o["path"] == "Canvas/Hidden/Ghost") ghost = o;
    if (o["path"] == "Canvas/Menu/Off") off = o;
  }
  // Ghost's own flag is on, yet it is not active, because its parent Hidden is switched off.
  EXPECT_EQ(ghost, Json::parse(R"({"path":"Canvas/Hidden/Ghost","active":false,"active_self":true,"enabled":true})"));
  // Off is the opposite case: the object is active and only its component is disabled, so the two
  // flags have to be reported separately.
  EXPECT_EQ(off["enabled"], false);
  EXPECT_EQ(off["active"], true);

  const Json enemies = ok(R"({"cmd":"objects","tag":"enemy"})")["objects"];
  ASSERT_EQ(enemies.size(), 1u);
  EXPECT_EQ(enemies[0]["path"], "Target");
  // A search by tag names no component, so there is no enabled flag to report.
  EXPECT_FALSE(enemies[0].contains("enabled"));
  // A known type that nobody carries gives an empty list; an unknown type name is refused, as the
  // table of bad lines shows.
  EXPECT_TRUE(ok(R"({"cmd":"objects","component":"Camera"})")["objects"].empty());
}

TEST_F(ProtocolTest, object_reports_identity_world_pose_children_and_components) {
  const Json h = ok(R"({"cmd":"object","path":"Hero"})");
  EXPECT_EQ(h["name"], "Hero");
  EXPECT_EQ(h["tag"], "Player");
  EXPECT_EQ(h["layer"], 2);
  EXPECT_EQ(h["active"], true);
  EXPECT_EQ(h["active_self"], true);
  EXPECT_EQ(h["rotation"], Json::parse("[0,0,0,1]"));
  EXPECT_EQ(h["children"], Json::parse(R"(["Gun"])"));
  EXPECT_EQ(h["components"], Json::parse(R"([{"type":"Animator","enabled":true},{"type":"Look","enabled":true}])"));
  // Gun sits at (0,1,0) under Hero at (1,2,3), which adds up to (1,3,3) as Hero is not rotated.
  EXPECT_EQ(ok(R"({"cmd":"object","path":"Hero/Gun"})")["position"], Json::parse("[1,3,3]"));  // world, not local
  const Json ghost = ok(R"({"cmd":"object","path":"Canvas/Hidden/Ghost"})");
  EXPECT_EQ(ghost["active"], false);
  EXPECT_EQ(ghost["active_self"], true);
}

struct FieldCase {
  const char* path;
  const char* type;
  const char* field;
  const char* expected;  // JSON
};

// Nothing is stepped before these reads, so they show the state straight after loading: the
// Animator's state_time is still 0, and Speaker already plays because of play_on_start. Animator
// parameters such as laser and the enabled flag are read the same way as declared fields.
TEST_F(ProtocolTest, get_reads_stored_internal_and_built_in_values_as_json) {
  const FieldCase cases[] = {
      {"Canvas/Menu/Label", "Text", "text", R"("hello")"},
      {"Canvas/Menu/Label", "Image", "fill_amount", "1.0"},
      {"Canvas/Menu/Volume", "Slider", "value", "0.5"},
      {"Canvas/Menu/Volume", "Slider", "min", "0.0"},
      {"Canvas/Menu/Volume", "Slider", "max", "1.0"},
      {"Canvas/Menu/Locked", "Button", "interactable", "false"},
      {"Canvas/Menu/Off", "Button", "enabled", "false"},
      {"Speaker", "AudioSource", "volume", "0.5"},
      {"Speaker", "AudioSource", "playing", "true"},
      {"Hero", "Animator", "state", R"("idle")"},
      {"Hero", "Animator", "laser", "false"},
      {"Hero", "Animator", "state_time", "0.0"},
      {"Canvas/Settings", "PanelAnimation", "in_view", "false"},
      {"Logic", "Probe", "secret", "7"},
      {"Logic", "Probe", "buddy", "null"},
      {"Logic", "Probe", "numbers", "[1,2,3]"},
      {"Canvas/Menu/Play", "Button", "on_click", R"([{"target":"Logic","component":"Probe","handler":"Pick","arg":3}])"},
  };
  for (const FieldCase& c : cases) {
    EXPECT_EQ(get(c.path, c.type, c.field), Json::parse(c.expected)) << c.path << " " << c.type << "." << c.field;
  }
}

TEST_F(ProtocolTest, get_without_a_path_takes_the_only_live_component_then_the_only_one_at_all) {
  Json a = ok(R"({"cmd":"get","component":"Probe","field":"secret"})");
  // Without a path in the command, the answer has to say which object was meant.
  EXPECT_EQ(a["path"], "Logic");
  // Two Images, one on a hidden object: the live one is meant.
  a = ok(R"({"cmd":"get","component":"Image","field":"fill_amount"})");
  EXPECT_EQ(a["path"], "Canvas/Menu/Label");
  // A component that is not live at all is still found when it is the only one.
  ok(R"({"cmd":"set","path":"Hero","component":"Animator","field":"enabled","value":false})");
  // Hero carries the only Animator and it has just been disabled, so no live one is left to
  // prefer; with two such carriers the choice would no longer be clear.
  EXPECT_EQ(ok(R"({"cmd":"get","component":"Animator","field":"enabled"})")["value"], false);
}

TEST_F(ProtocolTest, set_writes_through_the_same_rules_and_answers_what_was_kept) {
  // The answer is the value after the component's own limits were applied: a fill of 2 is kept as
  // 1, and the volume of -3 below is kept as 0.
  EXPECT_EQ(ok(R"({"cmd":"set","path":"Canvas/Menu/Label","component":"Image","field":"fill_amount","value":2})")["value"], 1.0);
  EXPECT_EQ(ok(R"({"cmd":"set","path":"Speaker","component":"AudioSource","field":"volume","value":-3})")["value"], 0.0);
  EXPECT_EQ(ok(R"({"cmd":"set","path":"Logic","component":"Probe","field":"secret","value":11})")["value"], 11);
  // Read from the C++ member as well, so that the answer is not merely an echo of the request.
  EXPECT_EQ(probe().secret, 11);
  ok(R"({"cmd":"set","path":"Logic","component":"Probe","field":"buddy","value":"Hero/Gun"})");
  EXPECT_EQ(get("Logic", "Probe", "buddy"), "Hero/Gun");
  ok(R"({"cmd":"set","path":"Logic","component":"Probe","field":"buddy","value":null})");
  EXPECT_EQ(get("Logic", "Probe", "buddy"), nullptr);
  ok(R"({"cmd":"set","path":"Hero","component":"Animator","field":"laser","value":true})");
  // A parameter set as if it were a field must be the one the Animator itself reads, not a
  // separate copy.
  EXPECT_TRUE(d->runtime().scene()->find("Hero")->find<Animator>()->get_bool("laser"));
  ok(R"({"cmd":"set","path":"Hero","component":"Animator","field":"dance","value":true})");
  EXPECT_EQ(get("Hero", "Animator", "dance"), true);  // a new parameter, as the controller allows
  // A slider written as a tool does is silent; its bindings do not run.
  ok(R"({"cmd":"set","path":"Canvas/Menu/Volume","component":"Slider","field":"value","value":0.9})");
  EXPECT_EQ(probe().changes, 0);
  // The enabled flag runs the lifecycle: a disabled source stops playing.
  ok(R"({"cmd":"set","path":"Speaker","component":"AudioSource","field":"enabled","value":false})");
  EXPECT_EQ(get("Speaker", "AudioSource", "playing"), false);
}

TEST_F(ProtocolTest, text_travels_as_utf8_and_a_cut_surrogate_pair_still_makes_a_valid_line) {
  ok(R"({"cmd":"set","path":"Canvas/Menu/Label","component":"Text","field":"text","value":"Ring \ud83d\ude00 5"})");
  // The two JSON escapes are the halves of one character beyond 16 bits; they must arrive as a
  // correct pair in the UTF-16 text.
  EXPECT_EQ(d->runtime().scene()->find("Canvas/Menu/Label")->find<Text>()->text, u"Ring \U0001F600 5");
  // Written directly into the component to get half a pair into the text. UTF-8 has no form for a
  // lone half, so the answer carries the replacement character U+FFFD, bytes EF BF BD.
  d->runtime().scene()->find("Canvas/Menu/Label")->find<Text>()->text = u"cut \xD83D";
  EXPECT_EQ(get("Canvas/Menu/Label", "Text", "text"), "cut \xEF\xBF\xBD");
  // The byte FF cannot occur in UTF-8 at all. Log lines are plain bytes and need the same
  // replacement, or the answer would not be valid JSON.
  d->runtime().log().line("raw \xFF bytes");
  const Json lines = ok(R"({"cmd":"log"})")["lines"];
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "raw \xEF\xBF\xBD bytes");
}

// --- acting as a player ---

TEST_F(ProtocolTest, press_by_path_acts_only_on_what_a_player_can_reach_and_use) {
  struct Case {
    const char* path;
    bool pressed;
    const char* reason;
  };
  const Case cases[] = {
      {"Canvas/Menu/Play", true, nullptr},
      {"Canvas/Menu/Locked", false, "not interactable"},
      {"Canvas/Hidden/Ghost", false, "not active in the scene"},
      {"Canvas/Settings/Back", false, "on a panel out of view"},
      {"Canvas/Menu/Off", false, "its component is disabled"},
  };
  for (const Case& c : cases) {
    // A press that a player could not make is still a successful command: it answers ok with
    // pressed false and a reason. An error is kept for commands that make no sense, such as a
    // wrong path.
    const Json a = ok(std::string(R"({"cmd":"press","path":")") + c.path + "\"}");
    EXPECT_EQ(a["pressed"], c.pressed) << c.path;
    EXPECT_EQ(a["path"], c.path);
    if (c.reason) {
      EXPECT_EQ(a["reason"], c.reason) << c.path;
    }
  }
  // Had another button run its binding, this would be 4, 5, 6 or 9 instead.
  EXPECT_EQ(probe().picked, 3);  // only the first one ran its binding
}

TEST_F(ProtocolTest, a_panel_brought_into_view_makes_its_buttons_pressable) {
  // Starts the slide-in but does not finish it: the panel takes 0.1 s and the single frame below
  // lasts 0.02 s, a fifth of that.
  d->runtime().scene()->find("Canvas/Settings")->find<PanelAnimation>()->play_entry();
  ok(R"({"cmd":"step"})");  // partly in view already counts as reachable
  EXPECT_EQ(ok(R"({"cmd":"press","handler":"Pick","arg":9})")["pressed"], true);
  EXPECT_EQ(probe().picked, 9);
}

// "wait": frames are stepped until the target can be used, then it acts; the answer counts them.
TEST_F(ProtocolTest, press_and_slide_with_wait_step_until_the_target_can_be_used) {
  d->runtime().scene()->find("Canvas/Settings")->find<PanelAnimation>()->play_entry();
  // Back is out of view when the command arrives, so the first attempt cannot succeed and one
  // frame is stepped before the next.
  Json a = ok(R"({"cmd":"press","handler":"Pick","arg":9,"wait":10})");
  EXPECT_EQ(a["pressed"], true);
  EXPECT_EQ(a["waited"], 1);
  EXPECT_EQ(probe().picked, 9);
  // The frame counter confirms the reported wait: one frame ran, not the ten allowed.
  EXPECT_EQ(ok(R"({"cmd":"scene"})")["frame"], 1);
  // Usable at once: no frame runs.
  a = ok(R"({"cmd":"slide","path":"Canvas/Settings/Music","value":0.9,"wait":10})");
  EXPECT_EQ(a["slid"], true);
  EXPECT_EQ(a["waited"], 0);
}

TEST_F(ProtocolTest, press_and_slide_with_wait_are_refused_when_the_target_never_becomes_usable) {
  // Refused after the frames, saying why; the frames did run.
  const struct { const char* line; const char* says; int frames; } refusals[] = {
      {R"({"cmd":"press","path":"Canvas/Menu/Locked","wait":4})",
       "press: stepped 4 frame(s) and still cannot act: Canvas/Menu/Locked (not interactable)", 4},
      {R"({"cmd":"press","handler":"Pick","arg":5,"wait":2})",
       "press: stepped 2 frame(s) and still cannot act: no button a player can reach is bound to Pick(5); bound but out of reach: Canvas/Hidden/Ghost (not active in the scene)", 2},
      {R"({"cmd":"press","path":"Canvas/Menu/Nope","wait":2})",
       "press: stepped 2 frame(s) and still cannot act: no object at path \"Canvas/Menu/Nope\": \"Canvas/Menu\" has no child \"Nope\"", 2},
      {R"({"cmd":"slide","path":"Canvas/Settings/Music","value":1,"wait":0})",
       "slide: stepped 0 frame(s) and still cannot act: Canvas/Settings/Music (on a panel out of view)", 0},
      {R"({"cmd":"press","path":"Canvas/Menu/Play","wait":-1})", "press: \"wait\" must be 0 to 10000000 frames, got -1", 0},
      {R"({"cmd":"press","path":"Canvas/Menu/Play","wait":1.5})", "\"wait\"", 0},
  };
  // With wait, failing to act becomes an error, while the same press without it answers ok with
  // pressed false. A path that does not exist yet is waited for as well, since a frame could bring
  // the object into being. A malformed wait is refused before any frame runs.
  for (const auto& r : refusals) {
    const int64_t before = ok(R"({"cmd":"scene"})")["frame"].get<int64_t>();
    const Json refused = send(r.line);
    EXPECT_EQ(refused["ok"], false) << r.line;
    EXPECT_NE(refused.value("error", "").find(r.says), std::string::npos) << refused.dump();
    // The difference is taken for each case because the session is shared and the frames of
    // earlier cases add up.
    EXPECT_EQ(ok(R"({"cmd":"scene"})")["frame"].get<int64_t>() - before, r.frames) << r.line;
  }
  EXPECT_EQ(probe().picked, 0);
}

TEST_F(ProtocolTest, press_by_handler_finds_the_one_button_bound_with_that_argument) {
  // Play and Locked share the handler name and differ only in the argument, so the argument has to
  // take part in the search.
  Json a = ok(R"({"cmd":"press","handler":"Pick","arg":3})");
  EXPECT_EQ(a["path"], "Canvas/Menu/Play");
  EXPECT_EQ(a["pressed"], true);
  EXPECT_EQ(probe().picked, 3);
  ok(R"({"cmd":"press","handler":"Say","arg":"hi"})");
  EXPECT_EQ(probe().said, u"hi");
  // The component name narrows the search further; with a single type that has this handler, the
  // result is the same as without it.
  ok(R"({"cmd":"press","handler":"Scale","arg":0.5,"component":"Probe"})");
  EXPECT_EQ(probe().scale, 0.5f);
  // Found, but locked: the answer says so rather than failing.
  a = ok(R"({"cmd":"press","handler":"Pick","arg":4})");
  EXPECT_EQ(a["pressed"], false);
  EXPECT_EQ(a["reason"], "not interactable");
  // The same handler with another argument is another button; the argument's type matters too.
  EXPECT_EQ(send(R"({"cmd":"press","handler":"Say","arg":"ho"})")["ok"], false);
  // The text "3" is not the number 3, although the two look alike once printed.
  EXPECT_EQ(send(R"({"cmd":"press","handler":"Pick","arg":"3"})")["ok"], false);
  // Leaving the argument out does not mean "any": it looks for a binding without an argument, and
  // Pick has none.
  EXPECT_EQ(send(R"({"cmd":"press","handler":"Pick"})")["ok"], false);
}

TEST_F(ProtocolTest, a_faulting_handler_stops_there_is_logged_and_the_session_goes_on) {
  const Json a = ok(R"({"cmd":"press","path":"Canvas/Menu/Fault"})");
  // The press itself took place, so it counts as pressed even though a handler failed.
  EXPECT_EQ(a["pressed"], true);
  // The button holds two bindings, Fault and then Pick with 8, and a fault ends only the handler
  // in which it occurs.
  EXPECT_EQ(probe().picked, 8);  // the button's next binding still ran
  const Json lines = ok(R"({"cmd":"log"})")["lines"];
  ASSERT_EQ(lines.size(), 1u);
  // The line names the component, the object and the handler, which is what one needs to find the
  // cause; the text after that is left open.
  EXPECT_EQ(lines[0].get<std::string>().rfind("error: Probe on Logic (Fault): ", 0), 0u) << lines[0];
  EXPECT_EQ(ok(R"({"cmd":"step"})")["frame"], 1);
}

TEST_F(ProtocolTest, slide_clamps_notifies_once_per_change_and_needs_a_reachable_slider) {
  Json a = ok(R"({"cmd":"slide","path":"Canvas/Menu/Volume","value":0.8})");
  EXPECT_EQ(a["slid"], true);
  EXPECT_EQ(a["value"], 0.8);
  EXPECT_EQ(probe().changes, 1);
  a = ok(R"({"cmd":"slide","path":"Canvas/Menu/Volume","value":0.8})");
  // The count is still 1: bindings run on a change of value, not on each command.
  EXPECT_EQ(probe().changes, 1);  // same value: no notification
  a = ok(R"({"cmd":"slide","path":"Canvas/Menu/Volume","value":7})");
  // 7 is cut to the slider's maximum of 1. That differs from 0.8, so the bindings run once more.
  EXPECT_EQ(a["value"], 1.0);
  EXPECT_EQ(probe().changes, 2);
  a = ok(R"({"cmd":"slide","path":"Canvas/Settings/Music","value":0.9})");
  EXPECT_EQ(a["slid"], false);
  EXPECT_EQ(a["reason"], "on a panel out of view");
  // The answer gives the value the slider really has, so after a slide that could not happen it is
  // still the authored 0.2.
  EXPECT_EQ(a["value"], 0.2);
}

TEST_F(ProtocolTest, control_reports_down_and_up_in_the_next_frame_and_holds_between) {
  ok(R"({"cmd":"control","name":"Fire","down":true})");
  EXPECT_EQ(probe().downs, 0);  // nothing happens until a frame latches it
  ok(R"({"cmd":"step","frames":3})");
  EXPECT_EQ(probe().downs, 1);
  // The frame in which the control goes down counts as held too, so three frames give three.
  EXPECT_EQ(probe().held_frames, 3);
  ok(R"({"cmd":"control","name":"Fire","down":false})");
  ok(R"({"cmd":"step"})");
  EXPECT_EQ(probe().ups, 1);
  // A tap between two frames: both edges arrive in the next frame.
  ok(R"({"cmd":"control","name":"Fire","down":true})");
  ok(R"({"cmd":"control","name":"Fire","down":false})");
  // Both commands came before this frame. If input kept just the latest state, the tap would
  // vanish; instead one frame reports a press and a release, and both counters go from 1 to 2.
  ok(R"({"cmd":"step"})");
  EXPECT_EQ(probe().downs, 2);
  EXPECT_EQ(probe().ups, 2);
}

TEST_F(ProtocolTest, axes_stay_until_changed_and_each_may_be_given_alone) {
  Json a = ok(R"({"cmd":"axes","move":[0,1],"look":[0.5,-0.25]})");
  EXPECT_EQ(a["move"], Json::parse("[0,1]"));
  ok(R"({"cmd":"step","frames":2})");
  EXPECT_EQ(probe().move_seen, Vec2(0.f, 1.f));
  EXPECT_EQ(probe().look_seen, Vec2(0.5f, -0.25f));
  // Only look is given, so move must keep its earlier value, both in the answer and in what the
  // next frame sees.
  a = ok(R"({"cmd":"axes","look":[0,0]})");
  EXPECT_EQ(a["move"], Json::parse("[0,1]"));
  ok(R"({"cmd":"step"})");
  EXPECT_EQ(probe().move_seen, Vec2(0.f, 1.f));
  EXPECT_EQ(probe().look_seen, Vec2(0.f));
}

TEST_F(ProtocolTest, move_teleports_in_world_space_and_aim_points_forward_at_the_target) {
  // The position is in world space even for a child: Gun ends up at (5,5,5) itself, not at that
  // offset from Hero.
  Json a = ok(R"({"cmd":"move","path":"Hero/Gun","position":[5,5,5]})");
  EXPECT_EQ(a["position"], Json::parse("[5,5,5]"));
  EXPECT_EQ(ok(R"({"cmd":"object","path":"Hero"})")["position"], Json::parse("[1,2,3]"));  // the parent stayed
  // Three numbers are Euler degrees and four are a quaternion. A turn of 90 degrees about y takes
  // forward from +Z to +X.
  a = ok(R"({"cmd":"move","path":"Hero","rotation":[0,90,0]})");
  const Json f = ok(R"({"cmd":"object","path":"Hero"})")["forward"];
  EXPECT_NEAR(f[0].get<double>(), 1.0, 1e-5);
  EXPECT_NEAR(f[2].get<double>(), 0.0, 1e-5);
  // The quaternion has length 2 and is scaled to length 1, which leaves no rotation.
  ok(R"({"cmd":"move","path":"Hero","rotation":[0,0,0,2]})");  // normalised
  EXPECT_EQ(ok(R"({"cmd":"object","path":"Hero"})")["rotation"], Json::parse("[0,0,0,1]"));

  // Puts Target 10 m straight above Hero, so the forward direction has to become +Y. Looking
  // straight up is the awkward case, because forward then runs parallel to the usual up vector.
  ok(R"({"cmd":"move","path":"Target","position":[1,12,3]})");
  a = ok(R"({"cmd":"aim","path":"Hero","at":"Target"})");
  EXPECT_NEAR(a["forward"][0].get<double>(), 0.0, 1e-5);
  EXPECT_NEAR(a["forward"][1].get<double>(), 1.0, 1e-5);
}

TEST_F(ProtocolTest, prefs_reads_and_writes_the_store_with_its_typing_rules) {
  EXPECT_EQ(ok(R"({"cmd":"prefs","op":"has","key":"Coins"})")["value"], false);
  // A missing key reads as 0, which looks the same as a stored 0; the has command tells the two
  // apart.
  EXPECT_EQ(ok(R"({"cmd":"prefs","op":"get_int","key":"Coins"})")["value"], 0);
  // The lowest int32 must pass, since the range check may turn away only what lies beyond it.
  ok(R"({"cmd":"prefs","op":"set_int","key":"Coins","value":-2147483648})");
  EXPECT_EQ(d->runtime().prefs().get_int("Coins"), INT32_MIN);
  ok(R"({"cmd":"prefs","op":"set_float","key":"musicVolume","value":0.4})");
  EXPECT_EQ(ok(R"({"cmd":"prefs","op":"get_float","key":"musicVolume"})")["value"], 0.4);
  // The type belongs to the stored value: reading a float as an int gives the default 0 and not a
  // rounded number.
  EXPECT_EQ(ok(R"({"cmd":"prefs","op":"get_int","key":"musicVolume"})")["value"], 0);  // stored as a float
  // JSON writes 3 without a fraction, yet set_float must store it as a float, or the typed read
  // below would not find it.
  ok(R"({"cmd":"prefs","op":"set_float","key":"Whole","value":3})");
  EXPECT_EQ(d->runtime().prefs().get_float("Whole"), 3.f);
  EXPECT_EQ(ok(R"({"cmd":"prefs","op":"has","key":"musicVolume"})")["value"], true);
  ok(R"({"cmd":"prefs","op":"delete_all"})");
  EXPECT_EQ(ok(R"({"cmd":"prefs","op":"has","key":"Coins"})")["value"], false);
}

TEST_F(ProtocolTest, log_returns_the_lines_since_the_last_call_in_order_and_drains_them) {
  d->runtime().log().line("first");
  d->runtime().log().line("second");
  // Reading also empties the list, so a second call without new lines has to answer an empty one.
  EXPECT_EQ(ok(R"({"cmd":"log"})")["lines"], Json::parse(R"(["first","second"])"));
  EXPECT_TRUE(ok(R"({"cmd":"log"})")["lines"].empty());
}

TEST_F(ProtocolTest, audio_lists_sources_and_the_one_shots_played_since_the_last_call) {
  // The same clip is played twice to show that repeats are listed one by one and not merged.
  ok(R"({"cmd":"press","path":"Canvas/Menu/Beep"})");
  ok(R"({"cmd":"press","path":"Canvas/Menu/Beep"})");
  d->runtime().set_listener_volume(0.4f);
  Json a = ok(R"({"cmd":"audio"})");
  EXPECT_EQ(a["listener_volume"], 0.4);
  EXPECT_EQ(a["one_shots"], Json::parse(R"([{"path":"Logic","clip":"beep"},{"path":"Logic","clip":"beep"}])"));
  ASSERT_EQ(a["sources"].size(), 2u);
  // Logic's source is not playing although it sounded twice: one-shots are kept apart from the
  // source's own clip. They appear in the list under each source and again, with paths and in
  // order, in the list for the whole scene.
  EXPECT_EQ(a["sources"][0], Json::parse(R"({"path":"Logic","enabled":true,"volume":0.75,"clip":"fx","loop":false,
                                             "playing":false,"one_shots":["beep","beep"]})"));
  EXPECT_EQ(a["sources"][1]["path"], "Speaker");
  EXPECT_EQ(a["sources"][1]["playing"], true);
  EXPECT_EQ(a["sources"][1]["loop"], true);
  EXPECT_TRUE(a["sources"][1]["one_shots"].empty());
  // The first call must drain both lists, the shared one and the one under each source.
  a = ok(R"({"cmd":"audio"})");
  EXPECT_TRUE(a["one_shots"].empty());
  EXPECT_TRUE(a["sources"][0]["one_shots"].empty());
}

TEST_F(ProtocolTest, losing_focus_reaches_active_components_and_lets_go_of_held_controls) {
  ok(R"({"cmd":"control","name":"Fire","down":true})");
  ok(R"({"cmd":"axes","move":[1,0]})");
  // Needed so that a frame has seen Fire down; the release tested below then follows a press that
  // really took effect.
  ok(R"({"cmd":"step"})");
  ok(R"({"cmd":"focus","value":false})");
  // The components are told while the command is handled, without waiting for a frame.
  EXPECT_EQ(probe().focus_losses, 1);
  ok(R"({"cmd":"step"})");
  // The release caused by losing focus reaches the game as an ordinary up edge in the next frame,
  // so code that waits for one does not stay stuck; the move axis falls back to zero as well.
  EXPECT_EQ(probe().ups, 1);
  EXPECT_EQ(probe().move_seen, Vec2(0.f));
  ok(R"({"cmd":"focus","value":true})");
  EXPECT_EQ(probe().focus_losses, 1);
}

TEST_F(ProtocolTest, quit_answers_then_ends_the_session) {
  EXPECT_FALSE(d->finished());
  const Json a = ok(R"({"cmd":"quit"})");
  EXPECT_EQ(a["quit"], true);
  EXPECT_TRUE(d->finished());
}

TEST_F(ProtocolTest, a_game_asking_to_close_marks_the_answer_of_that_command_and_ends_the_session) {
  Json a = ok(R"({"cmd":"press","path":"Canvas/Menu/Play"})");
  // The quit key is absent from ordinary answers instead of being false, so its mere presence
  // marks the end.
  EXPECT_FALSE(a.contains("quit"));
  a = ok(R"({"cmd":"press","path":"Canvas/Menu/Quit"})");
  EXPECT_EQ(a["quit"], true);
  EXPECT_TRUE(d->finished());
}

// Asks to close from its per-frame call on its third frame.
class Quitter : public Component {
  // Starts counting with its scene and asks to close exactly once, in the frame where the count
  // reaches 3.
  LW_COMPONENT(Quitter)
 public:
  int frames = 0;
  void on_update() override {
    if (++frames == 3) runtime().request_quit();
  }
};

TEST_F(ProtocolTest, a_step_stops_at_the_frame_in_which_the_game_asked_to_close) {
  // The type describes no fields, but it still has to be registered before a scene can name it.
  d->runtime().types().add<Quitter>([](auto&) {});
  d->runtime().add_scene_text("quitter", R"({"objects":[{"name":"Q","components":[{"type":"Quitter"}]}]})");
  ASSERT_TRUE(d->runtime().load_scene_now("quitter"));
  const Json a = ok(R"({"cmd":"step","frames":100})");
  EXPECT_EQ(a["quit"], true);
  // Of the 100 frames asked for, the remaining 97 must not run. The third frame itself is counted,
  // so the answer says 3.
  EXPECT_EQ(a["frame"], 3);
  EXPECT_TRUE(d->finished());
}

TEST_F(ProtocolTest, help_names_every_command) {
  const Json c = ok(R"({"cmd":"help"})")["commands"];
  // Checks that these names are present and nothing more; a new command does not break the test,
  // but it should be added to this list to be covered.
  for (const char* name : {"step", "scene", "objects", "object", "get", "set", "press", "slide", "control", "axes", "move",
                           "aim", "prefs", "log", "audio", "time", "focus", "quit"}) {
    EXPECT_NE(std::find(c.begin(), c.end(), Json(name)), c.end()) << name;
  }
}

}  // namespace
}  // namespace lw

namespace lw {
namespace {

// --- commands for test authors ---------------------------------------------------------------------

TEST_F(ProtocolTest, call_runs_a_handler_with_containment_and_answers_what_it_logged) {
  // Runs the handler directly, with no button involved, so reach and view do not matter here.
  Json a = ok(R"({"cmd":"call","path":"Logic","component":"Probe","handler":"Pick","arg":12})");
  EXPECT_EQ(probe().picked, 12);
  // The list is part of the answer even when nothing was logged, so a caller can look at it
  // without asking first.
  EXPECT_TRUE(a["logged"].empty());
  // A fault stops the handler, is logged once, and the session goes on.
  a = ok(R"({"cmd":"call","path":"Logic","component":"Probe","handler":"Fault"})");
  // A handler that faults still gives an ok answer; the fault is found in the logged lines.
  ASSERT_EQ(a["logged"].size(), 1u);
  EXPECT_EQ(a["logged"][0].get<std::string>().rfind("error: ", 0), 0u) << a.dump();
  const struct { const char* line; const char* says; } refusals[] = {
      {R"({"cmd":"call","path":"Logic","component":"Probe","handler":"Nope"})", "has no handler \"Nope\""},
      {R"({"cmd":"call","path":"Logic","component":"Probe","handler":"Pick","arg":"x"})", "takes an int32 argument"},
      {R"({"cmd":"call","path":"Nowhere","component":"Probe","handler":"Tap"})", "no object at path"},
      {R"({"cmd":"call","path":"Hero","component":"Probe","handler":"Tap"})", "carries no Probe"},
  };
  for (const auto& r : refusals) {
    const Json no = send(r.line);
    EXPECT_FALSE(no["ok"].get<bool>()) << r.line;
    EXPECT_NE(no.value("error", "").find(r.says), std::string::npos) << no.dump();
  }
  // Still 12 from the first call: the refused Pick with a text argument did not run the handler
  // with some converted value.
  EXPECT_EQ(probe().picked, 12);
}

TEST_F(ProtocolTest, show_hide_and_load_act_as_the_game_does) {
  Json a = ok(R"({"cmd":"show","path":"Canvas/Hidden"})");
  EXPECT_TRUE(a["active"].get<bool>());
  // Showing the parent is enough, since Ghost's own flag was on all along.
  EXPECT_TRUE(d->runtime().scene()->find("Canvas/Hidden/Ghost")->active_in_scene());
  a = ok(R"({"cmd":"hide","path":"Canvas/Menu"})");
  EXPECT_FALSE(a["active_self"].get<bool>());
  // An unknown scene is refused right away, not at the end of the frame when the load would take
  // place.
  EXPECT_FALSE(send(R"({"cmd":"load","scene":"nowhere"})")["ok"].get<bool>());
  ok(R"({"cmd":"load","scene":"other"})");
  EXPECT_EQ(d->runtime().scene()->name(), "fixture");  // a request: the scene changes at the frame's end
  EXPECT_EQ(ok(R"({"cmd":"step"})")["scene"], "other");
}

TEST_F(ProtocolTest, reachable_lists_what_a_player_can_use_with_bindings_and_rectangles) {
  const Json items = ok(R"({"cmd":"reachable"})")["reachable"];
  std::vector<std::string> paths;
  for (const Json& i : items) {
    paths.push_back(i["path"].get<std::string>());
    EXPECT_EQ(i["rect"].size(), 4u);
    // These checks are skipped if Play is missing from the list, so its presence is tested
    // separately after the loop.
    if (i["path"] == "Canvas/Menu/Play") {
      EXPECT_EQ(i["kind"], "button");
      EXPECT_EQ(i["bindings"][0]["handler"], "Pick");
      EXPECT_EQ(i["bindings"][0]["arg"], 3);
    }
  }
  // Searches the collected paths. It holds references to them, so it is used only after the loop
  // has filled the list.
  auto has = [&](const char* p) { return std::find(paths.begin(), paths.end(), p) != paths.end(); };
  EXPECT_TRUE(has("Canvas/Menu/Play"));
  // Sliders are listed along with buttons.
  EXPECT_TRUE(has("Canvas/Menu/Volume"));
  EXPECT_FALSE(has("Canvas/Hidden/Ghost"));   // hidden
  EXPECT_FALSE(has("Canvas/Settings/Back"));  // its panel is out of view
}

TEST_F(ProtocolTest, digest_follows_the_state_and_nothing_else) {
  const std::string first = ok(R"({"cmd":"digest"})")["digest"];
  EXPECT_EQ(first.size(), 16u);
  // Asking must not alter what is asked about, or two runs could not be compared by their digests.
  EXPECT_EQ(ok(R"({"cmd":"digest"})")["digest"], first);  // reading changes nothing
  // No path is needed, as the scene has a single Probe. One changed field is enough to give a
  // different digest.
  ok(R"({"cmd":"set","component":"Probe","field":"picked","value":5})");
  EXPECT_NE(ok(R"({"cmd":"digest"})")["digest"], first);
}

}  // namespace
}  // namespace lw
