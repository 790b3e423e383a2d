// The command line and where the game finds its content.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "driver/game_setup.hpp"
#include "driver/options.hpp"

namespace lw {
namespace {

// The argument list holds no program name, so an empty list stands for a bare start of the game.
TEST(Options, defaults_are_the_windowed_game_from_the_launch_scene) {
  const ParsedOptions p = parse_options({});
  ASSERT_EQ(p.error, "");
  EXPECT_FALSE(p.options.headless);
  EXPECT_FALSE(p.options.autoplay);
  EXPECT_FALSE(p.options.memory_prefs);
  EXPECT_EQ(p.options.scene, "");
  EXPECT_FLOAT_EQ(p.options.dt, 1.f / 60.f);
  EXPECT_EQ(p.options.first_level, 0);
  // The pair 0 and -1 cannot come from the command line, because --levels refuses both a falling
  // range and a lone -1; the defaults therefore stay distinct from any range a user gives.
  EXPECT_EQ(p.options.last_level, -1);
  EXPECT_EQ(p.options.mode, 1);
}

TEST(Options, every_option_in_both_spellings_lands_in_its_field) {
  // These options take their value from the next argument; the second group below joins it with an
  // equals sign, and both forms have to fill the same fields.
  const ParsedOptions a = parse_options({"--headless", "--prefs", "/tmp/p.sqlite3", "--scene", "Main_Menu", "--dt", "0.5",
                                         "--content", "/c", "--log-stderr"});
  ASSERT_EQ(a.error, "");
  EXPECT_TRUE(a.options.headless);
  EXPECT_EQ(a.options.prefs_path, "/tmp/p.sqlite3");
  EXPECT_EQ(a.options.scene, "Main_Menu");
  EXPECT_FLOAT_EQ(a.options.dt, 0.5f);
  EXPECT_EQ(a.options.content_dir, "/c");
  EXPECT_TRUE(a.options.log_stderr);

  const ParsedOptions b = parse_options({"--headless", "--autoplay", "--levels=3-7", "--mode=2", "--memory-prefs", "--verbose"});
  ASSERT_EQ(b.error, "");
  EXPECT_TRUE(b.options.autoplay);
  EXPECT_EQ(b.options.first_level, 3);
  EXPECT_EQ(b.options.last_level, 7);
  EXPECT_EQ(b.options.mode, 2);
  EXPECT_TRUE(b.options.memory_prefs);
  EXPECT_TRUE(b.options.verbose);

  // A single number is a range of one level, so it fills both ends.
  const ParsedOptions c = parse_options({"--autoplay", "--levels", "4"});
  ASSERT_EQ(c.error, "");
  EXPECT_EQ(c.options.first_level, 4);
  EXPECT_EQ(c.options.last_level, 4);
  EXPECT_TRUE(parse_options({"--check-scenes"}).options.check_scenes);
  EXPECT_TRUE(parse_options({"-h"}).options.help);
}

// Each case needs only a part of the message, so the wording around it may change. The values
// cover trailing text (0.5s), a number that parses but is unusable (nan), one too large for an int
// (99999999999), and a value with a leading dash, which is still read as the value of --levels and
// not as another option.
TEST(Options, a_bad_command_line_is_an_error_that_names_the_fix) {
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
      {{"--dt", "0"}, "--dt needs a frame time in seconds above 0"},
      {{"--dt", "fast"}, "--dt needs a frame time"},
      {{"--dt", "nan"}, "--dt needs a frame time"},
      {{"--dt", "11"}, "at most 10"},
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
  };
  for (const auto& c : cases) {
    const ParsedOptions p = parse_options(c.args);
    // A line that is wrongly accepted fails here too, because its empty error cannot contain the
    // expected text.
    EXPECT_NE(p.error.find(c.says), std::string::npos) << c.args.front() << ": \"" << p.error << "\"";
  }
}

TEST(ContentFolder, the_option_wins_then_the_environment_then_the_build_folder) {
  const char* saved = std::getenv("LASERWING_CONTENT");
  // The text is copied before the first setenv, since changing the environment may invalidate the
  // pointer that getenv returned; afterwards that pointer serves only to tell whether the variable
  // was set.
  const std::string restore = saved ? saved : "";
  setenv("LASERWING_CONTENT", "/from/env", 1);
  // The option is returned as written even though the variable is set at the same time, which
  // shows the order of precedence.
  EXPECT_EQ(find_content_dir("/from/option", "laserwing"), "/from/option");
  EXPECT_EQ(find_content_dir("", "laserwing"), "/from/env");
  unsetenv("LASERWING_CONTENT");
  // This build's own content folder exists, so it is found without help.
  EXPECT_EQ(std::filesystem::path(find_content_dir("", "laserwing")), std::filesystem::path(LW_GAME_CONTENT_DIR));
  // The environment belongs to the whole process, so a value found at the start is put back for
  // later tests; if there was none, the unsetenv above already left things as they were.
  if (saved) setenv("LASERWING_CONTENT", restore.c_str(), 1);
}

}  // namespace
}  // namespace lw
