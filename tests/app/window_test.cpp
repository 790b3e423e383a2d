#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

#include "app/audio/sound_device.hpp"
#include "app/audio/synth.hpp"
#include "app/egl_backend.hpp"
#include "app/window_main.hpp"

namespace lw {
namespace {

constexpr int width = 640, height = 360;

bool offscreen_gl_available(std::string& why) {
  EglBackend probe;
  WindowConfig config;
  config.width = config.height = 16;
  return probe.open(config, why);
}

// A region in the canvas' 1280 x 720 reference pixels; the test screen is half that.
struct Region {
  const char* name;
  float x, y, w, h;
};

struct ShotCase {
  const char* name;
  const char* scene;  // empty: the level's mission scene
  int level;
  int frames;
  std::vector<Region> ui_regions;  // must look different with the UI drawn
  int w = width, h = height;
  // Screen pixels per region unit: landscape regions are in reference pixels; portrait ones,
  // whose canvas scales differently, in the shot's own pixels.
  float region_scale = static_cast<float>(width) / 1280.0f;
};

double mean_difference(const Bitmap& a, const Bitmap& b, const Region& r, float s) {
  const int width = a.width, height = a.height;
  const int x0 = static_cast<int>(r.x * s), y0 = static_cast<int>(r.y * s);
  const int x1 = std::min(width, static_cast<int>((r.x + r.w) * s));
  const int y1 = std::min(height, static_cast<int>((r.y + r.h) * s));
  double sum = 0.0;
  int n = 0;
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) {
      for (int c = 0; c < 3; ++c) sum += std::abs(a.pixel(x, y)[c] - b.pixel(x, y)[c]);
      ++n;
    }
  }
  return n ? sum / (3.0 * n) : 0.0;
}

class GameScreenshot : public ::testing::TestWithParam<ShotCase> {
 protected:
  void SetUp() override {
    std::string why;
    if (!offscreen_gl_available(why)) GTEST_SKIP() << "no offscreen GL: " << why;
  }

  Bitmap shoot(const ShotCase& c, bool ui) {
    WindowOptions o;
    o.session.memory_prefs = true;
    o.session.content_dir = LW_GAME_CONTENT_DIR;
    o.session.scene = c.scene;
    o.level = c.level;
    o.frames = c.frames;
    o.width = c.w;
    o.height = c.h;
    o.offscreen = true;
    o.draw_ui = ui;
    Bitmap shot;
    o.capture = &shot;
    EXPECT_EQ(run_windowed(o), 0) << c.name;
    return shot;
  }
};

TEST_P(GameScreenshot, frame_is_not_blank_and_shows_its_ui) {
  const ShotCase& c = GetParam();
  const Bitmap with = shoot(c, true);
  ASSERT_EQ(with.width, c.w);
  ASSERT_EQ(with.height, c.h);
  std::set<std::uint32_t> colours;
  for (int y = 0; y < c.h; y += 3) {
    for (int x = 0; x < c.w; x += 3) {
      const std::uint8_t* p = with.pixel(x, y);
      colours.insert(static_cast<std::uint32_t>(p[0]) << 16 | p[1] << 8 | p[2]);
    }
  }
  EXPECT_GT(colours.size(), 40u) << c.name << " looks blank";
  const Bitmap without = shoot(c, false);
  ASSERT_EQ(without.width, c.w);
  for (const Region& r : c.ui_regions) {
    EXPECT_GT(mean_difference(with, without, r, c.region_scale), 6.0) << c.name << ": nothing drawn at " << r.name;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Screens, GameScreenshot,
    ::testing::Values(
        ShotCase{"menu", "Main_Menu", -1, 40, {{"title", 340, 90, 600, 100}, {"play button", 450, 295, 380, 80}}},
        // Regions of the HUD: the countdown at the top centre, the stick bottom left and the
        // pause button top right.
        ShotCase{"ring_course", "", 0, 90,
                 {{"countdown", 560, 14, 160, 54}, {"stick", 60, 480, 180, 180}, {"pause", 1200, 14, 60, 60}}},
        ShotCase{"hunt", "", 3, 90,
                 {{"countdown", 560, 14, 160, 54}, {"stick", 60, 480, 180, 180}, {"pause", 1200, 14, 60, 60}}},
        // A phone held upright, 360 x 640: the menu's buttons and the HUD keep their corners
        // and a readable size (the canvas scales by the shorter side).
        ShotCase{"menu_portrait", "Main_Menu", -1, 40, {{"play button", 120, 120, 120, 25}}, 360, 640, 1.0f},
        ShotCase{"hunt_portrait", "", 3, 90,
                 {{"countdown", 150, 6, 60, 20}, {"stick", 30, 550, 60, 60}, {"pause", 330, 8, 20, 20}}, 360, 640,
                 1.0f}),
    [](const auto& info) { return std::string(info.param.name); });

void PrintTo(const ShotCase& c, std::ostream* os) { *os << c.name; }

// The window on a small scene of its own, offscreen, with scripted taps.
class WindowTaps : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    if (!offscreen_gl_available(why)) GTEST_SKIP() << "no offscreen GL: " << why;
    opt.session.memory_prefs = true;
    opt.session.content_dir = LW_APP_FIXTURES "/taps";
    opt.frames = 3;
    opt.width = opt.height = 128;
    opt.offscreen = true;
    opt.capture = &shot;
  }
  WindowOptions opt;
  Bitmap shot;
};

TEST_F(WindowTaps, a_scripted_taps_one_shot_reaches_the_sound_device) {
  SoundDevice device{[](std::string_view) {}};
  if (!device.open_loopback(48000)) GTEST_SKIP() << "OpenAL cannot open a loopback device here";
  device.load_clips(synthesize_all_clips(48000));
  opt.sound = &device;
  opt.taps = {"PlaySound:click"};
  ASSERT_EQ(run_windowed(opt), 0);
  EXPECT_EQ(device.one_shots_started(), 1u);
}

TEST_F(WindowTaps, a_fault_reaches_standard_error_without_log_stderr) {
  opt.taps = {"ContinueSettings"};
  ::testing::internal::CaptureStderr();
  const int rc = run_windowed(opt);
  const std::string err = ::testing::internal::GetCapturedStderr();
  ASSERT_EQ(rc, 0) << err;
  EXPECT_NE(err.find("error: audiomanagerScences on Audio (ContinueSettings): reference not set "
                     "(audiomanagerScences.backgroundAudio)\n"),
            std::string::npos)
      << err;
}

}  // namespace
}  // namespace lw
