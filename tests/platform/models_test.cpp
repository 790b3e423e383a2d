// UI, input and text-unit models.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <typeindex>

#include "platform/audio.hpp"
#include "platform/physics/world.hpp"
#include "platform/runtime.hpp"
#include "platform/text_units.hpp"
#include "platform/ui.hpp"

namespace lw {
namespace {

class Counter : public Component {
  LW_COMPONENT(Counter)
 public:
  int32_t calls = 0;
  void changed() { ++calls; }
  static void describe(TypeBuilder<Counter>& t) { t.handler("changed", &Counter::changed); }
};

namespace other {
// A second class that a scene file would know by the same name as the one above.
class Counter : public Component {
  LW_COMPONENT(Counter)
};
}  // namespace other

TEST(Registry, a_second_type_of_a_name_is_refused_and_the_first_stays) {
  Runtime rt(make_memory_prefs());
  rt.types().add<Counter>(Counter::describe);
  EXPECT_THROW(rt.types().add<other::Counter>([](auto&) {}), std::logic_error);
  EXPECT_THROW(rt.types().add<Counter>(Counter::describe), std::logic_error);
  EXPECT_THROW(rt.types().add<Slider>([](auto&) {}), std::logic_error) << "the engine's own types too";
  const ComponentType* t = rt.types().find("Counter");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->type, std::type_index(typeid(Counter)));
}

TEST(Handles, ids_round_trip_through_one_number_in_one_bit_order) {
  using detail::HandleId;
  for (const HandleId id : {HandleId{}, HandleId{0, 1}, HandleId{7, 9}, HandleId{0xffffffffu, 0xfffffffeu}}) {
    EXPECT_EQ(HandleId::from_u64(id.to_u64()), id);
    // A proxy id carries the generation in the same half as a handle id.
    const physics::ProxyId proxy{id.slot, id.generation};
    EXPECT_EQ(proxy.to_u64(), id.to_u64());
    EXPECT_EQ(physics::ProxyId::from_u64(proxy.to_u64()), proxy);
  }
  EXPECT_EQ(HandleId{}.to_u64(), 0u) << "the null id is zero";
}

TEST(Models, slider_notifies_only_on_change_and_clamps) {
  Runtime rt(make_memory_prefs());
  rt.types().add<Counter>(Counter::describe);
  rt.add_scene_text("s", R"({"objects":[{"name":"C","components":[{"type":"Counter"}]},
    {"name":"S","components":[{"type":"Slider","min":0,"max":1,"value":0.25,
      "on_change":[{"target":"C","component":"Counter","handler":"changed"}]}]}]})");
  ASSERT_TRUE(rt.load_scene_now("s"));
  Slider& s = *rt.scene()->find("S")->find<Slider>();
  Counter& c = *rt.scene()->find("C")->find<Counter>();
  EXPECT_EQ(c.calls, 0);  // the stored value raises nothing
  struct Case { float set; float expect; int calls; };
  const Case cases[] = {{0.25f, 0.25f, 0}, {0.5f, 0.5f, 1}, {2.f, 1.f, 2}, {7.f, 1.f, 2}, {-1.f, 0.f, 3}, {NAN, 0.f, 3}};
  for (const Case& k : cases) {
    s.set_value(k.set);
    EXPECT_EQ(s.value(), k.expect) << k.set;
    EXPECT_EQ(c.calls, k.calls) << k.set;
  }
}

// Two readers (the sound device and the driver's recorder, say) both hear a tap made between
// frames and a sound started in the frame, each once; the step after next has cleared them.
TEST(Models, audio_events_reach_every_reader_once_and_the_step_clears_them) {
  Runtime rt(make_memory_prefs());
  rt.add_scene_text("s", R"({"objects":[{"name":"A","components":[{"type":"AudioSource","clip":"m"}]}]})");
  ASSERT_TRUE(rt.load_scene_now("s"));
  AudioSource& src = *rt.scene()->find("A")->find<AudioSource>();
  AudioCursor device, recorder;
  auto clips = [&](AudioCursor& c) {
    std::string out;
    for (const AudioEvent& e : c.take(rt.audio())) out += e.clip + ";";
    return out;
  };
  rt.step(0.f);
  src.play_one_shot("tap");  // between frames
  EXPECT_EQ(clips(recorder), "tap;");  // a reader may look before the step
  rt.step(0.f);
  src.play();  // and between the next frames
  EXPECT_EQ(clips(device), "tap;m;");
  EXPECT_EQ(clips(recorder), "m;");
  rt.step(0.f);
  EXPECT_EQ(rt.audio().events.size(), 1u) << "the tap was cleared by the step after the one it came before";
  EXPECT_EQ(clips(device), "");
  rt.step(0.f);
  rt.step(0.f);
  EXPECT_TRUE(rt.audio().events.empty());
  EXPECT_EQ(clips(recorder), "");
}

TEST(Models, image_fill_is_clamped) {
  Image i;
  const std::pair<float, float> cases[] = {{0.5f, 0.5f}, {-0.1f, 0.f}, {1.5f, 1.f}, {NAN, 0.f}, {1.f, 1.f}};
  for (auto [in, out] : cases) {
    i.set_fill_amount(in);
    EXPECT_EQ(i.fill_amount(), out) << in;
  }
}

TEST(Models, input_reports_press_and_release_between_frames_in_the_next_frame) {
  Input in;
  in.press("Lazer");
  in.release("Lazer");
  in.latch();
  EXPECT_TRUE(in.went_down("Lazer"));
  EXPECT_TRUE(in.went_up("Lazer"));
  EXPECT_FALSE(in.held("Lazer"));
  in.latch();
  EXPECT_FALSE(in.went_down("Lazer"));
  EXPECT_FALSE(in.went_up("Lazer"));
  in.press("Fly");
  in.latch();
  in.latch();
  EXPECT_TRUE(in.held("Fly"));
  EXPECT_FALSE(in.went_down("Fly"));
  EXPECT_FALSE(in.went_down("unknown"));
}

TEST(Models, text_units_round_trip_and_broken_sequences_become_replacement_marks) {
  EXPECT_EQ(to_utf16("a\xC3\xA9\xF0\x9F\x98\x80"), (std::u16string{u'a', u'\u00e9', 0xD83D, 0xDE00}));
  EXPECT_EQ(to_utf8(std::u16string{u'a', 0xD83D}), "a\xEF\xBF\xBD");          // cut pair
  EXPECT_EQ(to_utf8(std::u16string{0xDE00, u'b'}), "\xEF\xBF\xBD" "b");       // lone low half
  EXPECT_EQ(to_utf16("\xFF" "a\xE2\x82"), (std::u16string{0xFFFD, u'a', 0xFFFD, 0xFFFD}));
  const std::string s = "H\xC3\xA9llo \xF0\x9F\x9A\x80!";
  EXPECT_EQ(to_utf8(to_utf16(s)), s);
}

TEST(Models, panel_animation_uses_unscaled_time) {
  Runtime rt(make_memory_prefs());
  rt.add_scene_text("p", R"({"objects":[{"name":"P","components":[{"type":"PanelAnimation","duration":0.5}]}]})");
  ASSERT_TRUE(rt.load_scene_now("p"));
  PanelAnimation& a = *rt.scene()->find("P")->find<PanelAnimation>();
  EXPECT_FALSE(a.in_view());
  EXPECT_FALSE(ui_reachable(*rt.scene()->find("P")));
  rt.set_time_scale(0.f);
  a.play_entry();
  for (int i = 0; i < 6; ++i) rt.step(0.1f);
  EXPECT_EQ(a.shown(), 1.f);
  a.play_exit();
  rt.step(0.25f);
  EXPECT_NEAR(a.shown(), 0.5f, 1e-5f);
}

}  // namespace
}  // namespace lw

namespace lw {
namespace {
TEST(Models, audio_volume_is_clamped_and_nan_is_silence) {
  AudioSource a;
  const std::pair<float, float> cases[] = {{0.4f, 0.4f}, {-1.f, 0.f}, {3.f, 1.f}, {NAN, 0.f}};
  for (auto [in, out] : cases) {
    a.set_volume(in);
    EXPECT_EQ(a.volume(), out) << in;
  }
}

TEST(CanvasFit, scales_by_the_shorter_side_as_far_as_the_minimum_layout_fits) {
  const struct {
    float w, h;
    Vec2 min_size;
    float scale;
  } cases[] = {
      {1280, 720, {900, 600}, 1.f},            // the reference itself
      {800, 450, {900, 600}, 0.625f},          // smaller, same shape
      {2560, 1080, {900, 600}, 1.5f},          // wider: the height rules
      {1024, 768, {900, 600}, 768.f / 720.f},  // squarer: still by the shorter side
      {720, 1280, {900, 600}, 0.8f},           // portrait: as far as 900 across still fits
      {1080, 2400, {900, 600}, 1.2f},
      {720, 1280, {0, 0}, 1.f},                // no minimum: the shorter side alone
      {400, 300, {900, 600}, 300.f / 720.f},
  };
  for (const auto& c : cases) {
    const CanvasFit fit = fit_canvas({1280, 720}, c.w, c.h, c.min_size);
    EXPECT_NEAR(fit.scale, c.scale, 1e-5f) << c.w << "x" << c.h;
    // The root covers the screen exactly, and holds the minimum layout.
    EXPECT_NEAR(fit.root.w * fit.scale, c.w, 1e-2f);
    EXPECT_NEAR(fit.root.h * fit.scale, c.h, 1e-2f);
    EXPECT_GE(fit.root.w + 1e-3f, c.min_size.x);
    EXPECT_GE(fit.root.h + 1e-3f, c.min_size.y);
  }
}
}  // namespace
}  // namespace lw
