// Recording a session and playing it back: the same log and the same state digest at every
// checked frame, and a changed recording found at the frame where it changed.

#include <gtest/gtest.h>
#include <unistd.h>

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
