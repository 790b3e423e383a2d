// Scene files: every problem reported at once, with file and JSON location; values as stored.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "platform/runtime.hpp"
#include "platform/scene_file.hpp"
#include "platform/ui.hpp"

namespace lw {
namespace {

// Gives the scene files below one field for each kind of value they set: integer, float, UTF-16
// text, references to an object and to a component, and lists. The two handlers write to count and
// speed, so a binding that ran shows up in a field.
class Holder : public Component {
  LW_COMPONENT(Holder)
 public:
  int32_t count = 0;
  float speed = 1.f;
  std::u16string text;
  Ref<SceneObject> target;
  // The path in the file names an object, and the reference ends up on the Text that object
  // carries. "UI/Label" yields its Text, while "H", which has none, is reported as a problem.
  Ref<Text> label;
  std::vector<Ref<SceneObject>> list;
  std::vector<int32_t> numbers;
  // Registered as internal: a file that sets it is refused, and a load that leaves it out keeps
  // the 7.
  int32_t secret = 7;
  void poke(int32_t v) { count = v; }
  void aim(float v) { speed = v; }
  static void describe(TypeBuilder<Holder>& t) {
    t.field("count", &Holder::count).field("speed", &Holder::speed).field("text", &Holder::text);
    t.field("target", &Holder::target).field("label", &Holder::label).field("list", &Holder::list);
    t.field("numbers", &Holder::numbers).internal("secret", &Holder::secret).handler("poke", &Holder::poke);
    t.handler("aim", &Holder::aim);
  }
};

class SceneFileTest : public ::testing::Test {
 protected:
  Runtime rt{make_memory_prefs()};
  void SetUp() override {
    rt.log().set_echo(false);
    // Has to come before any scene naming Holder is checked or loaded, since a type that was not
    // registered is reported as unknown, as "Nope" is below.
    rt.types().add<Holder>(Holder::describe);
  }
};

TEST_F(SceneFileTest, loads_values_references_and_bindings) {
  // H comes first yet points at UI/Label, which appears later in the file, so paths can only be
  // resolved once all objects are known. The button's binding points the other way, back to H.
  rt.add_scene_text("ok", R"({
    // comments are allowed
    "objects":[
      {"name":"H","components":[{"type":"Holder","count":3,"speed":2.5,"text":"h\u00e9 \ud83d\ude00",
        "target":"UI/Label","label":"UI/Label","list":["H","UI"],"numbers":[1,2,3]}]},
      {"name":"UI","children":[
        {"name":"Label","components":[{"type":"Text","text":"x"}]},
        {"name":"Btn","components":[{"type":"Button","on_click":[{"target":"H","component":"Holder","handler":"poke","arg":42}]}]},
        {"name":"S","components":[{"type":"Slider","min":0,"max":1,"value":0.5}]}]}]})");
  ASSERT_TRUE(rt.load_scene_now("ok"));
  Scene& s = *rt.scene();
  Holder& h = *s.find("H")->find<Holder>();
  EXPECT_EQ(h.count, 3);
  EXPECT_FLOAT_EQ(h.speed, 2.5f);
  EXPECT_EQ(h.text.size(), 5u);  // 'h', 'é', ' ', and a surrogate pair: 16-bit units
  EXPECT_EQ(h.target.get(), s.find("UI/Label"));
  EXPECT_EQ(h.label.get(), s.find("UI/Label")->find<Text>());
  ASSERT_EQ(h.list.size(), 2u);
  EXPECT_EQ(h.numbers, (std::vector<int32_t>{1, 2, 3}));
  EXPECT_EQ(h.secret, 7);
  EXPECT_FLOAT_EQ(s.find("UI/S")->find<Slider>()->value(), 0.5f);
  // The click runs the bound poke(42) on H, which overwrites the 3 from the file. The check of the
  // loaded count therefore has to stand before it.
  EXPECT_TRUE(s.find("UI/Btn")->find<Button>()->click());
  EXPECT_EQ(h.count, 42);
}

TEST_F(SceneFileTest, reports_every_problem_at_once_and_loads_nothing) {
  rt.add_scene_text("bad", R"({"objects":[
      {"name":"H","components":[
        {"type":"Nope"},
        {"type":"Holder","count":"three","speed":1,"secret":1,"missing":1,"target":"No/Such",
         "label":"H","list":["Dup"]}]},
      {"name":"Dup"},{"name":"Dup"},
      {"name":"B","components":[{"type":"Button","on_click":[{"target":"H","component":"Holder","handler":"poke","arg":"x"}]}]},
      {"tag":"nameless"}]})");
  const auto problems = rt.check_scene("bad");
  // The vectors are compared whole, so order counts too. The unknown type and the missing name
  // come first, although the nameless object is last in the file. Field problems follow object by
  // object, with fields in alphabetical order rather than as written. The valid speed adds no
  // entry.
  const std::vector<std::string> expected = {
      "scene bad: /objects/0/components/0/type: unknown component type \"Nope\"",
      "scene bad: /objects/4/name: every object needs a non-empty \"name\" string",
      "scene bad: /objects/0/components/1/count: expected an integer, got a string",
      "scene bad: /objects/0/components/1/label: object H carries no Text",
      "scene bad: /objects/0/components/1/list: [0]: path \"Dup\" matches 2 objects",
      "scene bad: /objects/0/components/1/missing: Holder has no field \"missing\"",
      "scene bad: /objects/0/components/1/secret: \"secret\" of Holder is internal and cannot be set from a file",
      "scene bad: /objects/0/components/1/target: no object at path \"No/Such\"",
      "scene bad: /objects/3/components/0/on_click: [0]: handler poke takes an int32 argument",
  };
  EXPECT_EQ(problems, expected);
  EXPECT_FALSE(rt.load_scene_now("bad"));
  // The fixture had no scene before this, so a null scene shows that the refused load left nothing
  // half built.
  EXPECT_EQ(rt.scene(), nullptr);
}

TEST_F(SceneFileTest, paths_resolve_through_repeated_names_at_any_level) {
  // Two roots named A: a path through A is unique only where one of them has the next name.
  const std::string objects = R"({"name":"A","children":[{"name":"B"},{"name":"Both"}]},
      {"name":"A","children":[{"name":"C","children":[{"name":"D"}]},{"name":"Both"},{"name":"C2"},{"name":"C2"}]},
      {"name":"E"})";
  // A path starts at a root and must match exactly one object in full. "A/C/D" resolves although
  // "A" alone is ambiguous, because only the second A has a C. "B" fails since it is no root, and
  // the empty part in "A//B" matches no name.
  const struct {
    const char* path;
    const char* problem;  // empty: resolves
  } cases[] = {
      {"A/B", ""},
      {"A/C/D", ""},
      {"E", ""},
      {"A", "path \"A\" matches 2 objects"},
      {"A/Both", "path \"A/Both\" matches 2 objects"},
      {"A/C2", "path \"A/C2\" matches 2 objects"},
      {"A/C/X", "no object at path \"A/C/X\""},
      {"B", "no object at path \"B\""},
      {"", "no object at path \"\""},
      {"A//B", "no object at path \"A//B\""},
  };
  for (const auto& c : cases) {
    // The three shared roots take indices 0 to 2, so H is /objects/3 in the expected messages.
    // Adding text under the name "p" again replaces the previous case.
    rt.add_scene_text("p", R"({"objects":[)" + objects + R"(,{"name":"H","components":[{"type":"Holder","target":")" +
                               c.path + R"("}]}]})");
    const auto problems = rt.check_scene("p");
    if (*c.problem == 0) {
      EXPECT_TRUE(problems.empty()) << c.path << ": " << (problems.empty() ? "" : problems[0]);
    } else {
      EXPECT_EQ(problems, std::vector<std::string>{std::string("scene p: /objects/3/components/0/target: ") + c.problem})
          << c.path;
    }
  }
  rt.add_scene_text("p", R"({"objects":[)" + objects + R"(,{"name":"H","components":[{"type":"Holder","target":"A/C/D"}]}]})");
  ASSERT_TRUE(rt.load_scene_now("p"));
  EXPECT_EQ(rt.scene()->find("H")->find<Holder>()->target.get(), rt.scene()->find("A/C/D"));
}

TEST_F(SceneFileTest, broken_json_and_unknown_scene_get_clear_messages) {
  rt.add_scene_text("broken", R"({"objects":[ {"name": )");
  const auto p = rt.check_scene("broken");
  ASSERT_EQ(p.size(), 1u);
  // Only the start of the message is pinned down; what follows it is left open.
  EXPECT_NE(p[0].find("scene broken: not valid JSON"), std::string::npos);
  const auto q = rt.check_scene("nowhere");
  ASSERT_EQ(q.size(), 1u);
  EXPECT_NE(q[0].find("no scene named \"nowhere\""), std::string::npos);
}

// A parsed file is kept for the next load of the same scene: a file edited in between still
// loads what it says now, and one broken in between reports its fault and keeps nothing stale.
TEST_F(SceneFileTest, a_file_edited_between_loads_loads_as_it_now_reads) {
  const std::string path = ::testing::TempDir() + "scene_file_test_edited.json";
  const auto write = [&](const std::string& text) {
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the next load opens the file.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
  };
  // Registering the path does not need the file to hold anything yet; its text is first written
  // below.
  rt.add_scene_file("edited", path);
  // Starts from rt.scene() on each call, because a Holder held across a load could belong to the
  // scene that was replaced.
  const auto count = [&] { return rt.scene()->find("H")->find<Holder>()->count; };
  write(R"({"objects":[{"name":"H","components":[{"type":"Holder","count":1}]}]})");
  ASSERT_TRUE(rt.load_scene_now("edited"));
  EXPECT_EQ(count(), 1);
  ASSERT_TRUE(rt.load_scene_now("edited"));
  EXPECT_EQ(count(), 1);
  // Only one digit changes, from 1 to 2, so the file keeps its length and a comparison of sizes
  // alone would miss the edit.
  write(R"({"objects":[{"name":"H","components":[{"type":"Holder","count":2}]}]})");
  ASSERT_TRUE(rt.load_scene_now("edited"));
  EXPECT_EQ(count(), 2);
  write(R"({"objects":[{"name":"H", )");
  EXPECT_FALSE(rt.load_scene_now("edited"));
  const auto p = rt.check_scene("edited");
  ASSERT_EQ(p.size(), 1u);
  // rfind from position 0 that returns 0 is a test for a prefix. A scene from a file is reported
  // under its path, where one added as text is reported as "scene" and its name.
  EXPECT_EQ(p[0].rfind(path + ": not valid JSON", 0), 0u) << p[0];
  // The same text that loaded before the break must load again after the failed attempt.
  write(R"({"objects":[{"name":"H","components":[{"type":"Holder","count":2}]}]})");
  ASSERT_TRUE(rt.load_scene_now("edited"));
  EXPECT_EQ(count(), 2);
  std::remove(path.c_str());
  // With the file gone, the text that loaded a moment ago must not stand in for it.
  EXPECT_FALSE(rt.load_scene_now("edited"));
  EXPECT_EQ(rt.check_scene("edited"), std::vector<std::string>{path + ": cannot be read"});
}

TEST_F(SceneFileTest, numbers_that_do_not_fit_their_value_are_refused_where_they_stand) {
  struct Case {
    const char* object;  // the one object of the scene
    const char* problem;
  };
  // Two limits are tested. 1e999 exceeds a double (about 1.8e308) and is reported at the JSON
  // Pointer of the number itself, where "/" in a key becomes "~1" and "~" becomes "~0", so "a/b~"
  // reads a~1b~0. 1e39 fits a double but not a float (about 3.4e38) and is reported at its field,
  // with the index inside the message. In the last case 3e38 passes and 4e38 does not.
  const Case cases[] = {
      {R"({"name":"H","components":[{"type":"Holder","speed":1e999}]})",
       "/objects/0/components/0/speed: a number is outside the range of a double"},
      {R"({"name":"H","components":[{"type":"Holder","numbers":[1,-1e999]}]})",
       "/objects/0/components/0/numbers/1: a number is outside the range of a double"},
      {R"({"name":"H","components":[{"type":"Holder","a/b~":{"x":[0,1e999]}}]})",
       "/objects/0/components/0/a~1b~0/x/1: a number is outside the range of a double"},
      {R"({"name":"H","components":[{"type":"Holder","speed":1e39}]})",
       "/objects/0/components/0/speed: number 1e+39 is outside the range of a 32-bit float"},
      {R"({"name":"H","position":[0,-1e39,0]})",
       "/objects/0/position: [1]: number -1e+39 is outside the range of a 32-bit float"},
      {R"({"name":"H","components":[{"type":"Holder","count":18446744073709551615}]})",
       "/objects/0/components/0/count: integer out of int32 range"},
      {R"({"name":"H","components":[{"type":"Holder"},{"type":"Button","on_click":[
           {"target":"H","component":"Holder","handler":"aim","arg":3e38},
           {"target":"H","component":"Holder","handler":"aim","arg":4e38}]}]})",
       "/objects/0/components/1/on_click: [1]: handler aim: number 4e+38 is outside the range of a 32-bit float"},
  };
  for (const Case& c : cases) {
    rt.add_scene_text("t", std::string(R"({"objects":[)") + c.object + "]}");
    // Comparing with a list of one also shows that the number is the sole complaint: the unknown
    // field "a/b~" is not reported besides.
    EXPECT_EQ(rt.check_scene("t"), std::vector<std::string>{std::string("scene t: ") + c.problem}) << c.object;
  }
}

class Needy : public Component {
  LW_COMPONENT(Needy)
 public:
  Ref<SceneObject> one;
  std::vector<Ref<SceneObject>> labelled;
  static void describe(TypeBuilder<Needy>& t) {
    // needs() applies to the field registered just before it. Without an argument any object will
    // do; with "Text" the list must have entries, and each of them must carry a Text.
    t.field("one", &Needy::one).needs().field("labelled", &Needy::labelled).needs("Text");
  }
};

TEST_F(SceneFileTest, a_check_for_running_reports_needed_references_that_are_missing_or_mistyped) {
  rt.types().add<Needy>(Needy::describe);
  struct Case {
    const char* fields;
    std::vector<std::string> problems;
  };
  const std::string at = "scene t: /objects/0/components/0/";
  // A field left out and one set to null give the same problem. An empty list is one problem at
  // the list, while a filled one is judged entry by entry: in ["L",null,"Plain"] entry 0 passes, 1
  // is null and 2 lacks a Text.
  const Case cases[] = {
      {R"("one":"L","labelled":["L"])", {}},
      {R"("labelled":["L"])", {at + "one: Needy needs an object here and faults when it runs without one"}},
      {R"("one":null,"labelled":[])",
       {at + "one: Needy needs an object here and faults when it runs without one",
        at + "labelled: Needy needs an object carrying Text here and faults when it runs without one"}},
      {R"("one":"L","labelled":["L",null,"Plain"])",
       {at + "labelled/1: Needy needs every entry of labelled set; this one is null",
        at + "labelled/2: object Plain carries no Text, which Needy needs on every labelled entry"}},
  };
  for (const Case& c : cases) {
    rt.add_scene_text("t", std::string(R"({"objects":[{"name":"N","components":[{"type":"Needy",)") + c.fields +
                               R"(}]},{"name":"L","components":[{"type":"Text"}]},{"name":"Plain"}]})");
    // The plain check accepts all of these scenes; unmet needs are reported only when the check is
    // asked whether the scene can run.
    EXPECT_TRUE(rt.check_scene("t").empty()) << c.fields;
    EXPECT_EQ(rt.check_scene("t", SceneCheck::can_run), c.problems) << c.fields;
  }
}

TEST_F(SceneFileTest, children_nest_to_the_depth_limit_and_no_deeper) {
  // Opens depth objects inside one another, then closes them all. chain(2) gives one root n with
  // one child n, whose own children list is empty.
  auto chain = [](int depth) {
    std::string s = R"({"objects":[)";
    for (int i = 0; i < depth; ++i) s += R"({"name":"n","children":[)";
    for (int i = 0; i < depth; ++i) s += "]}";
    return s + "]}";
  };
  rt.add_scene_text("deepest", chain(kMaxSceneDepth));
  ASSERT_TRUE(rt.load_scene_now("deepest"));
  std::string path = "n";
  // The path already holds the root, so the loop adds one name fewer than the limit and ends at
  // the innermost object.
  for (int i = 1; i < kMaxSceneDepth; ++i) path += "/n";
  EXPECT_NE(rt.scene()->find(path), nullptr);

  std::string where = "/objects/0";
  // Starts at the root, level 1, and adds one child step for each allowed level, which lands on
  // the first object beyond the limit.
  for (int i = 1; i < kMaxSceneDepth + 1; ++i) where += "/children/0";
  // One level too many and 100000 levels must give the same single problem at the same place, so
  // the check stops at the first object that is too deep instead of going on down.
  for (int depth : {kMaxSceneDepth + 1, 100000}) {
    rt.add_scene_text("deeper", chain(depth));
    const auto p = rt.check_scene("deeper");
    ASSERT_EQ(p.size(), 1u) << depth;
    EXPECT_EQ(p[0].rfind("scene deeper: " + where + ": objects nest deeper than 64 levels", 0), 0u) << p[0].substr(0, 200);
  }
}

}  // namespace
}  // namespace lw
