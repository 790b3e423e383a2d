#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/audio/sound_device.hpp"
#include "app/audio/synth.hpp"

namespace lw {
namespace {

constexpr int rate = 48000;

// OpenAL reads its driver list once, at its first call: before any test, so that a machine
// without a sound card opens the silent null device instead of probing ALSA noisily.
const bool null_driver_chosen = [] { return setenv("ALSOFT_DRIVERS", "null", 0) == 0; }();

// Renders from the loopback device: the mix as the sound card would receive it.
class LoopbackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    device_ = std::make_unique<SoundDevice>([this](std::string_view l) { log_.emplace_back(l); });
    if (!device_->open_loopback(rate)) {
      GTEST_SKIP() << "OpenAL cannot open a loopback device here: "
                   << (log_.empty() ? "no reason given" : log_.back());
    }
    clips_ = synthesize_all_clips(rate);
    device_->load_clips(clips_);
  }

  // RMS over a window after letting gain changes settle (OpenAL smooths them over a few ms).
  // The default window is one whole loop of the laser clip, so its wobble averages out.
  float rms_after_settling(int frames = rate / 2, int settle = 2400) {
    std::vector<float> buf(2 * static_cast<std::size_t>(settle));
    if (settle > 0) device_->render(buf);
    buf.assign(2 * static_cast<std::size_t>(frames), 0.0f);
    device_->render(buf);
    double sum = 0.0;
    for (float s : buf) sum += static_cast<double>(s) * s;
    return static_cast<float>(std::sqrt(sum / static_cast<double>(buf.size())));
  }

  std::unique_ptr<SoundDevice> device_;
  std::vector<Clip> clips_;
  std::vector<std::string> log_;
};

TEST_F(LoopbackTest, listener_gain_scales_everything) {
  device_->play(1, clips::laser, true, 1.0f);
  const float full = rms_after_settling();
  ASSERT_GT(full, 0.01f);
  const float ratios[] = {0.5f, 0.25f, 0.0f, 1.0f};
  for (float g : ratios) {
    device_->set_listener_gain(g);
    EXPECT_NEAR(rms_after_settling() / full, g, 0.03f) << "listener gain " << g;
  }
}

TEST_F(LoopbackTest, source_gain_scales_its_source_only) {
  device_->play(1, clips::laser, true, 1.0f);
  const float alone = rms_after_settling();
  device_->set_gain(1, 0.25f);
  EXPECT_NEAR(rms_after_settling() / alone, 0.25f, 0.02f);
  device_->set_gain(1, -3.0f);  // nonsense counts as silence, not as a louder or inverted sound
  EXPECT_LT(rms_after_settling(), 1e-4f);
  device_->set_gain(1, 1.0f);
  device_->set_listener_gain(0.5f);
  EXPECT_NEAR(rms_after_settling() / alone, 0.5f, 0.03f);
}

TEST_F(LoopbackTest, stop_silences_and_replay_replaces) {
  device_->play(7, clips::laser, true, 1.0f);
  EXPECT_TRUE(device_->is_playing(7));
  const float one = rms_after_settling();
  device_->play(7, clips::laser, true, 1.0f);  // same id: replaces, does not add a second voice
  EXPECT_NEAR(rms_after_settling() / one, 1.0f, 0.05f);
  device_->stop(7);
  EXPECT_FALSE(device_->is_playing(7));
  EXPECT_LT(rms_after_settling(), 1e-4f);
  EXPECT_FALSE(device_->is_playing(99));
}

TEST_F(LoopbackTest, one_shots_overlap) {
  // Two identical shots started together add up to twice the amplitude of one.
  device_->one_shot(clips::music_menu, 0.3f);
  const float one = rms_after_settling(2400, 0);
  device_->close();
  ASSERT_TRUE(device_->open_loopback(rate));
  device_->load_clips(clips_);
  device_->one_shot(clips::music_menu, 0.3f);
  device_->one_shot(clips::music_menu, 0.3f);
  const float two = rms_after_settling(2400, 0);
  ASSERT_GT(one, 0.005f);
  EXPECT_NEAR(two / one, 2.0f, 0.1f);
}

TEST_F(LoopbackTest, more_one_shots_than_voices_do_not_fail) {
  for (int i = 0; i < 40; ++i) device_->one_shot(clips::click, 0.5f);
  EXPECT_GT(rms_after_settling(480, 0), 0.01f);
  EXPECT_TRUE(log_.empty()) << log_.front();
}

TEST_F(LoopbackTest, unknown_clip_is_reported_once_and_plays_nothing) {
  device_->play(1, "no_such_clip", false, 1.0f);
  device_->one_shot("no_such_clip", 1.0f);
  EXPECT_LT(rms_after_settling(), 1e-6f);
  ASSERT_EQ(log_.size(), 1u);
  EXPECT_NE(log_[0].find("no_such_clip"), std::string::npos);
}

TEST(SoundDevice, closed_device_is_silent_and_harmless) {
  std::vector<std::string> log;
  SoundDevice d([&](std::string_view l) { log.emplace_back(l); });
  EXPECT_FALSE(d.is_open());
  d.set_listener_gain(0.5f);
  d.play(1, clips::laser, true, 1.0f);
  d.set_gain(1, 0.3f);
  d.one_shot(clips::click, 1.0f);
  d.stop(1);
  EXPECT_FALSE(d.is_playing(1));
  std::vector<float> buf(64);
  EXPECT_FALSE(d.render(buf));
  EXPECT_TRUE(log.empty());
}

TEST(SoundDevice, failed_open_says_so_once) {
  std::vector<std::string> log;
  SoundDevice d([&](std::string_view l) { log.emplace_back(l); });
  EXPECT_FALSE(d.open("no such output device"));
  EXPECT_FALSE(d.open("no such output device"));
  ASSERT_EQ(log.size(), 1u);
  EXPECT_NE(log[0].find("running silent"), std::string::npos);
  d.play(1, clips::laser, true, 1.0f);  // still harmless
  EXPECT_FALSE(d.is_open());
}

TEST(SoundDevice, null_driver_opens_a_silent_device) {
  // With ALSOFT_DRIVERS=null, as a machine without a sound card can be set up, the game still
  // has a device and plays into nothing.
  ASSERT_TRUE(null_driver_chosen);
  SoundDevice d([](std::string_view) {});
  if (!d.open()) GTEST_SKIP() << "no OpenAL output device, not even the null one";
  d.load_clips(synthesize_all_clips(22050));
  d.play(1, clips::laser, true, 0.5f);
  EXPECT_TRUE(d.is_playing(1));
  d.close();
  EXPECT_FALSE(d.is_open());
}

}  // namespace
}  // namespace lw
