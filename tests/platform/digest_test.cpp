// The state digest: equal runs agree, and each kind of state it covers moves it.
#include <gtest/gtest.h>

#include <algorithm>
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
  Ref<SceneObject> target;
  std::u16string note;
  void on_update() override { hidden += runtime().delta_time(); }
  void bump(int32_t n) { stored += n; }
  static void describe(TypeBuilder<Tally>& t) {
    t.field("stored", &Tally::stored).internal("hidden", &Tally::hidden).field("target", &Tally::target).field("note", &Tally::note);
    t.handler("bump", &Tally::bump);
  }
};

constexpr const char* kScene = R"({"objects":[
  {"name":"A","components":[{"type":"Tally","stored":3,"target":"S"}],"children":[{"name":"Kid"}]},
  {"name":"S","components":[{"type":"Slider","value":0.5}]},
  {"name":"B","components":[{"type":"Button","on_click":[{"target":"A","component":"Tally","handler":"bump","arg":1}]}]}]})";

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
      {"reference", [](Runtime& rt) { rt.scene()->find("A")->find<Tally>()->target = Ref<SceneObject>(rt.scene()->find("A/Kid")); }},
      {"reference cleared", [](Runtime& rt) { rt.scene()->find("A")->find<Tally>()->target = {}; }},
      {"text", [](Runtime& rt) { rt.scene()->find("A")->find<Tally>()->note = u"x"; }},
      {"binding argument", [](Runtime& rt) { rt.scene()->find("B")->find<Button>()->on_click[0].arg = int32_t{2}; }},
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

// A reference goes in as what it names, not as where the handle table keeps it: a run in a process
// whose handle slots are laid out differently digests the same.
TEST(Digest, references_hash_by_what_they_name) {
  auto a = make_runtime();
  std::vector<std::unique_ptr<Runtime>> crowd;
  for (int i = 0; i < 3; ++i) crowd.push_back(make_runtime());  // takes slots, then frees some
  crowd.erase(crowd.begin());
  auto b = make_runtime();
  EXPECT_EQ(digest_state(*a, kKeys), digest_state(*b, kKeys));
  // A digester kept from frame to frame agrees with a fresh one, also after the tree changes.
  StateDigester kept;
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(kept.digest(*a, kKeys), digest_state(*a, kKeys)) << i;
    a->scene()->find("A/Kid")->set_active(i % 2 == 0);
    a->step(1.f / 60);
  }
}

// The stream hash is XXH64 with seed 0 (the values from the reference library): fed whole, in
// small pieces, or across the 32-byte stripe, the same bytes give the same value.
TEST(Digest, the_stream_hash_is_xxh64) {
  std::string hundred;
  for (int i = 0; i < 100; ++i) hundred.push_back(static_cast<char>(i));
  const struct { std::string bytes; uint64_t xxh64; } cases[] = {
      {"", 0xef46db3751d8e999ull},
      {"a", 0xd24ec4f1a98c6e5bull},
      {"abc", 0x44bc2cf5ad770999ull},
      {"0123456789abcdef0123456789abcdef0123456789", 0xa76190c3acf08a1cull},
      {hundred, 0x6ac1e58032166597ull},
  };
  for (const auto& c : cases) {
    for (size_t piece : {size_t{1}, size_t{3}, size_t{7}, size_t{40}, size_t{1000}}) {
      Digest d;
      for (size_t at = 0; at < c.bytes.size(); at += piece) d.raw(c.bytes.data() + at, std::min(piece, c.bytes.size() - at));
      EXPECT_EQ(d.value(), c.xxh64) << c.bytes.size() << " bytes in pieces of " << piece;
    }
  }
}

TEST(Digest, hex_form_is_sixteen_digits) {
  EXPECT_EQ(digest_hex(0), "0000000000000000");
  EXPECT_EQ(digest_hex(0xfedcba9876543210ull), "fedcba9876543210");
}

}  // namespace
}  // namespace lw
