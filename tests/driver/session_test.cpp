// End to end: the built `laserwing` executable spawned as a client would, talked to in JSON
// lines. Over a fixture content folder (built-in components only) for the command line and the
// session's resilience; over the real scene files for the road a player takes through the game.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/runtime.hpp"

namespace lw {
namespace {

namespace fs = std::filesystem;

// A hang guard, not a speed check: a healthy answer takes milliseconds.
constexpr int kAnswerTimeoutMs = 120'000;

// A laserwing process with pipes on its standard input and output; standard error goes to a file.
class Game {
 public:
  explicit Game(const std::vector<std::string>& args) {
    // A game that has closed makes a later write fail with EPIPE; that must not kill the test.
    signal(SIGPIPE, SIG_IGN);
    // mkstemp overwrites the X characters in place, so this has to be a writable array, and it
    // holds the real file name only after the call. That name is kept for err() and for removal in
    // the destructor.
    char tmpl[] = "/tmp/laserwing-stderr-XXXXXX";
    const int err_fd = mkstemp(tmpl);
    err_path_ = tmpl;
    int in[2], out[2];
    if (err_fd < 0 || pipe(in) != 0 || pipe(out) != 0) {
      ADD_FAILURE() << "cannot make pipes";
      return;
    }
    pid_ = fork();
    if (pid_ == 0) {
      // The child puts the pipe ends and the file onto descriptors 0, 1 and 2, which survive
      // execv, so the game needs no knowledge of the test.
      dup2(in[0], 0);
      dup2(out[1], 1);
      dup2(err_fd, 2);
      // The child must drop its own copy of the write end of its input. While it held one, closing
      // the parent's end in finish() would never show up as end of input.
      close(in[1]);
      close(out[0]);
      std::vector<char*> argv;
      std::string bin = LW_LASERWING_BIN;
      argv.push_back(bin.data());
      // execv takes non-const char pointers, so the arguments are copied into strings the child
      // owns. The copy is complete before any pointer is taken, because growing it afterwards
      // could move the characters.
      std::vector<std::string> copy = args;
      for (auto& a : copy) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(bin.c_str(), argv.data());
      // Reached only when execv fails. _exit skips the exit handlers and stdio buffers inherited
      // from the test process, and 127 then appears as the result of finish().
      _exit(127);
    }
    close(in[0]);
    // The parent's copy of the output's write end has to go, or read() would never report end of
    // file after the game exits and read_line() would wait for its timeout.
    close(out[1]);
    close(err_fd);
    to_ = in[1];
    from_ = out[0];
  }
  ~Game() {
    if (to_ >= 0) close(to_);
    // A child that finish() has already waited for must not be signalled again, since its process
    // id may have been reused. Otherwise a test that ended early leaves the game running, and it
    // is killed and reaped here.
    if (pid_ > 0 && !reaped_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (from_ >= 0) close(from_);
    std::remove(err_path_.c_str());
  }
  Game(const Game&) = delete;
  Game& operator=(const Game&) = delete;

  // False when the game no longer reads (it has exited).
  bool write_line(const std::string& line) {
    const std::string l = line + "\n";
    // A short write counts as failure too, because the game would then hold only part of a
    // command.
    return write(to_, l.data(), l.size()) == static_cast<ssize_t>(l.size());
  }
  // One line of output; empty with `eof_` set at the end.
  std::string read_line() {
    while (true) {
      // The buffer is searched before anything is read, as one read may bring several lines. For
      // "a\nb\nc" the first two calls return "a" and "b" without another read, and "c" stays until
      // its newline or the end arrives.
      const size_t nl = buffer_.find('\n');
      if (nl != std::string::npos) {
        std::string line = buffer_.substr(0, nl);
        buffer_.erase(0, nl + 1);
        return line;
      }
      // At the end, an unterminated last piece is handed out once and the buffer is emptied, so
      // later calls return an empty string. No complete line can be left by now, since those are
      // taken out above.
      if (eof_) {
        std::string rest = std::move(buffer_);
        buffer_.clear();
        return rest;
      }
      pollfd p{from_, POLLIN, 0};
      // The limit applies to each wait for output, not to the whole run, so a long autopilot run
      // passes as long as it keeps printing. A timeout is recorded as a failure and then treated
      // as end of output, which keeps later reads from waiting again.
      if (poll(&p, 1, kAnswerTimeoutMs) <= 0) {
        ADD_FAILURE() << "laserwing sent nothing for " << kAnswerTimeoutMs / 1000 << " s";
        eof_ = true;
        continue;
      }
      char chunk[65536];
      const ssize_t n = read(from_, chunk, sizeof chunk);
      if (n <= 0) {
        eof_ = true;
      } else {
        buffer_.append(chunk, static_cast<size_t>(n));
      }
    }
  }
  // Relies on the protocol giving exactly one line of answer for each line sent; a missing or
  // extra line would shift every later answer. Output that is not JSON becomes a made-up {"ok":
  // false}, so the caller can still look up fields while the failure is already recorded.
  Json send(const std::string& line) {
    EXPECT_TRUE(write_line(line)) << "laserwing stopped reading before " << line << "\nstderr: " << err();
    const std::string answer = read_line();
    try {
      return Json::parse(answer);
    } catch (const Json::exception&) {
      ADD_FAILURE() << line << " got a line that is not JSON: \"" << answer << "\"\nstderr: " << err();
      return Json{{"ok", false}};
    }
  }
  // For commands that must succeed. It records a failure but does not stop the test, and returns
  // the answer for further checks. Commands expected to be refused go through send() instead.
  Json ok(const std::string& line) {
    Json a = send(line);
    EXPECT_EQ(a.value("ok", false), true) << line << " -> " << a.dump();
    return a;
  }
  // Returns only when the game closes its output, so it suits runs that end by themselves. In a
  // session still waiting for commands it would sit until the timeout, as the input is still open.
  std::vector<std::string> read_all() {
    std::vector<std::string> lines;
    while (true) {
      std::string l = read_line();
      // An empty string alone is not the end, since the game may print a blank line. A blank line
      // comes out of the buffer while eof_ is still false, so it is kept.
      if (l.empty() && eof_) break;
      lines.push_back(std::move(l));
    }
    return lines;
  }
  // Closes its input and waits for the exit code.
  int finish() {
    if (to_ >= 0) close(to_);
    to_ = -1;
    int status = 0;
    waitpid(pid_, &status, 0);
    reaped_ = true;
    // Death by a signal is reported the way a shell does it: 128 plus the signal number, so an
    // abort (6 on Linux) gives 134 and cannot be mistaken for the expected codes 0, 1 and 2.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  bool at_eof() { return eof_; }
  // Reads the file from the start on each call, so it can be used at any time, but the text is
  // sure to be complete only after finish().
  std::string err() const {
    std::ifstream in(err_path_);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }

 private:
  // The -1 values mark what was never opened or started, so the destructor skips them if the
  // constructor gave up early.
  pid_t pid_ = -1;
  int to_ = -1, from_ = -1;
  bool reaped_ = false, eof_ = false;
  std::string buffer_;
  std::string err_path_;
};

std::string fixtures(const char* which) { return std::string(LW_DRIVER_FIXTURES) + "/" + which; }

bool contains(const std::string& s, const std::string& part) { return s.find(part) != std::string::npos; }

// --- the command line ----------------------------------------------------------------------------

TEST(CommandLine, bad_options_exit_with_code_2_and_say_what_was_wrong) {
  const struct {
    std::vector<std::string> args;
    const char* says;
  } cases[] = {
      {{"--headless", "--bogus"}, "unknown option \"--bogus\""},
      {{"--dt", "-1"}, "--dt needs a frame time"},
      {{"--dt"}, "--dt needs a value"},
      {{"--levels", "5-2", "--autoplay"}, "--levels needs A-B"},
      {{"--mode", "2"}, "add --autoplay"},
      {{"--prefs", "/tmp/x", "--memory-prefs"}, "exclude each other"},
  };
  for (const auto& c : cases) {
    // A process for each case; the bad options are rejected before any session, so finish() can be
    // called without sending or reading anything.
    Game g(c.args);
    EXPECT_EQ(g.finish(), 2) << c.args.back();
    EXPECT_TRUE(contains(g.err(), c.says)) << g.err();
    EXPECT_TRUE(contains(g.err(), "usage: laserwing")) << "the usage follows the message";
  }
}

TEST(CommandLine, help_prints_the_usage_and_exits_0) {
  Game g({"--help"});
  // Read before finish(), so the output is drained while the process is still running.
  const auto lines = g.read_all();
  EXPECT_EQ(g.finish(), 0);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.front(), "usage: laserwing [options]");
}

TEST(CommandLine, check_scenes_prints_every_problem_of_every_file_and_exits_1) {
  Game g({"--check-scenes", "--content", fixtures("broken")});
  const auto lines = g.read_all();
  EXPECT_EQ(g.finish(), 1);
  std::string all;
  for (const auto& l : lines) all += l + "\n";
  EXPECT_TRUE(contains(all, "Splash.json: /objects/0/components/0/type: unknown component type \"Nonsense\"")) << all;
  EXPECT_TRUE(contains(all, "Splash.json: /objects/1/components/0/text: expected a string")) << all;
  EXPECT_TRUE(contains(all, "Other.json: not valid JSON")) << all;
  // The total covers both files: two faulty components in Splash.json, and one for Other.json,
  // which cannot be parsed at all. It shows that the check does not stop at the first bad file.
  EXPECT_TRUE(contains(all, "3 problem(s) in 2 scene(s)")) << all;
}

TEST(CommandLine, check_scenes_passes_a_sound_folder) {
  Game g({"--check-scenes", "--content", fixtures("menu")});
  const auto lines = g.read_all();
  EXPECT_EQ(g.finish(), 0);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "2 scene(s) OK: Second, Splash");
}

TEST(CommandLine, a_game_with_a_broken_scene_does_not_start) {
  Game g({"--headless", "--memory-prefs", "--content", fixtures("broken")});
  // Refused content gives exit code 1, as does an unknown start scene, while a malformed command
  // line gives 2.
  EXPECT_EQ(g.finish(), 1);
  EXPECT_TRUE(contains(g.err(), "nothing started")) << g.err();
  EXPECT_TRUE(g.read_all().empty()) << "no answers from a game that did not start";
}

TEST(CommandLine, an_unknown_start_scene_is_named_with_the_known_ones) {
  Game g({"--headless", "--memory-prefs", "--content", fixtures("menu"), "--scene", "Nope"});
  EXPECT_EQ(g.finish(), 1);
  EXPECT_TRUE(contains(g.err(), "no scene named \"Nope\" (scenes: Second, Splash)")) << g.err();
}

// --- a session over fixture scenes ---------------------------------------------------------------

TEST(Session, bad_lines_and_unknown_paths_are_answered_and_the_session_goes_on) {
  Game g({"--headless", "--memory-prefs", "--content", fixtures("menu")});
  EXPECT_EQ(g.ok(R"({"cmd":"scene"})")["scene"], "Splash");
  // The cases range from text that cannot be parsed, through an empty line, to valid JSON with an
  // unknown command, path or field or a wrong argument type. Each must get its own answer, or the
  // checks that follow would read the wrong lines.
  const char* bad[] = {
      "this is not json",
      "{\"cmd\":",
      "",
      R"({"cmd":"fly"})",
      R"({"cmd":"object","path":"Canvas/Nowhere"})",
      R"({"cmd":"press","path":"Ghost/Nothing"})",
      R"({"cmd":"get","path":"Canvas/Title","component":"Text","field":"colour"})",
      R"({"cmd":"step","frames":"many"})",
  };
  for (const char* line : bad) {
    const Json a = g.send(line);
    EXPECT_EQ(a["ok"], false) << line;
    EXPECT_TRUE(a.contains("error")) << line;
  }
  // The count is exactly 2 only if the refused step command above advanced no frames.
  EXPECT_EQ(g.ok(R"({"cmd":"step","frames":2})")["frame"], 2);
  EXPECT_EQ(g.ok(R"({"cmd":"get","path":"Canvas/Title","component":"Text","field":"text"})")["value"], "Fixture");
  EXPECT_EQ(g.ok(R"({"cmd":"press","path":"Canvas/Go"})")["pressed"], true);
  // Pressing a button that exists but is inactive is a command that worked, with ok true and a
  // reason; a path that does not exist, as in the list above, gives ok false.
  EXPECT_EQ(g.ok(R"({"cmd":"press","path":"Ghost/Button"})")["reason"], "not active in the scene");
  // A long line of many commands is still one command's worth of answer per line.
  EXPECT_EQ(g.send(R"({"cmd":"scene"} {"cmd":"scene"})")["ok"], false);
  EXPECT_EQ(g.finish(), 0);  // end of input ends the session cleanly
}

TEST(Session, quit_answers_and_exits_0_without_reading_further) {
  Game g({"--headless", "--memory-prefs", "--content", fixtures("menu")});
  g.write_line(R"({"cmd":"quit"})");
  // The result is ignored on purpose: the game may already have exited, in which case the write
  // fails. What counts is that only one answer comes back.
  g.write_line(R"({"cmd":"scene"})");
  const auto lines = g.read_all();
  EXPECT_EQ(g.finish(), 0);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], R"({"ok":true,"quit":true})");
}

TEST(Session, a_file_store_keeps_what_was_written_for_the_next_run) {
  // The process id in the name keeps test processes running at the same time off each other's
  // store.
  const std::string path = (fs::temp_directory_path() / ("laserwing-driver-" + std::to_string(getpid()) + ".sqlite3")).string();
  {
    Game g({"--headless", "--prefs", path, "--content", fixtures("menu")});
    g.ok(R"({"cmd":"prefs","op":"set_int","key":"Coins","value":250})");
    g.ok(R"({"cmd":"prefs","op":"set_float","key":"musicVolume","value":0.4})");
    // The first game must have exited before the second opens the same file, so that the values
    // can only have come from disk.
    EXPECT_EQ(g.finish(), 0);
  }
  {
    Game g({"--headless", "--prefs", path, "--content", fixtures("menu")});
    EXPECT_EQ(g.ok(R"({"cmd":"prefs","op":"get_int","key":"Coins"})")["value"], 250);
    // An exact comparison: the value must come back as 0.4, whereas a 32-bit float widened to
    // double would read 0.4000000059604645 and fail.
    EXPECT_EQ(g.ok(R"({"cmd":"prefs","op":"get_float","key":"musicVolume"})")["value"], 0.4);
    EXPECT_EQ(g.finish(), 0);
  }
  // SQLite may leave write-ahead log and shared-memory files beside the database. Removing one
  // that is not there does no harm.
  for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(path + suffix);
}

// --- the real game -------------------------------------------------------------------------------

std::vector<std::string> real_game(std::vector<std::string> extra = {}) {
  // The memory store makes each run start like a fresh install, whatever ran before it. The extra
  // options go after the common ones.
  std::vector<std::string> args{"--headless", "--memory-prefs", "--content", LW_GAME_CONTENT_DIR};
  args.insert(args.end(), extra.begin(), extra.end());
  return args;
}

// Small words for the long roads below.
struct Play {
  Game& g;
  // The arguments are pasted into the JSON text without escaping, so paths, types and fields must
  // not contain quotes or backslashes. The same holds for the other helpers here.
  Json get(const std::string& path, const std::string& type, const std::string& field) {
    return g.ok(R"({"cmd":"get","path":")" + path + R"(","component":")" + type + R"(","field":")" + field + "\"}")["value"];
  }
  // Without a path the component is looked up by its type alone.
  Json get(const std::string& type, const std::string& field) {
    return g.ok(R"({"cmd":"get","component":")" + type + R"(","field":")" + field + "\"}")["value"];
  }
  bool active(const std::string& path) { return g.ok(R"({"cmd":"object","path":")" + path + "\"}")["active"].get<bool>(); }
  // The argument is raw JSON, so a string has to bring its own quotes: R"("play")" sends the
  // string "play" while "1" sends the number 1. An empty argument leaves the field out.
  Json press(const std::string& handler, const std::string& arg_json = "") {
    return g.ok(R"({"cmd":"press","handler":")" + handler + "\"" + (arg_json.empty() ? "" : ",\"arg\":" + arg_json) + "}");
  }
  void step(int frames, double dt = 1.0 / 60) {
    // std::to_string keeps six decimals, so 1/60 is sent as 0.016667 and 60 frames make 1.00002 s.
    // Checks on elapsed time need a little tolerance for that.
    g.ok(R"({"cmd":"step","frames":)" + std::to_string(frames) + R"(,"dt":)" + std::to_string(dt) + "}");
  }
  std::string scene() { return g.ok(R"({"cmd":"scene"})")["scene"]; }
  int32_t get_int(const std::string& key) { return g.ok(R"({"cmd":"prefs","op":"get_int","key":")" + key + "\"}")["value"]; }
  double get_float(const std::string& key) { return g.ok(R"({"cmd":"prefs","op":"get_float","key":")" + key + "\"}")["value"]; }
  std::vector<std::string> log() { return g.ok(R"({"cmd":"log"})")["lines"].get<std::vector<std::string>>(); }
  // Steps until `path` is active in the scene; false if it never was within `seconds`.
  bool wait_for(const std::string& path, double seconds) {
    // The seconds are game time: each round is 30 frames at 1/60 s. Looking before stepping means
    // nothing advances if the object is already active, and the last look after the loop covers
    // the final half second.
    for (double t = 0; t < seconds; t += 0.5) {
      if (active(path)) return true;
      step(30);
    }
    return active(path);
  }
  std::string level_root(int level) {
    char name[32];
    std::snprintf(name, sizeof name, "Levels/Level_%02d", level);
    return name;
  }
  // Flies a course by placing the hero in each ring in turn: a tester's shortcut through the
  // physics' swept triggers, not a player's flight (the autopilot test flies them).
  void pass_course(int level) {
    const std::string root = level_root(level);
    // The order of the children is the order of the course. The names are fetched once, before the
    // rings start to disappear.
    const Json children = g.ok(R"({"cmd":"object","path":")" + root + "\"}")["children"];
    int rings = 0;
    for (const auto& name : children) {
      const std::string path = root + "/" + name.get<std::string>();
      // An ASSERT here leaves only pass_course(), not the test that called it, so the caller's own
      // checks still run after a broken course.
      ASSERT_TRUE(active(path)) << path << " should be the active element of the course";
      const Json where = g.ok(R"({"cmd":"object","path":")" + path + "\"}")["position"];
      g.ok(R"({"cmd":"move","path":"Hero","position":)" + where.dump() + "}");
      // Moving the hero does not pass the ring by itself; the triggers respond as frames are
      // stepped.
      step(2);
      // The course also has elements that are not rings, such as the finish. They are visited in
      // the same way but do not count towards the ring counter.
      if (g.ok(R"({"cmd":"object","path":")" + path + "\"}")["tag"] == "ring") {
        ++rings;
        EXPECT_FALSE(active(path)) << path << " is hidden once passed";
        EXPECT_EQ(get("GameManager", "GameManagerScript", "counter"), rings);
      }
    }
    EXPECT_EQ(get("GameManager", "Timer", "levelCompleted"), 1) << "the finish stops the countdown";
  }
};

// The road a player takes: splash, menu, mode, level list, a level's briefing, its course,
// completion, "nextlevel", and the list again with the next level open.
TEST(Game, the_typical_road_from_launch_to_the_next_level_open) {
  Game g(real_game());
  Play p{g};
  EXPECT_EQ(p.scene(), "Splash");
  p.step(100);  // 1.7 s: the splash waits two seconds
  EXPECT_EQ(p.scene(), "Splash");
  // 100 + 30 frames at 0.016667 s come to about 2.17 s, just past the two-second wait.
  p.step(30);
  ASSERT_EQ(p.scene(), "Main_Menu");
  p.step(1);
  EXPECT_EQ(p.get_int("Coins"), 100);
  EXPECT_EQ(p.get_float("BackgroundPref"), 0.25);
  EXPECT_EQ(p.get_float("SoundEffectsPref"), 0.75);
  EXPECT_EQ(p.get_float("musicVolume"), 1.0);

  EXPECT_EQ(p.press("AlllButtonHandler", R"("play")")["pressed"], true);
  p.step(30);
  EXPECT_EQ(p.press("ModeSelection", "1")["pressed"], true);
  EXPECT_EQ(p.get_int("Mode"), 1);
  p.step(30);
  EXPECT_EQ(p.press("GoToLevelSelection")["pressed"], true);
  p.step(30);
  // A fresh install's first showing opens index 0 only.
  EXPECT_EQ(p.press("stagelocker", "1")["pressed"], false);
  EXPECT_EQ(p.press("stagelocker", "0")["pressed"], true);
  EXPECT_EQ(p.get_int("CurrentLevel"), 0);
  const auto menu_log = p.log();
  EXPECT_NE(std::find(menu_log.begin(), menu_log.end(), "Current Level :0"), menu_log.end());
  EXPECT_EQ(p.press("LoadGamePlay")["pressed"], true);
  p.step(1);
  ASSERT_EQ(p.scene(), "environment");

  // Each round starts inside the mission and ends on the level list. Round 0 then starts level 1
  // from that list for the next round; round 1 stays there, so the locks can be checked after the
  // loop.
  for (int level = 0; level < 2; ++level) {
    SCOPED_TRACE("level " + std::to_string(level));
    p.step(1);
    EXPECT_EQ(p.get("Canvas/HUD/Countdown", "Text", "text"), "6:59");
    EXPECT_TRUE(p.active(p.level_root(level)));
    EXPECT_FALSE(p.active(p.level_root(level + 1)));
    EXPECT_FALSE(p.active("Canvas/HUD/Flybutton")) << "levels 0 and 1 are played on foot";
    EXPECT_EQ(g.ok(R"({"cmd":"time"})")["time_scale"], 1.0);
    char start[32];
    std::snprintf(start, sizeof start, "Starts/Start_%02d", level);
    // Compared with the start marker in the scene rather than with fixed numbers, so moving a
    // marker does not break the test.
    EXPECT_EQ(g.ok(R"({"cmd":"object","path":"Hero"})")["position"], g.ok(std::string(R"({"cmd":"object","path":")") + start + "\"}")["position"]);

    // The briefing types itself out, then offers OK, which closes it.
    ASSERT_TRUE(p.wait_for("Canvas/ObjectivePanel/OkButton", 120)) << "the briefing never offered OK";
    EXPECT_EQ(p.press("ObjectivePanelFunction")["pressed"], true);
    EXPECT_FALSE(p.active("Canvas/ObjectivePanel"));

    p.pass_course(level);
    EXPECT_FALSE(p.active("Canvas/CompletePanel"));
    // The two steps bracket the five-second delay: 240 frames are 4 s, and 62 more make 302
    // frames, about 5.03 s. pass_course() has already stepped a few frames since the finish, too
    // few to reach five seconds early.
    p.step(4 * 60);
    EXPECT_FALSE(p.active("Canvas/CompletePanel")) << "completion comes five seconds after the finish";
    p.step(62);
    ASSERT_TRUE(p.active("Canvas/CompletePanel"));
    const auto log = p.log();
    EXPECT_NE(std::find(log.begin(), log.end(), "complete panel  :" + std::to_string(level)), log.end());
    EXPECT_EQ(p.get_int("LevelModeNumberOne"), level == 0 ? 1 : 2) << "completing the highest open level opens the next";

    EXPECT_EQ(p.press("AllButtonHandlerFunction", R"("nextlevel")")["pressed"], true);
    p.step(2);
    ASSERT_EQ(p.scene(), "Main_Menu");
    EXPECT_EQ(p.get_int("nextlevel"), 0) << "the landing clears the flag";
    EXPECT_TRUE(p.active("Canvas/LevelSelection")) << "nextlevel lands on the level list";
    p.step(30);
    EXPECT_EQ(p.press("stagelocker", std::to_string(level + 1))["pressed"], true) << "the next level is open";
    if (level == 0) {
      EXPECT_EQ(p.press("LoadGamePlay")["pressed"], true);
      p.step(1);
      ASSERT_EQ(p.scene(), "environment");
    }
  }
  EXPECT_EQ(p.press("stagelocker", "2")["pressed"], true) << "level 2 opened by completing level 1";
  EXPECT_EQ(p.press("stagelocker", "3")["pressed"], false);
}

TEST(Game, pause_stops_the_countdown_and_the_hero_and_resume_goes_on) {
  Game g(real_game({"--scene", "environment"}));
  Play p{g};
  // The hero's controls wait behind the briefing.
  ASSERT_TRUE(p.wait_for("Canvas/ObjectivePanel/OkButton", 30));
  ASSERT_EQ(p.press("ObjectivePanelFunction")["pressed"], true);
  p.step(30);
  ASSERT_EQ(p.press("AllButtonHandlerFunction", R"("pause")")["pressed"], true);
  EXPECT_TRUE(p.active("Canvas/PausePanel"));
  EXPECT_EQ(g.ok(R"({"cmd":"time"})")["time_scale"], 0.0);
  // The label, position and clock are taken with no frame stepped since the pause, so any later
  // change can only come from the 120 paused frames.
  const Json label = p.get("Canvas/HUD/Countdown", "Text", "text");
  const Json hero = g.ok(R"({"cmd":"object","path":"Hero"})")["position"];
  const double t0 = g.ok(R"({"cmd":"time"})")["game_time"];
  // The axes are set once and stay set. While paused they must not move the hero, and after the
  // resume the same input makes him walk without being sent again.
  g.ok(R"({"cmd":"axes","move":[0,1],"look":[1,0]})");
  p.step(120);
  EXPECT_EQ(p.get("Canvas/HUD/Countdown", "Text", "text"), label);
  EXPECT_EQ(g.ok(R"({"cmd":"object","path":"Hero"})")["position"], hero);
  EXPECT_EQ(g.ok(R"({"cmd":"time"})")["game_time"], t0);

  ASSERT_EQ(p.press("AllButtonHandlerFunction", R"("resume")")["pressed"], true);
  EXPECT_FALSE(p.active("Canvas/PausePanel"));
  EXPECT_EQ(g.ok(R"({"cmd":"time"})")["time_scale"], 1.0);
  p.step(120);
  EXPECT_NE(p.get("Canvas/HUD/Countdown", "Text", "text"), label);
  EXPECT_NE(g.ok(R"({"cmd":"object","path":"Hero"})")["position"], hero) << "the hero walks again";
  // 120 frames at the rounded 0.016667 s give 2.00004 s, hence the tolerance.
  EXPECT_NEAR(g.ok(R"({"cmd":"time"})")["game_time"].get<double>(), t0 + 2.0, 1e-3);
}

TEST(Game, restart_from_the_pause_panel_reloads_a_fresh_mission_at_full_speed) {
  Game g(real_game({"--scene", "environment"}));
  Play p{g};
  p.step(2);
  const Json first = g.ok(R"({"cmd":"object","path":"Levels/Level_00/Ring_00"})")["position"];
  g.ok(R"({"cmd":"move","path":"Hero","position":)" + first.dump() + "}");
  p.step(2);
  // The counter has to be 1 before the restart, or finding 0 afterwards would not prove that the
  // mission was reloaded.
  ASSERT_EQ(p.get("GameManager", "GameManagerScript", "counter"), 1);
  // The pause button waits behind the briefing.
  ASSERT_TRUE(p.wait_for("Canvas/ObjectivePanel/OkButton", 30));
  ASSERT_EQ(p.press("ObjectivePanelFunction")["pressed"], true);
  p.step(2);
  ASSERT_EQ(p.press("AllButtonHandlerFunction", R"("pause")")["pressed"], true);
  ASSERT_EQ(p.press("AllButtonHandlerFunction", R"("restart")")["pressed"], true);
  // Checked before any frame is stepped: the press itself restores the time scale, while the
  // reload takes effect on the next frame.
  EXPECT_EQ(g.ok(R"({"cmd":"time"})")["time_scale"], 1.0);
  EXPECT_TRUE(p.active("Canvas/LoadingPanel")) << "shown until the reload takes effect";
  p.step(1);
  EXPECT_EQ(p.scene(), "environment");
  EXPECT_EQ(p.get("GameManager", "GameManagerScript", "counter"), 0);
  EXPECT_TRUE(p.active("Levels/Level_00/Ring_00"));
  EXPECT_FALSE(p.active("Canvas/PausePanel"));
  EXPECT_FALSE(p.active("Canvas/LoadingPanel"));
  p.step(1);
  EXPECT_EQ(p.get("Canvas/HUD/Countdown", "Text", "text"), "6:59");
}

TEST(Game, the_countdown_runs_out_to_the_fail_panel_at_a_large_frame_time) {
  Game g(real_game({"--scene", "environment", "--dt", "5"}));
  Play p{g};
  // Sent directly because Play::step() always passes its own frame time, which would override the
  // --dt 5 under test. 80 frames are 400 s, still short of the 419 s in 6:59.
  g.ok(R"({"cmd":"step","frames":80})");  // 400 s
  EXPECT_FALSE(p.active("Canvas/FailPanel"));
  EXPECT_FALSE(p.active("Canvas/CompletePanel"));
  g.ok(R"({"cmd":"step","frames":15})");  // 475 s: past 6:59, even with the minute wraps at 5 s a frame
  EXPECT_TRUE(p.active("Canvas/FailPanel"));
  const std::string label = p.get("Canvas/HUD/Countdown", "Text", "text");
  // rfind with position 0 is a starts-with test. The minutes have dropped below zero, and the
  // seconds after them are left open.
  EXPECT_EQ(label.rfind("-1:", 0), 0u) << label;
  EXPECT_FALSE(p.active("Canvas/CompletePanel"));
}

TEST(Game, unknown_paths_and_bad_lines_in_a_mission_leave_it_running) {
  Game g(real_game({"--scene", "environment"}));
  Play p{g};
  p.step(10);
  EXPECT_EQ(g.send(R"({"cmd":"object","path":"Levels/Level_99"})")["ok"], false);
  EXPECT_EQ(g.send(R"({"cmd":"get","component":"GameManagerScript","field":"Nothing"})")["ok"], false);
  EXPECT_EQ(g.send(R"({"cmd":"press","handler":"AllButtonHandlerFunction","arg":"nextlevel"})")["ok"], false) << "the complete panel is hidden";
  EXPECT_EQ(g.send("{oops")["ok"], false);
  p.step(10);
  // 10 + 10 frames: the four refused commands in between used none. That is about a third of a
  // second, so the countdown still shows 6:59.
  EXPECT_EQ(g.ok(R"({"cmd":"scene"})")["frame"], 20);
  EXPECT_EQ(p.get("Canvas/HUD/Countdown", "Text", "text"), "6:59");
}

TEST(Game, the_exit_confirmation_closes_the_game_and_the_answer_says_so) {
  Game g(real_game({"--scene", "Main_Menu"}));
  Play p{g};
  p.step(2);
  ASSERT_EQ(p.press("AlllButtonHandler", R"("exit")")["pressed"], true);
  p.step(30);  // the confirmation slides in
  // Sent without waiting for an answer, so that read_all() can show that the press is answered and
  // the line after it is not.
  g.write_line(R"({"cmd":"press","handler":"Quit"})");
  g.write_line(R"({"cmd":"scene"})");
  const auto lines = g.read_all();
  EXPECT_EQ(g.finish(), 0);
  ASSERT_EQ(lines.size(), 1u) << "nothing is read after the game closed";
  const Json a = Json::parse(lines[0]);
  EXPECT_EQ(a["pressed"], true);
  EXPECT_EQ(a["quit"], true);
}

// The level-design check: the autopilot plays every level of each mode (each tunes the levels
// its own way) through the player's inputs.
class AutopilotMode : public ::testing::TestWithParam<int> {};

TEST_P(AutopilotMode, completes_every_level_inside_its_countdown) {
  const std::string mode = std::to_string(GetParam());
  Game g(real_game({"--autoplay", "--mode", mode, "--dt", "0.05"}));
  const auto lines = g.read_all();
  const int code = g.finish();
  std::string all;
  int completed = 0;
  for (const auto& l : lines) {
    all += l + "\n";
    // Counts the result lines of single levels, so that the summary at the end is checked against
    // them and not just believed.
    if (l.rfind("level ", 0) == 0 && contains(l, ": completed in ")) ++completed;
  }
  EXPECT_EQ(code, 0) << all << g.err();
  EXPECT_EQ(completed, 12) << all;
  ASSERT_FALSE(lines.empty());
  // Only the start of the line is compared, as more text may follow the mode number.
  EXPECT_EQ(lines.back().rfind("summary: 12/12 levels completed in mode " + mode, 0), 0u) << all;
}

INSTANTIATE_TEST_SUITE_P(Modes, AutopilotMode, ::testing::Values(1, 2, 3));

TEST(Autopilot, a_level_not_finished_inside_its_countdown_fails_the_run) {
  // On foot, with the only ring 30 m up: the countdown runs out.
  Game g({"--headless", "--autoplay", "--memory-prefs", "--levels", "0", "--dt", "1", "--content", fixtures("unwinnable")});
  const auto lines = g.read_all();
  EXPECT_EQ(g.finish(), 1);
  std::string all;
  for (const auto& l : lines) all += l + "\n";
  EXPECT_TRUE(contains(all, "level 0 (course): FAILED (time ran out) after ")) << all;
  EXPECT_TRUE(contains(all, "rings 0/1")) << all;
  EXPECT_TRUE(contains(all, "summary: 0/1 levels completed in mode 1")) << all;
}

TEST(Autopilot, a_locked_first_level_in_a_saved_store_stops_the_run_and_says_how_to_open_it) {
  const std::string path = (fs::temp_directory_path() / ("laserwing-locked-" + std::to_string(getpid()) + ".sqlite3")).string();
  // A new file store has only the first level open, and here the autopilot must respect the locks
  // instead of opening level 3 itself, as it does on a memory store.
  Game g({"--headless", "--prefs", path, "--content", LW_GAME_CONTENT_DIR, "--autoplay", "--levels", "3-4"});
  const auto lines = g.read_all();
  EXPECT_EQ(g.finish(), 1);
  std::string all;
  for (const auto& l : lines) all += l + "\n";
  EXPECT_TRUE(contains(all, "autopilot: stuck: level 3 is locked in mode 1")) << all;
  EXPECT_TRUE(contains(all, "--levels 0-3")) << all;
  // The bracket matters: a result line reads "level 3 (" followed by the kind of level, while the
  // message about the lock also contains "level 3" but no bracket.
  EXPECT_FALSE(contains(all, "level 3 (")) << "nothing was played";
  for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(path + suffix);
}

TEST(Autopilot, on_a_memory_store_the_levels_asked_for_are_opened_first) {
  Game g(real_game({"--autoplay", "--levels", "3-3", "--mode", "2"}));
  const auto lines = g.read_all();
  EXPECT_EQ(g.finish(), 0);
  std::string all;
  for (const auto& l : lines) all += l + "\n";
  // Mode 2 has a different task from the course of mode 1, so the kind in the line also shows that
  // --mode was applied.
  EXPECT_TRUE(contains(all, "level 3 (hunt): completed")) << all;
}

}  // namespace
}  // namespace lw
