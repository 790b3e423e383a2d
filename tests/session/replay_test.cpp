// Recording a session and playing it back: the same log and the same state digest at every
// checked frame, and a changed recording found at the frame where it changed.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "session/autopilot.hpp"
#include "session/recording.hpp"
#include "session/session.hpp"

namespace lw {
namespace {

namespace fs = std::filesystem;

std::string temp_file(const char* name) {
  return (fs::temp_directory_path() / ("laserwing-replay-" + std::to_string(::getpid()) + "-" + name)).string();
}

SessionOptions game(std::string record = {}, uint32_t every = 1) {
  SessionOptions o;
  o.memory_prefs = true;
  o.content_dir = LW_GAME_CONTENT_DIR;
  o.max_frame_seconds = 3600.f;
  o.record_path = std::move(record);
  o.record_digest_every = every;
  return o;
}

ReplayResult replay_file(const std::string& path, std::string* log = nullptr) {
  Replay replay;
  std::string error;
  EXPECT_TRUE(load_replay(path, replay, error)) << error;
  SessionOptions o = game();
  o.scene = replay.header["scene"].get<std::string>();
  o.make_store = [&replay](LogFn) { return replay_store(replay); };
  std::ostringstream err, out;
  auto s = Session::open(o, err);
  EXPECT_TRUE(s) << err.str();
  if (!s) return {false, 0, 0, "no session"};
  ReplayResult r = play_replay(*s, replay, nullptr, &out);
  if (log) *log = out.str();
  return r;
}

// The first ring course from the launch scene, recorded with a digest every frame (the hunt is
// replayed from the window's recording, and every level under `make soak`).
TEST(Replay, autopilot_levels_play_back_with_the_same_log_and_a_digest_equal_at_every_frame) {
  for (const int32_t level : {0}) {
    const std::string path = temp_file("autopilot.rec");
    {
      std::ostringstream err, out;
      auto s = Session::open(game(path, 1), err);
      ASSERT_TRUE(s) << err.str();
      AutopilotConfig cfg;
      cfg.first_level = cfg.last_level = level;
      open_levels_for_autoplay(s->runtime().prefs(), true, cfg);
      ASSERT_TRUE(run_autopilot(*s, cfg, out).all_completed) << out.str();
    }
    std::string log;
    const ReplayResult r = replay_file(path, &log);
    EXPECT_TRUE(r.matched) << "level " << level << ": " << r.divergence;
    EXPECT_GT(r.frames, 1000u);
    EXPECT_EQ(r.digests_checked, r.frames + 1);  // every frame, and the end
    EXPECT_NE(log.find("complete panel  :" + std::to_string(level)), std::string::npos);
    fs::remove(path);
  }
}

// A recording that stops short of its end line (a crash) plays back as far as it goes; one whose
// state after the last frame differs says so.
TEST(Replay, the_end_line_checks_the_state_after_the_last_frame) {
  const std::string path = temp_file("end.rec");
  {
    std::ostringstream err;
    auto s = Session::open(game(path, 1000), err);
    ASSERT_TRUE(s) << err.str();
    for (int i = 0; i < 50; ++i) s->step(1.f / 60);
  }
  std::vector<std::string> lines;
  {
    std::ifstream in(path);
    for (std::string l; std::getline(in, l);) lines.push_back(l);
  }
  ASSERT_EQ(lines.back().rfind("{\"d\":", 0), 0u) << lines.back();
  ReplayResult r = replay_file(path);
  EXPECT_TRUE(r.matched) << r.divergence;
  EXPECT_EQ(r.digests_checked, 1u);
  Json end = Json::parse(lines.back());
  end["d"] = "0000000000000000";
  lines.back() = end.dump();
  {
    std::ofstream out(path, std::ios::trunc);
    for (const auto& l : lines) out << l << '\n';
  }
  r = replay_file(path);
  EXPECT_FALSE(r.matched);
  EXPECT_NE(r.divergence.find("frame 50: state digest after the last frame"), std::string::npos) << r.divergence;
  lines.pop_back();
  {
    std::ofstream out(path, std::ios::trunc);
    for (const auto& l : lines) out << l << '\n';
  }
  r = replay_file(path);
  EXPECT_TRUE(r.matched) << r.divergence;
  EXPECT_EQ(r.frames, 50u);
  fs::remove(path);
}

TEST(Replay, a_changed_recording_says_at_which_frame_it_diverged) {
  const std::string path = temp_file("menu.rec");
  {
    std::ostringstream err;
    auto s = Session::open(game(path, 1), err);
    ASSERT_TRUE(s) << err.str();
    for (int i = 0; i < 130; ++i) s->step(1.f / 60);
    auto play = s->reachable_buttons("AlllButtonHandler", Json("play"));
    ASSERT_EQ(play.size(), 1u);
    ASSERT_TRUE(s->act(PlayerAction::press(*play.front())).done);
    for (int i = 0; i < 30; ++i) s->step(1.f / 60);
  }
  EXPECT_TRUE(replay_file(path).matched);
  // Frame 100 one tenth of a second long instead of a sixtieth: the splash timer runs ahead.
  std::vector<std::string> lines;
  {
    std::ifstream in(path);
    for (std::string l; std::getline(in, l);) lines.push_back(l);
  }
  bool changed = false;
  for (auto& l : lines) {
    if (l.find("\"f\":100,") != std::string::npos || l.find("\"f\":100}") != std::string::npos) {
      Json j = Json::parse(l);
      j["dt"] = 0.1;
      l = j.dump();
      changed = true;
    }
  }
  ASSERT_TRUE(changed);
  {
    std::ofstream out(path, std::ios::trunc);
    for (const auto& l : lines) out << l << '\n';
  }
  const ReplayResult r = replay_file(path);
  EXPECT_FALSE(r.matched);
  EXPECT_NE(r.divergence.find("frame 100:"), std::string::npos) << r.divergence;
  fs::remove(path);
}

std::vector<std::string> file_lines(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream in(path);
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

// A recording that cannot be written never stops the game: a full disk cuts it with one message
// (what reached the file still plays), and the window's last-session replay, which the player did
// not ask for, starts the game even when its file cannot be made. A recording asked for by name
// still refuses to start without its file.
TEST(Replay, a_recording_that_cannot_be_written_is_said_once_and_play_goes_on) {
  struct Case {
    const char* what;
    std::string path;
    bool optional;
    bool starts;
    const char* says;
  };
  const std::string no_folder = temp_file("no-such-folder") + "/last.rec";
  std::vector<Case> cases = {
      {"a folder that is not there, optional", no_folder, true, true, "No such file or directory"},
      {"a folder that is not there, asked for", no_folder, false, false, ""},
  };
  if (fs::exists("/dev/full")) cases.push_back({"a full disk", "/dev/full", false, true, "No space left on device"});
  for (const Case& c : cases) {
    SessionOptions o = game(c.path, 1);
    o.record_optional = c.optional;
    std::vector<std::string> said;
    o.record_trouble = [&said](std::string_view line) { said.emplace_back(line); };
    std::ostringstream err;
    auto s = Session::open(o, err);
    ASSERT_EQ(s != nullptr, c.starts) << c.what << ": " << err.str();
    if (!s) {
      EXPECT_NE(err.str().find("cannot write the recording " + c.path), std::string::npos) << err.str();
      continue;
    }
    for (int i = 0; i < 200; ++i) s->step(1.f / 60);
    s.reset();  // the end line meets the same failure, and says nothing more
    ASSERT_EQ(said.size(), 1u) << c.what;
    EXPECT_NE(said[0].find(c.path), std::string::npos) << said[0];
    EXPECT_NE(said[0].find(c.says), std::string::npos) << said[0];
  }
}

// The recording is in memory for up to a quarter second; a crash writes it out before the process
// goes, so the replay the player attaches ends at the crash.
TEST(Replay, a_crash_writes_out_the_frames_not_yet_in_the_file) {
#if !GTEST_HAS_DEATH_TEST
  GTEST_SKIP() << "this build cannot run a test in a child process (no fork under the web build)";
#else
  const std::string path = temp_file("crash.rec");
  const int frames = 90;
  EXPECT_EXIT(
      {
        std::ostringstream err;
        auto s = Session::open(game(path, 1), err);
        if (!s) std::_Exit(3);
        s->keep_recording_on_crash();
        for (int i = 0; i < frames; ++i) s->step(1.f / 60);
        std::abort();
      },
      testing::KilledBySignal(SIGABRT), "");
  const std::vector<std::string> lines = file_lines(path);
  ASSERT_EQ(lines.size(), static_cast<size_t>(frames + 1));  // the header and every frame; no end line
  EXPECT_EQ(lines.back().rfind("{\"f\":" + std::to_string(frames) + ",", 0), 0u) << lines.back();
  const ReplayResult r = replay_file(path);
  EXPECT_TRUE(r.matched) << r.divergence;
  EXPECT_EQ(r.frames, static_cast<uint64_t>(frames));
  EXPECT_EQ(r.digests_checked, static_cast<uint64_t>(frames));
  fs::remove(path);
#endif
}

// A start moves the last replay over the previous one; a last replay that cannot be moved is
// reported, so the caller does not write over it.
TEST(Replay, the_last_replay_is_moved_to_the_previous_ones_place_at_each_start) {
  const fs::path dir = temp_file("last-replay");
  fs::remove_all(dir);
  fs::create_directories(dir);
  const LastReplayFiles files = last_replay_files((dir / "prefs.sqlite3").string());
  EXPECT_EQ(files.last, (dir / "last-session.replay.jsonl").string());
  EXPECT_EQ(files.previous, (dir / "previous-session.replay.jsonl").string());
  std::string error;
  EXPECT_TRUE(rotate_last_replay(files, error)) << error;  // nothing to move on a first start
  { std::ofstream(files.previous) << "older\n"; }
  { std::ofstream(files.last) << "crashed\n"; }
  EXPECT_TRUE(rotate_last_replay(files, error)) << error;
  EXPECT_FALSE(fs::exists(files.last));
  EXPECT_EQ(file_lines(files.previous), std::vector<std::string>{"crashed"});
  // A folder in the previous one's place: the last one stays where it is.
  fs::remove(files.previous);
  fs::create_directories(fs::path(files.previous) / "in-the-way");
  { std::ofstream(files.last) << "kept\n"; }
  EXPECT_FALSE(rotate_last_replay(files, error));
  EXPECT_NE(error.find("cannot move " + files.last), std::string::npos) << error;
  EXPECT_EQ(file_lines(files.last), std::vector<std::string>{"kept"});
  fs::remove_all(dir);
}

// Frame times are written in few digits; each must read back, as the replay reads it, to the very
// float the frame had.
TEST(Replay, frame_times_read_back_to_the_same_float) {
  const float times[] = {1.f / 60, 1.f / 144, 0.1f, 0.016671234f, 1e-7f, 3.4028235e38f, 1e-45f, 0.f, -0.f, -1.5f, 7.f,
                         std::nanf(""), INFINITY, -INFINITY};
  const std::string path = temp_file("times.rec");
  {
    std::ostringstream err;
    auto s = Session::open(game(path, 1000), err);
    ASSERT_TRUE(s) << err.str();
    for (const float t : times) s->frame({{}, t, false});
  }
  Replay replay;
  std::string error;
  ASSERT_TRUE(load_replay(path, replay, error)) << error;
  size_t i = 0;
  for (const Json& e : replay.entries) {
    if (!e.contains("f")) continue;
    ASSERT_LT(i, std::size(times));
    const Json& dt = e["dt"];
    float back = 0.f;
    if (dt.is_number()) {
      back = static_cast<float>(dt.get<double>());
    } else {
      const std::string t = dt.get<std::string>();
      back = t == "nan" ? std::nanf("") : t == "inf" ? INFINITY : -INFINITY;
    }
    if (std::isnan(times[i])) {
      EXPECT_TRUE(std::isnan(back)) << dt.dump();
    } else {
      EXPECT_EQ(std::memcmp(&back, &times[i], sizeof back), 0) << times[i] << " came back as " << dt.dump();
    }
    ++i;
  }
  EXPECT_EQ(i, std::size(times));
  fs::remove(path);
}

TEST(Replay, a_file_that_is_not_a_recording_is_refused_with_its_line) {
  const std::string path = temp_file("bad.rec");
  const struct { const char* text; const char* says; } cases[] = {
      {"", "empty recording"},
      {"{\"scene\":\"Splash\"}\n", "no \"replay\" version"},
      {"{\"replay\":99,\"scene\":\"Splash\"}\n", "this build plays version 1"},
      {"{\"replay\":1,\"scene\":\"Splash\"}\nnot json\n", ":2: not a JSON object"},
      {"{\"replay\":1,\"scene\":\"Splash\"}\n{\"what\":1}\n", ":2: neither a frame"},
  };
  for (const auto& c : cases) {
    { std::ofstream(path, std::ios::trunc) << c.text; }
    Replay replay;
    std::string error;
    EXPECT_FALSE(load_replay(path, replay, error)) << c.text;
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
  }
  fs::remove(path);
}

}  // namespace
}  // namespace lw
