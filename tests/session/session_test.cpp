// The game session: opening the store and the game, the one frame call, the player's actions
// and what a player can reach.
#include <unistd.h>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>

#include "platform/ui.hpp"
#include "session/autopilot.hpp"
#include "session/session.hpp"

namespace lw {
namespace {

namespace fs = std::filesystem;

// A bare session on the driver's fixture menu: built-in components only.
std::unique_ptr<Session> fixture_session() {
  auto s = std::make_unique<Session>(make_memory_prefs());
  s->runtime().log().set_echo(false);
  s->runtime().add_scene_folder(std::string(LW_SESSION_FIXTURES) + "/menu/scenes");
  EXPECT_TRUE(s->runtime().load_scene_now("Splash"));
  return s;
}

SceneObject& obj(Session& s, const char* path) {
  SceneObject* o = s.runtime().scene()->find(path);
  if (!o) throw std::runtime_error(std::string("no object at ") + path);
  return *o;
}

// The store reports a failed write whenever it happens, long after start-up: the line must reach
// the runtime's log (a sink that died with the start-up code was a write through a dead frame).
TEST(SessionOpen, a_store_write_failing_after_start_up_is_logged_and_survived) {
  const fs::path dir = fs::temp_directory_path() / ("laserwing-session-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  SessionOptions o;
  o.content_dir = std::string(LW_SESSION_FIXTURES) + "/menu";
  o.prefs_path = (dir / "prefs.sqlite3").string();
  o.store.refuse_writes_after_open = true;
  std::ostringstream err;
  auto s = Session::open(o, err);
  ASSERT_TRUE(s) << err.str();
  Runtime& rt = s->runtime();
  rt.log().clear();
  rt.prefs().set_int("CurrentLevel", 3);
  ASSERT_FALSE(rt.log().lines().empty());
  EXPECT_EQ(rt.log().lines().front().rfind("prefs: ", 0), 0u) << rt.log().lines().front();
  EXPECT_EQ(rt.prefs().get_int("CurrentLevel"), 3) << "the run goes on in memory";
  s.reset();
  fs::remove_all(dir);
}

// A frame time too small to move the game's clocks would leave the autopilot waiting forever
// in game time: its frame ceiling ends the run with a reason.
TEST(Autopilot, stops_as_stuck_at_its_frame_ceiling) {
  SessionOptions o;
  o.memory_prefs = true;
  o.content_dir = LW_GAME_CONTENT_DIR;
  std::ostringstream err, out;
  auto s = Session::open(o, err);
  ASSERT_TRUE(s) << err.str();
  s->runtime().log().set_echo(false);
  AutopilotConfig cfg;
  cfg.dt = 1e-30f;
  cfg.max_frames = 500;
  const AutopilotReport r = run_autopilot(*s, cfg, out);
  EXPECT_FALSE(r.all_completed);
  EXPECT_EQ(r.error.rfind("no end after 500 frames", 0), 0u) << r.error;
  EXPECT_NE(out.str().find("autopilot: stuck: no end after 500 frames"), std::string::npos) << out.str();
}

TEST(SessionOpen, refuses_to_start_without_scenes_or_with_an_unknown_start_scene) {
  struct Case {
    const char* content;
    const char* scene;
    const char* says;
  };
  const Case cases[] = {
      {"/nowhere", "", "no scene files in"},
      {"/menu", "Nope", "no scene named \"Nope\" (scenes: Second, Splash)"},
      {"/broken", "", "scene problem(s); nothing started"},
  };
  for (const Case& c : cases) {
    SessionOptions o;
    o.memory_prefs = true;
    o.content_dir = std::string(LW_SESSION_FIXTURES) + c.content;
    o.scene = c.scene;
    std::ostringstream err;
    EXPECT_FALSE(Session::open(o, err)) << c.content;
    EXPECT_NE(err.str().find(c.says), std::string::npos) << err.str();
  }
}

TEST(SessionFrame, clamps_the_frame_time) {
  auto s = fixture_session();
  const std::pair<float, float> cases[] = {{1.f / 60, 1.f / 60}, {5.f, 0.1f}, {-1.f, 0.f}, {NAN, 0.f}, {INFINITY, 0.1f}};
  for (const auto& [given, stepped] : cases) {
    const FrameResult r = s->step(given);
    EXPECT_TRUE(r.stepped);
    EXPECT_EQ(s->runtime().unscaled_delta_time(), stepped) << given;
  }
}

TEST(SessionFrame, applies_the_actions_in_order_before_the_step_and_answers_each) {
  auto s = fixture_session();
  s->step(1.f / 60);
  const uint64_t frame = s->runtime().frame_count();
  FrameInput in;
  in.actions = {PlayerAction::hold("Fly", true), PlayerAction::slide(obj(*s, "Canvas/Volume"), 0.8f),
                PlayerAction::press(obj(*s, "Ghost/Button")), PlayerAction::press(obj(*s, "Canvas/Title")),
                PlayerAction::axes(Vec2{0.f, 1.f}, std::nullopt), PlayerAction::press(obj(*s, "Canvas/Go"))};
  in.seconds = 1.f / 60;
  const FrameResult r = s->frame(in);
  ASSERT_EQ(r.outcomes.size(), in.actions.size());
  const std::pair<bool, const char*> want[] = {{true, ""},  {true, ""}, {false, "not active in the scene"},
                                               {false, "carries no Button"}, {true, ""}, {true, ""}};
  for (size_t i = 0; i < r.outcomes.size(); ++i) {
    EXPECT_EQ(r.outcomes[i].done, want[i].first) << i;
    EXPECT_EQ(r.outcomes[i].reason, want[i].second) << i;
  }
  EXPECT_EQ(s->runtime().frame_count(), frame + 1);
  EXPECT_EQ(obj(*s, "Canvas/Volume").find<Slider>()->value(), 0.8f);
  // The control went down before the step, so the step saw it go down.
  EXPECT_TRUE(s->runtime().input().held("Fly"));
  EXPECT_EQ(s->runtime().input().move_axis(), (Vec2{0.f, 1.f}));

  // Between frames (a driver command): the action, no step.
  FrameInput between;
  between.actions = {PlayerAction::focus(false)};
  between.step = false;
  const FrameResult b = s->frame(between);
  EXPECT_FALSE(b.stepped);
  EXPECT_EQ(s->runtime().frame_count(), frame + 1);
  s->step(1.f / 60);
  EXPECT_FALSE(s->runtime().input().held("Fly")) << "losing focus lets go of every control";
}

TEST(SessionReach, lists_what_a_player_can_use_where_it_is_drawn_and_follows_the_scene) {
  auto s = fixture_session();
  auto paths = [&] {
    std::vector<std::string> out;
    for (const Reachable& r : s->reachable()) out.push_back(r.object->path());
    return out;
  };
  EXPECT_EQ(paths(), (std::vector<std::string>{"Canvas/Go", "Canvas/Volume"}));
  const std::vector<Reachable> now = s->reachable();
  EXPECT_EQ(now.front().kind, Reachable::Kind::button);
  const Rect go = layout_rect(obj(*s, "Canvas/Go"));
  EXPECT_EQ(now.front().rect.x, go.x);
  EXPECT_EQ(now.front().rect.w, 200.f);

  // Shown, created and destroyed objects change the list without a rescan being asked for.
  obj(*s, "Ghost").set_active(true);
  SceneObject& extra = s->runtime().scene()->create_object("Extra", &obj(*s, "Canvas"));
  extra.add<Button>();
  EXPECT_EQ(paths(), (std::vector<std::string>{"Canvas/Go", "Canvas/Extra", "Ghost/Button", "Canvas/Volume"}));
  s->runtime().scene()->destroy(obj(*s, "Canvas/Go"));
  s->step(1.f / 60);
  EXPECT_EQ(paths(), (std::vector<std::string>{"Canvas/Extra", "Ghost/Button", "Canvas/Volume"}));
  // A new scene, a new list.
  ASSERT_TRUE(s->runtime().load_scene_now("Second"));
  for (const std::string& p : paths()) EXPECT_NE(p, "Canvas/Extra");
}

}  // namespace
}  // namespace lw
