// The state digest: equal runs agree, and each kind of state it covers moves it.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/digest.hpp"
#include "platform/runtime.hpp"
#include "platform/scene.hpp"
#include "platform/scene_object.hpp"
#include "platform/ui.hpp"

namespace lw {
namespace {

class Tally : public Component {
  LW_COMPONENT(Tally)
 public:
  int32_t stored = 0;
  float hidden = 0.f;  // internal
  void on_update() override { hidden += runtime().delta_time(); }
  static void describe(TypeBuilder<Tally>& t) { t.field("stored", &Tally::stored).internal("hidden", &Tally::hidden); }
};

constexpr const char* kScene = R"({"objects":[
  {"name":"A","components":[{"type":"Tally","stored":3}],"children":[{"name":"Kid"}]},
  {"name":"S","components":[{"type":"Slider","value":0.5}]}]})";

std::unique_ptr<Runtime> make_runtime() {
  auto rt = std::make_unique<Runtime>(make_memory_prefs());
  rt->log().set_echo(false);
  rt->types().add<Tally>(Tally::describe);
  rt->add_scene_text("s", kScene);
  EXPECT_TRUE(rt->load_scene_now("s"));
  return rt;
}

const std::vector<std::string> kKeys = {"Mode", "musicVolume"};

TEST(Digest, two_equal_runs_agree_frame_by_frame) {
  auto a = make_runtime(), b = make_runtime();
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(digest_state(*a, kKeys), digest_state(*b, kKeys)) << "frame " << i;
    a->step(1.f / 60);
    b->step(1.f / 60);
  }
  // Taking a digest changes nothing that a later digest would see.
  EXPECT_EQ(digest_state(*a, kKeys), digest_state(*a, kKeys));
}

TEST(Digest, every_kind_of_state_it_covers_moves_it) {
  using Change = std::function<void(Runtime&)>;
  const std::vector<std::pair<const char*, Change>> cases = {
      {"active flag", [](Runtime& rt) { rt.scene()->find("A/Kid")->set_active(false); }},
      {"position", [](Runtime& rt) { rt.scene()->find("A/Kid")->set_local_position({0, 0, 1e-6f}); }},
      {"stored field", [](Runtime& rt) { rt.scene()->find("A")->find<Tally>()->stored = 4; }},
      {"internal field", [](Runtime& rt) { rt.scene()->find("A")->find<Tally>()->hidden = -0.f; }},
      {"built-in widget", [](Runtime& rt) { rt.scene()->find("S")->find<Slider>()->set_value(0.75f); }},
      {"enabled flag", [](Runtime& rt) { rt.scene()->find("A")->find<Tally>()->set_enabled(false); }},
      {"time scale", [](Runtime& rt) { rt.set_time_scale(0.f); }},
      {"game time", [](Runtime& rt) { rt.step(1.f / 60); }},
      {"a named key", [](Runtime& rt) { rt.prefs().set_int("Mode", 2); }},
      {"a key changing type", [](Runtime& rt) { rt.prefs().set_float("musicVolume", 0.f); }},
  };
  for (const auto& [what, change] : cases) {
    auto rt = make_runtime();
    const uint64_t before = digest_state(*rt, kKeys);
    change(*rt);
    EXPECT_NE(digest_state(*rt, kKeys), before) << what;
  }
  // A key nobody named is not part of the state.
  auto rt = make_runtime();
  const uint64_t before = digest_state(*rt, kKeys);
  rt->prefs().set_int("Unrelated", 1);
  EXPECT_EQ(digest_state(*rt, kKeys), before);
}

TEST(Digest, hex_form_is_sixteen_digits) {
  EXPECT_EQ(digest_hex(0), "0000000000000000");
  EXPECT_EQ(digest_hex(0xfedcba9876543210ull), "fedcba9876543210");
}

}  // namespace
}  // namespace lw
