// The best run of a ring course as a ghost, over the real game: a run that sets a best time keeps
// its path, a slower run and a hunt keep none; a later attempt plays it on its clock, only beside
// the best time it set; damaged ghosts are refused with one line, a failing write is survived,
// and the ghost changes nothing a digest or a replay sees.
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "progress/keys.hpp"
#include "session/autopilot.hpp"
#include "session/recording.hpp"
#include "session/session.hpp"

namespace lw {
namespace {

// One memory store shared by the sessions of a test: each session is the game started again.
struct SharedBlobs {
  std::unique_ptr<BlobStore> store = make_memory_blobs();
  bool refuse_writes = false;

  struct View final : BlobStore {
    explicit View(SharedBlobs& s) : s_(s) {}
    BlobRead read(std::string_view n, size_t max) override { return s_.store->read(n, max); }
    bool write(std::string_view n, std::string_view b, std::string& e) override {
      if (s_.refuse_writes) return e = "No space left on device", false;
      return s_.store->write(n, b, e);
    }
    SharedBlobs& s_;
  };
  std::string bytes(const char* name) { return store->read(name, ghost_max_bytes()).bytes; }
  bool has(const char* name) { return store->read(name, ghost_max_bytes()).status == BlobRead::Status::ok; }
};

struct GhostGame {
  SharedBlobs& blobs;
  std::vector<std::string> ghost_lines;
  std::unique_ptr<Session> session;

  // A session from the launch scene, or straight into level 0 of mode 1 with `best` stored.
  GhostGame(SharedBlobs& b, std::vector<InitialPref> prefs = {}, std::string scene = {}, std::string record = {},
            bool show = true)
      : blobs(b) {
    SessionOptions o;
    o.memory_prefs = true;
    o.content_dir = LW_GAME_CONTENT_DIR;
    o.max_frame_seconds = 3600.f;
    o.initial_prefs = std::move(prefs);
    o.scene = std::move(scene);
    o.record_path = std::move(record);
    o.record_digest_every = 1;
    o.show_ghost = show;
    o.make_blobs = [&b] { return std::make_unique<SharedBlobs::View>(b); };
    o.ghost_log = [this](std::string_view line) { ghost_lines.emplace_back(line); };
    std::ostringstream err;
    session = Session::open(o, err);
    EXPECT_TRUE(session) << err.str();
  }
  bool autoplay(int32_t first, int32_t last) {
    AutopilotConfig cfg;
    cfg.first_level = first;
    cfg.last_level = last;
    open_levels_for_autoplay(session->runtime().prefs(), true, cfg);
    std::ostringstream out;
    const bool ok = run_autopilot(*session, cfg, out).all_completed;
    EXPECT_TRUE(ok) << out.str();
    // The autopilot stops as the last level's complete panel shows; the panel is filled in (and
    // the best time kept) on the frame after.
    steps(2);
    return ok;
  }
  float best(int32_t level) { return session->runtime().prefs().get_float(progress::best_time_key(1, level)); }
  void steps(int n) {
    for (int i = 0; i < n; ++i) session->step(1.f / 60.f);
  }
};

std::vector<InitialPref> level_0_with_best(float best) {
  std::vector<InitialPref> p{{std::string(progress::kCurrentLevel), false, 0, 0.f},
                             {std::string(progress::kMode), false, 1, 0.f}};
  if (best > 0.f) p.push_back({progress::best_time_key(1, 0), true, 0, best});
  return p;
}

// Level 0's best run as the autopilot flies it, kept once for the tests that only need a ghost.
const std::string& level_0_ghost() {
  static const std::string bytes = [] {
    SharedBlobs blobs;
    { GhostGame(blobs).autoplay(0, 0); }
    return blobs.bytes("ghost_1_0");
  }();
  return bytes;
}

void with_level_0_ghost(SharedBlobs& blobs) {
  std::string error;
  EXPECT_TRUE(blobs.store->write("ghost_1_0", level_0_ghost(), error)) << error;
}

GhostPath kept(SharedBlobs& blobs, const char* name) {
  GhostPath p;
  std::string why;
  EXPECT_TRUE(decode_ghost(blobs.bytes(name), p, why)) << why;
  return p;
}

TEST(Ghost, a_new_best_keeps_its_path_and_a_slower_run_or_a_hunt_keeps_none) {
  SharedBlobs blobs;
  float best = 0.f;
  {
    GhostGame g(blobs);
    ASSERT_TRUE(g.autoplay(0, 3));
    best = g.best(0);
    EXPECT_TRUE(g.ghost_lines.empty());
  }
  EXPECT_TRUE(blobs.has("ghost_1_0") && blobs.has("ghost_1_1") && blobs.has("ghost_1_2"));
  EXPECT_FALSE(blobs.has("ghost_1_3")) << "level 3 is a hunt";
  const GhostPath p = kept(blobs, "ghost_1_0");
  EXPECT_EQ(p.mode, 1);
  EXPECT_EQ(p.level, 0);
  EXPECT_EQ(p.time, best);
  // From the start pad at (0, -45) to the finish ring at (0, 3, 36), on the course's clock.
  EXPECT_NEAR(p.poses.front().position.z, -45.f, 1.f);
  EXPECT_NEAR(p.poses.back().position.z, 36.f, 3.f);
  EXPECT_NEAR(p.duration(), p.time, 2.f * p.interval);

  // A best time it cannot beat: the run completes and the kept path stays as it was.
  const std::string before = blobs.bytes("ghost_1_0");
  {
    GhostGame g(blobs, {{progress::best_time_key(1, 0), true, 0, 1.f}});
    ASSERT_TRUE(g.autoplay(0, 0));
    EXPECT_EQ(g.best(0), 1.f);
  }
  EXPECT_EQ(blobs.bytes("ghost_1_0"), before);
}

TEST(Ghost, a_later_attempt_plays_it_on_its_clock_only_beside_its_best_time_and_no_digest_sees_it) {
  SharedBlobs blobs;
  with_level_0_ghost(blobs);
  const GhostPath p = kept(blobs, "ghost_1_0");

  // The mission's components keep static instances, so one game runs at a time.
  std::vector<uint64_t> seen, unseen;
  {
    GhostGame shown(blobs, level_0_with_best(p.time), "environment");
    shown.steps(1);
    ASSERT_TRUE(shown.session->ghost().playing());
    for (int i = 0; i < 6; ++i) {
      shown.steps(60);
      const std::optional<GhostFigure> f = shown.session->ghost().figure();
      ASSERT_TRUE(f) << "second " << i;
      const GhostSample expect = sample_ghost(p, f->clock);
      EXPECT_EQ(f->pose.position, expect.pose.position);
      EXPECT_NEAR(f->clock, (1.f + 60.f * static_cast<float>(i + 1)) / 60.f, 1e-3f);
      seen.push_back(shown.session->digest());
    }
    EXPECT_TRUE(shown.ghost_lines.empty());
  }
  {
    SharedBlobs none;
    GhostGame without(none, level_0_with_best(p.time), "environment");
    without.steps(1);
    for (int i = 0; i < 6; ++i) {
      without.steps(60);
      unseen.push_back(without.session->digest());
    }
  }
  EXPECT_EQ(seen, unseen);

  // A best time it did not set (a reset store, an older ghost), or ghosts switched off: none.
  for (const float other : {0.f, p.time + 1.f}) {
    GhostGame g(blobs, level_0_with_best(other), "environment");
    g.steps(60);
    EXPECT_FALSE(g.session->ghost().playing()) << other;
    EXPECT_TRUE(g.ghost_lines.empty());
  }
  {
    GhostGame off(blobs, level_0_with_best(p.time), "environment", {}, false);
    off.steps(60);
    EXPECT_TRUE(off.session->ghost().playing());
    EXPECT_FALSE(off.session->ghost().figure());
  }
  std::vector<InitialPref> hidden = level_0_with_best(p.time);
  hidden.push_back({std::string(progress::kHideGhost), false, 1, 0.f});
  GhostGame settings_off(blobs, hidden, "environment");
  settings_off.steps(60);
  EXPECT_FALSE(settings_off.session->ghost().figure());
  settings_off.session->runtime().prefs().set_int(progress::kHideGhost, 0);
  EXPECT_TRUE(settings_off.session->ghost().figure()) << "switched on again in the settings";
}

TEST(Ghost, a_damaged_ghost_is_refused_with_one_line_and_the_mission_runs) {
  SharedBlobs source;
  with_level_0_ghost(source);
  const std::string good = source.bytes("ghost_1_0");
  GhostPath other_level = kept(source, "ghost_1_0");
  other_level.level = 1;
  std::string later = good;
  later[4] = 2;
  const struct {
    const char* what;
    std::string bytes;
    const char* why;
  } cases[] = {
      {"truncated", good.substr(0, good.size() / 2), "truncated"},
      {"garbage", std::string(100, '\x5a'), "not a ghost"},
      {"a later version", later, "version 2"},
      {"another level's", encode_ghost(other_level), "made for mode 1, level 1"},
      {"oversized", std::string(ghost_max_bytes() + 1, 'L'), "larger than"},
  };
  for (const auto& c : cases) {
    SharedBlobs blobs;
    std::string error;
    ASSERT_TRUE(blobs.store->write("ghost_1_0", c.bytes, error));
    GhostGame g(blobs, level_0_with_best(kept(source, "ghost_1_0").time), "environment");
    g.steps(120);
    EXPECT_FALSE(g.session->ghost().playing()) << c.what;
    ASSERT_EQ(g.ghost_lines.size(), 1u) << c.what;
    EXPECT_NE(g.ghost_lines[0].find("\"ghost_1_0\""), std::string::npos) << g.ghost_lines[0];
    EXPECT_NE(g.ghost_lines[0].find(c.why), std::string::npos) << g.ghost_lines[0];
  }
}

TEST(Ghost, a_failing_write_is_logged_once_and_play_goes_on) {
  SharedBlobs blobs;
  blobs.refuse_writes = true;
  GhostGame g(blobs);
  ASSERT_TRUE(g.autoplay(0, 0));
  EXPECT_GT(g.best(0), 0.f);
  ASSERT_EQ(g.ghost_lines.size(), 1u);
  EXPECT_NE(g.ghost_lines[0].find("could not keep the best run \"ghost_1_0\": No space left on device"),
            std::string::npos)
      << g.ghost_lines[0];
}

TEST(Ghost, a_session_with_a_ghost_shown_replays_without_it_digest_for_digest) {
  SharedBlobs blobs;
  with_level_0_ghost(blobs);
  const GhostPath p = kept(blobs, "ghost_1_0");
  const std::string path =
      (std::filesystem::temp_directory_path() / ("laserwing-ghost-" + std::to_string(::getpid()) + ".rec")).string();
  {
    GhostGame g(blobs, level_0_with_best(p.time), "environment", path);
    g.steps(300);
    EXPECT_TRUE(g.session->ghost().figure());
  }
  Replay replay;
  std::string error;
  ASSERT_TRUE(load_replay(path, replay, error)) << error;
  SessionOptions o;
  o.memory_prefs = true;
  o.content_dir = LW_GAME_CONTENT_DIR;
  o.max_frame_seconds = 3600.f;
  o.scene = replay.header["scene"].get<std::string>();
  o.make_store = [&replay](LogFn) { return replay_store(replay); };
  std::ostringstream err;
  auto s = Session::open(o, err);
  ASSERT_TRUE(s) << err.str();
  const ReplayResult r = play_replay(*s, replay, nullptr, nullptr);
  EXPECT_TRUE(r.matched) << r.divergence;
  EXPECT_EQ(r.digests_checked, r.frames + 1);
  std::filesystem::remove(path);
}

}  // namespace
}  // namespace lw
