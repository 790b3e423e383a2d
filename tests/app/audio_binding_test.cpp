/*
 * Plays a real Runtime's audio sources through a loopback OpenAL device and judges them by the
 * loudness of the rendered samples. Each frame() steps the runtime and then lets the binding carry
 * its state to the device, so a change to a source or the listener is measured only after a
 * frame() followed by rms().
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "app/audio/audio_binding.hpp"
#include "app/audio/synth.hpp"
#include "platform/audio.hpp"
#include "platform/prefs/prefs_store.hpp"
#include "platform/runtime.hpp"

namespace lw {
namespace {

constexpr int rate = 48000;

// The sound model of a real Runtime played through the loopback device.
class AudioBindingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!device_.open_loopback(rate)) GTEST_SKIP() << "OpenAL cannot open a loopback device here";
    device_.load_clips(synthesize_all_clips(rate));
    rt_.add_scene_text("s", R"({"objects": [
      {"name": "Music", "components": [{"type": "AudioSource", "clip": "laser", "loop": true, "play_on_start": true}]},
      {"name": "Effects", "components": [{"type": "AudioSource"}]}]})");
    ASSERT_TRUE(rt_.load_scene_now("s"));
    music_ = rt_.scene()->find("Music")->find<AudioSource>();
    frame();
  }
  void frame() {
    rt_.step(1.0f / 60.0f);
    binding_.update(rt_);
  }
  // RMS of one whole loop of the laser clip, after gain changes have settled.
  float rms() {
    // The first 2400 stereo frames, 50 ms at 48 kHz, are rendered and thrown away; the next 24000,
    // half a second, are measured.
    std::vector<float> buf(2 * 2400);
    device_.render(buf);
    buf.assign(2 * static_cast<std::size_t>(rate / 2), 0.0f);
    device_.render(buf);
    double sum = 0.0;
    for (float s : buf) sum += static_cast<double>(s) * s;
    return static_cast<float>(std::sqrt(sum / static_cast<double>(buf.size())));
  }

  SoundDevice device_{[](std::string_view) {}};
  // Holds on to device_, so it must be declared after it: members are built in this order and
  // destroyed in reverse.
  AudioBinding binding_{device_};
  Runtime rt_{make_memory_prefs()};
  AudioSource* music_ = nullptr;
};

TEST_F(AudioBindingTest, sources_play_and_follow_their_volume_and_the_master) {
  const float full = rms();
  ASSERT_GT(full, 0.01f);
  music_->set_volume(0.5f);
  frame();
  EXPECT_NEAR(rms() / full, 0.5f, 0.03f);
  rt_.set_listener_volume(0.5f);
  frame();
  // Source and listener volumes multiply: 0.5 * 0.5 = 0.25 of full.
  EXPECT_NEAR(rms() / full, 0.25f, 0.03f);
  music_->stop();
  frame();
  EXPECT_LT(rms(), 1e-4f);
}

TEST_F(AudioBindingTest, a_destroyed_source_falls_silent) {
  ASSERT_GT(rms(), 0.01f);
  rt_.scene()->destroy(*rt_.scene()->find("Music"));
  frame();
  frame();
  EXPECT_LT(rms(), 1e-4f);
}

TEST_F(AudioBindingTest, one_shots_overlap_the_music) {
  const float music = rms();
  rt_.scene()->find("Effects")->find<AudioSource>()->play_one_shot("explosion");
  frame();
  EXPECT_GT(rms(), music * 1.05f);
}

}  // namespace
}  // namespace lw
