// The command line and where the game finds its content.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "main/command_line.hpp"
#include "session/session.hpp"

namespace lw {
namespace {

TEST(CommandLine, defaults_are_the_windowed_game_from_the_launch_scene) {
  // An empty error string means the line was accepted. Each parse is checked for that with ASSERT
  // first, so its fields are compared only when the parse succeeded.
  const ParsedCommandLine p = parse_command_line({});
  ASSERT_EQ(p.error, "");
  EXPECT_FALSE(p.line.headless);
  EXPECT_FALSE(p.line.autoplay);
  EXPECT_FALSE(p.line.session.memory_prefs);
  EXPECT_EQ(p.line.session.scene, "");
  EXPECT_FLOAT_EQ(p.line.dt, 1.f / 60.f);
  EXPECT_EQ(p.line.autopilot.first_level, 0);
  // -1 cannot come from the command line, because --levels refuses negative numbers, so it clearly
  // marks that no range was given.
  EXPECT_EQ(p.line.autopilot.last_level, -1);
  EXPECT_EQ(p.line.autopilot.mode, 1);
  EXPECT_EQ(p.line.window.width, 1280);
  // 0 plays the same part for the frame count: --frames 0 is an error, so 0 can only be the
  // default.
  EXPECT_EQ(p.line.window.frames, 0);
  EXPECT_TRUE(p.line.window.keep_last_replay);
}

TEST(CommandLine, every_option_in_both_spellings_lands_in_its_field) {
  // This line uses the spelling with the value as a separate argument; the next one uses the
  // --name=value form.
  const ParsedCommandLine a = parse_command_line(
      {"--headless", "--prefs", "/tmp/p.sqlite3", "--scene", "Main_Menu", "--dt", "0.5", "--content", "/c", "--log-stderr"});
  ASSERT_EQ(a.error, "");
  EXPECT_TRUE(a.line.headless);
  EXPECT_EQ(a.line.session.prefs_path, "/tmp/p.sqlite3");
  EXPECT_EQ(a.line.session.scene, "Main_Menu");
  EXPECT_FLOAT_EQ(a.line.dt, 0.5f);
  EXPECT_EQ(a.line.session.content_dir, "/c");
  EXPECT_TRUE(a.line.session.echo_log);

  const ParsedCommandLine b =
      parse_command_line({"--headless", "--autoplay", "--levels=3-7", "--mode=2", "--memory-prefs", "--verbose", "--dt=0.25"});
  ASSERT_EQ(b.error, "");
  EXPECT_TRUE(b.line.autoplay);
  EXPECT_EQ(b.line.autopilot.first_level, 3);
  EXPECT_EQ(b.line.autopilot.last_level, 7);
  EXPECT_EQ(b.line.autopilot.mode, 2);
  // With --autoplay the frame time has to arrive in the autopilot's own settings, while the plain
  // headless line above is checked through line.dt.
  EXPECT_FLOAT_EQ(b.line.autopilot.dt, 0.25f);
  EXPECT_TRUE(b.line.session.memory_prefs);
  EXPECT_TRUE(b.line.autopilot.verbose);

  const ParsedCommandLine c = parse_command_line({"--autoplay", "--levels", "4"});
  ASSERT_EQ(c.error, "");
  // A single number is a range of one level: "4" gives first 4 and last 4, both ends included.
  EXPECT_EQ(c.line.autopilot.first_level, 4);
  EXPECT_EQ(c.line.autopilot.last_level, 4);
  EXPECT_TRUE(parse_command_line({"--check-scenes"}).line.check_scenes);
  EXPECT_TRUE(parse_command_line({"-h"}).line.help);

  // --tap, --hold and --move appear more than once here. Repeats must add to a list in the order
  // given and not replace the earlier value, and both spellings feed the same list.
  const ParsedCommandLine w = parse_command_line({"--scene", "Main_Menu", "--screenshot=/tmp/x.png", "--frames", "12", "--level",
                                                  "3", "--size", "800x600", "--offscreen", "--tap", "stagelocker:2",
                                                  "--tap=LoadGamePlay", "--hold", "Fly", "--move", "0,1", "--hold",
                                                  "Lazer@30-90", "--look", "-0.5,0.25@10-", "--move", "1,0@5-6"});
  ASSERT_EQ(w.error, "");
  EXPECT_EQ(w.line.session.scene, "Main_Menu");
  EXPECT_EQ(w.line.window.screenshot, "/tmp/x.png");
  EXPECT_EQ(w.line.window.frames, 12);
  EXPECT_EQ(w.line.window.level, 3);
  EXPECT_EQ(w.line.window.width, 800);
  EXPECT_EQ(w.line.window.height, 600);
  // Alone, --offscreen is refused in the error table below; this line also asks for a screenshot
  // and a frame count.
  EXPECT_TRUE(w.line.window.offscreen);
  EXPECT_FALSE(parse_command_line({"--no-last-replay"}).line.window.keep_last_replay);
  EXPECT_EQ(w.line.window.taps, (std::vector<std::string>{"stagelocker:2", "LoadGamePlay"}));
  // The part after @ is a frame range. Without it the range is {0, -1}, where -1 means no end;
  // "@30-90" gives {30, 90}, and "@10-" in the look below gives {10, -1}.
  EXPECT_EQ(w.line.window.holds, (std::vector<ScriptedHold>{{"Fly", {0, -1}}, {"Lazer", {30, 90}}}));
  EXPECT_EQ(w.line.window.moves, (std::vector<ScriptedAxis>{{{0.f, 1.f}, {0, -1}}, {{1.f, 0.f}, {5, 6}}}));
  EXPECT_EQ(w.line.window.looks, (std::vector<ScriptedAxis>{{{-0.5f, 0.25f}, {10, -1}}}));
}

TEST(CommandLine, a_bad_command_line_is_an_error_that_names_the_fix) {
  // Each row pairs a rejected line with a piece of the message it must give. Some values look
  // almost right: 1e-30 is positive but under the minimum, "0.5s" starts with a valid number, and
  // nan compares false with both bounds, so a bare below-or-above test would let it pass. "9-9"
  // fails for --look because A must be below B, whereas a level range may have equal ends.
  const struct {
    std::vector<std::string> args;
    const char* says;
  } cases[] = {
      {{"--fly"}, "unknown option \"--fly\""},
      {{"headless"}, "unknown option \"headless\""},
      {{"--headless=yes"}, "--headless takes no value"},
      {{"--scene"}, "--scene needs a value"},
      {{"--scene="}, "--scene needs a scene name"},
      {{"--prefs", ""}, "--prefs needs a file path"},
      {{"--content="}, "--content needs a folder"},
      {{"--dt", "0"}, "--dt needs a frame time in seconds from 0.001 to 10"},
      {{"--dt", "1e-30"}, "--dt needs a frame time in seconds from 0.001 to 10"},
      {{"--dt", "fast"}, "--dt needs a frame time"},
      {{"--dt", "nan"}, "--dt needs a frame time"},
      {{"--dt", "11"}, "from 0.001 to 10"},
      {{"--dt", "0.5s"}, "--dt needs a frame time"},
      {{"--autoplay", "--levels", "2-1"}, "--levels needs A-B"},
      {{"--autoplay", "--levels", "-1"}, "--levels needs A-B"},
      {{"--autoplay", "--levels", "a-b"}, "--levels needs A-B"},
      {{"--autoplay", "--levels", "1-"}, "--levels needs A-B"},
      {{"--autoplay", "--levels", "99999999999"}, "--levels needs A-B"},
      {{"--autoplay", "--mode", "4"}, "--mode needs 1, 2 or 3"},
      {{"--autoplay", "--mode", "one"}, "--mode needs 1, 2 or 3"},
      {{"--levels", "1-2"}, "--levels is an autopilot option: add --autoplay"},
      {{"--mode", "2"}, "--mode is an autopilot option: add --autoplay"},
      {{"--prefs", "a", "--memory-prefs"}, "exclude each other"},
      {{"--autoplay", "--scene", "environment"}, "drop --scene"},
      {{"--frames", "0"}, "--frames needs a whole number"},
      {{"--frames", "x"}, "--frames needs a whole number"},
      {{"--level", "-1"}, "--level needs a level index"},
      {{"--size", "10x10"}, "--size needs WxH"},
      {{"--size", "wide"}, "--size needs WxH"},
      {{"--size", "800x600x2"}, "--size needs WxH"},
      {{"--screenshot"}, "--screenshot needs a value"},
      {{"--screenshot="}, "--screenshot needs a file path"},
      {{"--offscreen"}, "--offscreen shows nothing"},
      {{"--tap="}, "--tap needs a handler name"},
      {{"--move", "2,0"}, "--move needs X,Y"},
      {{"--move", "0,1@"}, "--move needs @A-B"},
      {{"--look", "0,1@9-9"}, "--look needs @A-B with frames 0 <= A < B"},
      {{"--look", "0,1@x-"}, "--look needs @A-B"},
      {{"--look", "up@1-2"}, "--look needs X,Y"},
      {{"--hold", "@1-2"}, "--hold needs a control name"},
      {{"--hold", "Fly@-2"}, "--hold needs @A-B"},
  };
  for (const auto& c : cases) {
    const ParsedCommandLine p = parse_command_line(c.args);
    // Matching a substring lets a row quote only the part that matters. A line that was wrongly
    // accepted has an empty error, in which no text is found, so that fails the row too. front()
    // relies on each row having at least one argument.
    EXPECT_NE(p.error.find(c.says), std::string::npos) << c.args.front() << ": \"" << p.error << "\"";
  }
}

TEST(CommandLine, the_usage_lists_every_option_once) {
  const std::string usage = usage_text();
  for (const char* name : {"--headless", "--autoplay", "--levels A-B", "--dt SECONDS", "--check-scenes", "--screenshot PATH",
                           "--tap HANDLER[:ARG]", "--move X,Y[@A-B]", "--look X,Y[@A-B]"}) {
    // The two leading spaces tie the match to the option's own entry, so a mention of the option
    // after a single space in another description does not count.
    const size_t at = usage.find(std::string("  ") + name);
    EXPECT_NE(at, std::string::npos) << name;
    // Searching on from at + 1 finds a second entry if there is one. If the first search failed,
    // npos + 1 wraps to 0 and the whole text is searched again, which is harmless.
    EXPECT_EQ(usage.find(std::string("  ") + name, at + 1), std::string::npos) << name;
  }
}

TEST(ContentFolder, the_option_wins_then_the_environment_then_the_build_folder) {
  const char* saved = std::getenv("LASERWING_CONTENT");
  // The value is copied before setenv runs, because the pointer from getenv may no longer be valid
  // once the environment changes. After that, saved serves only as a was-it-set flag.
  const std::string restore = saved ? saved : "";
  setenv("LASERWING_CONTENT", "/from/env", 1);
  EXPECT_EQ(find_content_dir("/from/option", "laserwing"), "/from/option");
  EXPECT_EQ(find_content_dir("", "laserwing"), "/from/env");
  unsetenv("LASERWING_CONTENT");
  // This build's own content folder exists, so it is found without help.
  EXPECT_EQ(std::filesystem::path(find_content_dir("", "laserwing")), std::filesystem::path(LW_GAME_CONTENT_DIR));
  // Puts the caller's value back for later tests in the same process; if there was none, the
  // unsetenv above has already restored that state. The checks are EXPECT and not ASSERT, so a
  // failure still gets here.
  if (saved) setenv("LASERWING_CONTENT", restore.c_str(), 1);
}

}  // namespace
}  // namespace lw
