// Volume settings: first-play defaults, sliders applied at once but saved only on focus loss,
// the master volume saved on every change, the mission applying the stored values, one-shots.

#include <unistd.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "audio/volume_settings.hpp"
#include "menu_test_support.hpp"
#include "progress/keys.hpp"

namespace lw {
namespace {

using test::get;
using test::object;

// Menu scene for most of the tests. Its starting values differ from what the preferences bring:
// sources start at 0.9 and sliders at 1, so a source still at 0.9 was never touched, while 0.25 or
// 0.75 can only have come from the first-play defaults. The on_change entries tie the Music and
// Effects sliders to UpdateSound and the Master slider to ChangeVolume, and that is how a slider
// value reaches a source or the listener.
constexpr const char* kMenuAudio = R"({"objects": [
  {"name": "Audio", "components": [
    {"type": "audiomanager", "backgroundSlider": "Settings/Music", "soundEffectsSlider": "Settings/Effects",
     "backgroundAudio": "Music", "soundEffectsAudio": ["Click", "Whoosh"]},
    {"type": "SoundManager", "volumeSlider": "Settings/Master"}]},
  {"name": "Music", "components": [{"type": "AudioSource", "clip": "music_menu", "loop": true, "play_on_start": true, "volume": 0.9}]},
  {"name": "Click", "components": [{"type": "AudioSource", "clip": "click", "volume": 0.9}]},
  {"name": "Whoosh", "components": [{"type": "AudioSource", "clip": "whoosh", "volume": 0.9}]},
  {"name": "Settings", "children": [
    {"name": "Music", "components": [{"type": "Slider", "value": 1,
       "on_change": [{"target": "Audio", "component": "audiomanager", "handler": "UpdateSound"}]}]},
    {"name": "Effects", "components": [{"type": "Slider", "value": 1,
       "on_change": [{"target": "Audio", "component": "audiomanager", "handler": "UpdateSound"}]}]},
    {"name": "Master", "components": [{"type": "Slider", "value": 1,
       "on_change": [{"target": "Audio", "component": "SoundManager", "handler": "ChangeVolume"}]}]}]}
]})";

// Mission scene without sliders, so its volumes can only come from the preferences. Effects
// carries both an AudioSource and the SoundManagerGamePlay that plays through it.
constexpr const char* kMissionAudio = R"({"objects": [
  {"name": "Sound", "components": [{"type": "audiomanagerScences", "backgroundAudio": "Music", "soundEffectsAudio": "Effects"}]},
  {"name": "Music", "components": [{"type": "AudioSource", "clip": "music_mission", "loop": true, "play_on_start": true}]},
  {"name": "Effects", "components": [{"type": "AudioSource", "clip": "laser"}, {"type": "SoundManagerGamePlay"}]}
]})";

// Registers both scenes but loads neither, which leaves a test room to seed preferences before
// load_scene_now. The store passed in is handed on to the runtime.
std::unique_ptr<Runtime> audio_runtime(std::unique_ptr<PrefsStore> prefs = nullptr) {
  auto rt = test::menu_runtime(std::move(prefs));
  rt->add_scene_text("menu", kMenuAudio);
  rt->add_scene_text("mission", kMissionAudio);
  return rt;
}

float slider(Runtime& rt, const char* name) { return get<Slider>(rt, std::string("Settings/") + name).value(); }
// Takes the path as given, so "Music" is the root object with the AudioSource, not the slider at
// Settings/Music.
float source(Runtime& rt, const char* name) { return get<AudioSource>(rt, name).volume(); }

// Traces one fresh start: the first frame sets the sliders from 1 to 0.25 and 0.75, each change
// notifies UpdateSound, and that brings the sources down from 0.9 to the same values.
TEST(MenuAudio, first_run_writes_the_defaults_and_applies_them_through_the_sliders) {
  auto rt = audio_runtime();
  ASSERT_TRUE(rt->load_scene_now("menu"));
  // Loading alone does not apply the menu volumes. The start step that reads the preferences and
  // moves the sliders runs in the first frame.
  rt->step(test::kFrame);
  PrefsStore& p = rt->prefs();
  EXPECT_EQ(p.get_int(progress::kFirstPlay), -1);
  EXPECT_EQ(p.get_float(progress::kBackgroundPref), 0.25f);
  EXPECT_EQ(p.get_float(progress::kSoundEffectsPref), 0.75f);
  EXPECT_EQ(p.get_float(progress::kMusicVolume), 1.f);
  EXPECT_EQ(slider(*rt, "Music"), 0.25f);
  EXPECT_EQ(slider(*rt, "Effects"), 0.75f);
  const audiomanager& am = get<audiomanager>(*rt, "Audio");
  EXPECT_EQ(am.backgroundFloat, 0.25f);
  EXPECT_EQ(am.soundEffectsFloat, 0.75f);
  // The field keeps what was read at start, 0 for an absent key, although the store holds -1 by
  // now.
  EXPECT_EQ(am.firstPlay, 0);
  EXPECT_EQ(source(*rt, "Music"), 0.25f);
  EXPECT_EQ(source(*rt, "Click"), 0.75f);
  EXPECT_EQ(source(*rt, "Whoosh"), 0.75f);
  // The master slider already held 1: no change, no notification, the listener as it was.
  EXPECT_EQ(rt->listener_volume(), 1.f);
  // The streamed message is evaluated only when the check fails, so front() is never called on an
  // empty log.
  EXPECT_TRUE(rt->log().lines().empty()) << rt->log().lines().front();
}

TEST(MenuAudio, a_later_run_reads_the_stored_volumes_instead) {
  // Both values count as "already played": any branch that recognised only -1 would overwrite 0.6
  // and 0.3 with the defaults in the second pass.
  for (int32_t first_play : {-1, 1}) {
    auto rt = audio_runtime();
    rt->prefs().set_int(progress::kFirstPlay, first_play);
    rt->prefs().set_float(progress::kBackgroundPref, 0.6f);
    rt->prefs().set_float(progress::kSoundEffectsPref, 0.3f);
    ASSERT_TRUE(rt->load_scene_now("menu"));
    rt->step(test::kFrame);
    EXPECT_EQ(slider(*rt, "Music"), 0.6f);
    EXPECT_EQ(slider(*rt, "Effects"), 0.3f);
    EXPECT_EQ(get<audiomanager>(*rt, "Audio").firstPlay, first_play);
    EXPECT_EQ(get<audiomanager>(*rt, "Audio").backgroundFloat, 0.6f);
    EXPECT_EQ(source(*rt, "Music"), 0.6f);
    EXPECT_EQ(source(*rt, "Whoosh"), 0.3f);
    EXPECT_EQ(rt->prefs().get_int(progress::kFirstPlay), first_play);
    EXPECT_EQ(rt->prefs().get_float(progress::kBackgroundPref), 0.6f);
  }
}

// The limit is applied by the slider, not by the reader of the preference: a stored 3 stays 3 in
// backgroundFloat but becomes 1 on the slider, and a stored -1 becomes 0. The sources follow the
// slider, so Click ends at 0.
TEST(MenuAudio, a_stored_volume_outside_the_slider_range_is_held_within_it) {
  auto rt = audio_runtime();
  rt->prefs().set_int(progress::kFirstPlay, -1);
  rt->prefs().set_float(progress::kBackgroundPref, 3.f);
  rt->prefs().set_float(progress::kSoundEffectsPref, -1.f);
  ASSERT_TRUE(rt->load_scene_now("menu"));
  rt->step(test::kFrame);
  EXPECT_EQ(get<audiomanager>(*rt, "Audio").backgroundFloat, 3.f);
  EXPECT_EQ(slider(*rt, "Music"), 1.f);
  EXPECT_EQ(slider(*rt, "Effects"), 0.f);
  EXPECT_EQ(source(*rt, "Click"), 0.f);
}

TEST(MenuAudio, moving_a_slider_applies_at_once_and_is_saved_only_when_focus_is_lost) {
  auto rt = audio_runtime();
  ASSERT_TRUE(rt->load_scene_now("menu"));
  rt->step(test::kFrame);
  get<Slider>(*rt, "Settings/Music").set_value(0.5f);
  get<Slider>(*rt, "Settings/Effects").set_value(0.1f);
  // No step lies between set_value and this check: the notification runs inside the call.
  EXPECT_EQ(source(*rt, "Music"), 0.5f);
  EXPECT_EQ(source(*rt, "Click"), 0.1f);
  // A full frame passes, then focus is gained, and the store still holds the first-play 0.25. Only
  // the loss of focus below writes the 0.5.
  rt->step(test::kFrame);
  EXPECT_EQ(rt->prefs().get_float(progress::kBackgroundPref), 0.25f);
  rt->set_focus(true);
  EXPECT_EQ(rt->prefs().get_float(progress::kBackgroundPref), 0.25f);
  rt->set_focus(false);
  EXPECT_EQ(rt->prefs().get_float(progress::kBackgroundPref), 0.5f);
  EXPECT_EQ(rt->prefs().get_float(progress::kSoundEffectsPref), 0.1f);
}

TEST(MenuAudio, losing_focus_before_the_first_frame_keeps_the_stored_volumes) {
  // The scene's sliders hold 1 until the first frame loads 0.4 and 0.3 into them; a focus loss in
  // between (or a bound save) must not write the scene's values over the player's.
  auto rt = audio_runtime();
  rt->prefs().set_int(progress::kFirstPlay, -1);
  rt->prefs().set_float(progress::kBackgroundPref, 0.4f);
  rt->prefs().set_float(progress::kSoundEffectsPref, 0.3f);
  ASSERT_TRUE(rt->load_scene_now("menu"));
  rt->set_focus(false);
  // Calls the save directly as well, since a focus loss is not the only route to it. Before the
  // first frame both routes must leave 0.4 and 0.3 alone instead of storing the scene's 1.
  get<audiomanager>(*rt, "Audio").SaveSoundSettings();
  EXPECT_EQ(rt->prefs().get_float(progress::kBackgroundPref), 0.4f);
  EXPECT_EQ(rt->prefs().get_float(progress::kSoundEffectsPref), 0.3f);
  rt->step(test::kFrame);
  EXPECT_EQ(slider(*rt, "Music"), 0.4f);
  // Once the first frame has loaded the sliders, saving works again: the moved slider is stored as
  // 0.9 and the untouched one goes back as the same 0.3.
  get<Slider>(*rt, "Settings/Music").set_value(0.9f);
  rt->set_focus(false);
  EXPECT_EQ(rt->prefs().get_float(progress::kBackgroundPref), 0.9f);
  EXPECT_EQ(rt->prefs().get_float(progress::kSoundEffectsPref), 0.3f);
}

TEST(MenuAudio, a_stored_value_equal_to_the_slider_raises_no_notification) {
  auto rt = audio_runtime();
  rt->prefs().set_int(progress::kFirstPlay, -1);
  rt->prefs().set_float(progress::kBackgroundPref, 0.6f);
  rt->prefs().set_float(progress::kSoundEffectsPref, 0.3f);
  rt->prefs().set_float(progress::kMusicVolume, 0.5f);
  // 0.8 matches neither the stored master volume of 0.5 nor the usual 1, so any write to the
  // listener during the first frame would show.
  rt->set_listener_volume(0.8f);
  ASSERT_TRUE(rt->load_scene_now("menu"));
  // As if the scene had stored these slider values.
  get<Slider>(*rt, "Settings/Music").set_value_silently(0.6f);
  // The silent setter changes the value without running on_change. With set_value, UpdateSound
  // would already have moved the sources away from 0.9 before the frame under test.
  get<Slider>(*rt, "Settings/Effects").set_value_silently(0.3f);
  get<Slider>(*rt, "Settings/Master").set_value_silently(0.5f);
  rt->step(test::kFrame);
  // Setting 0.6 on a slider that already holds 0.6 is no change, so UpdateSound never ran and the
  // source keeps the scene's 0.9.
  EXPECT_EQ(source(*rt, "Music"), 0.9f);
  EXPECT_EQ(source(*rt, "Click"), 0.9f);
  EXPECT_EQ(rt->listener_volume(), 0.8f);
  // Moving it is what applies it.
  get<Slider>(*rt, "Settings/Master").set_value(0.7f);
  EXPECT_EQ(rt->listener_volume(), 0.7f);
}

TEST(MasterVolume, follows_its_slider_is_saved_at_once_and_survives_a_restart) {
  // The process id keeps test processes running at the same time from sharing one database file.
  const std::string path = ::testing::TempDir() + "lw_frontend_master_" + std::to_string(::getpid()) + ".sqlite3";
  // SQLite in write-ahead mode can leave -wal and -shm files beside the database, and a leftover
  // one belongs to the old data. Removing a file that does not exist just fails, and the result is
  // ignored.
  const auto remove_files = [&] {
    for (const char* suffix : {"", "-wal", "-shm"}) std::remove((path + suffix).c_str());
  };
  remove_files();
  {
    // The inner block ends this runtime before the second one opens the same path, so the second
    // has only the file to learn the volume from.
    auto rt = audio_runtime(open_game_prefs(path, {}));
    ASSERT_TRUE(rt->load_scene_now("menu"));
    rt->step(test::kFrame);
    get<Slider>(*rt, "Settings/Master").set_value(0.4f);
    EXPECT_EQ(rt->listener_volume(), 0.4f);
    EXPECT_EQ(rt->prefs().get_float(progress::kMusicVolume), 0.4f);
    // Another scene keeps the listener volume; the menu is left without losing focus.
    ASSERT_TRUE(rt->load_scene_now("mission"));
    EXPECT_EQ(rt->listener_volume(), 0.4f);
  }
  {
    auto rt = audio_runtime(open_game_prefs(path, {}));
    // The listener volume is not restored with the store: a new runtime starts at 1, and 0.4
    // arrives only when the menu's first frame moves the master slider from 1 to the stored value.
    EXPECT_EQ(rt->listener_volume(), 1.f);
    ASSERT_TRUE(rt->load_scene_now("menu"));
    rt->step(test::kFrame);
    EXPECT_EQ(slider(*rt, "Master"), 0.4f);
    EXPECT_EQ(rt->listener_volume(), 0.4f);
    EXPECT_EQ(rt->prefs().get_float(progress::kMusicVolume), 0.4f);
  }
  remove_files();
}

TEST(MissionAudio, a_mission_before_any_menu_run_plays_at_volume_zero) {
  auto rt = audio_runtime();
  ASSERT_TRUE(rt->load_scene_now("mission"));
  // Checked right after loading, with no step: unlike the menu, the mission applies its volumes
  // during the load. The absent keys read as 0, which silences both sources.
  EXPECT_EQ(source(*rt, "Music"), 0.f);
  EXPECT_EQ(source(*rt, "Effects"), 0.f);
  EXPECT_EQ(get<audiomanagerScences>(*rt, "Sound").backgroundVolume, 0.f);

  ASSERT_TRUE(rt->load_scene_now("menu"));
  rt->step(test::kFrame);
  get<Slider>(*rt, "Settings/Music").set_value(0.5f);  // moved, never saved
  // Leaving the menu this way involves no focus loss, so the slider's 0.5 was not stored and the
  // mission gets the 0.25 written on first play.
  ASSERT_TRUE(rt->load_scene_now("mission"));
  EXPECT_EQ(source(*rt, "Music"), 0.25f);
  EXPECT_EQ(source(*rt, "Effects"), 0.75f);
  const audiomanagerScences& s = get<audiomanagerScences>(*rt, "Sound");
  EXPECT_EQ(s.backgroundVolume, 0.25f);
  EXPECT_EQ(s.soundEffectsVolume, 0.75f);
}

TEST(MissionAudio, a_mission_started_directly_after_the_first_play_volumes_plays_as_after_the_menu) {
  // What the menu writes on a fresh store and what a direct start writes are the same.
  auto via_menu = audio_runtime();
  ASSERT_TRUE(via_menu->load_scene_now("menu"));
  via_menu->step(test::kFrame);
  auto direct = audio_runtime();
  // Returns true when it wrote the defaults and false when the store had already seen a first
  // play, which the second call further down relies on.
  EXPECT_TRUE(write_first_play_volumes(direct->prefs()));
  for (std::string_view key : {progress::kBackgroundPref, progress::kSoundEffectsPref}) {
    EXPECT_EQ(direct->prefs().get_float(key), via_menu->prefs().get_float(key)) << key;
  }
  EXPECT_EQ(direct->prefs().get_int(progress::kFirstPlay), via_menu->prefs().get_int(progress::kFirstPlay));
  ASSERT_TRUE(direct->load_scene_now("mission"));
  EXPECT_EQ(source(*direct, "Music"), 0.25f);
  EXPECT_EQ(source(*direct, "Effects"), 0.75f);
  // A store that has seen the menu keeps the player's volumes.
  direct->prefs().set_float(progress::kBackgroundPref, 0.6f);
  EXPECT_FALSE(write_first_play_volumes(direct->prefs()));
  EXPECT_EQ(direct->prefs().get_float(progress::kBackgroundPref), 0.6f);
}

TEST(MissionAudio, play_sound_is_a_one_shot_on_its_own_source) {
  auto rt = audio_runtime();
  rt->prefs().set_float(progress::kSoundEffectsPref, 0.5f);
  ASSERT_TRUE(rt->load_scene_now("mission"));
  // The player registers itself as the instance in the first frame, not during the load.
  rt->step(test::kFrame);
  // Drops what loading and the first frame recorded, such as the music that plays on start, so
  // that only the two one-shots are counted.
  rt->audio().events.clear();
  SoundManagerGamePlay& player = get<SoundManagerGamePlay>(*rt, "Effects");
  EXPECT_EQ(SoundManagerGamePlay::instance.get(), &player);
  // The clip name is accepted as UTF-16 and as a std::string, and both arrive in the event as the
  // same "ring".
  player.PlaySound(u"ring");
  player.PlaySound(std::string("ring"));
  const auto& ev = rt->audio().events;
  ASSERT_EQ(ev.size(), 2u);
  for (const AudioEvent& e : ev) {
    EXPECT_EQ(e.kind, AudioEvent::Kind::one_shot);
    EXPECT_EQ(e.source, get<AudioSource>(*rt, "Effects").handle_id());
    // The one-shot plays the named clip, not the "laser" set on the source, but at the source's
    // volume, which the mission set to the stored 0.5.
    EXPECT_EQ(e.clip, "ring");
    EXPECT_EQ(e.volume, 0.5f);
  }
  EXPECT_TRUE(get<AudioSource>(*rt, "Music").playing());
}

TEST(MissionAudio, play_sound_without_a_source_is_a_logged_fault) {
  auto rt = test::menu_runtime();
  rt->add_scene_text("m", R"({"objects": [{"name": "Player", "components": [{"type": "SoundManagerGamePlay"}]}]})");
  ASSERT_TRUE(rt->load_scene_now("m"));
  rt->step(test::kFrame);
  // Builds by hand the kind of binding a scene would hold and runs it through the scene, because
  // that is where a handler's fault is caught and logged with component, object and handler name.
  Binding b;
  b.target = Ref<Component>(&get<SoundManagerGamePlay>(*rt, "Player"));
  b.type = rt->types().find("SoundManagerGamePlay");
  b.handler = b.type->handler("PlaySound");
  b.arg = std::u16string(u"boom");
  rt->scene()->invoke(b);
  EXPECT_EQ(rt->log().lines(),
            std::vector<std::string>{"error: SoundManagerGamePlay on Player (PlaySound): object Player has no AudioSource"});
  EXPECT_TRUE(rt->audio().events.empty());
}

TEST(SingleInstances, audiomanager_keeps_the_first_live_one_and_the_gameplay_player_the_latest) {
  auto rt = test::menu_runtime();
  // Both audiomanagers are disabled, and the checks show that A registers all the same.
  rt->add_scene_text("two", R"({"objects": [
    {"name": "A", "components": [{"type": "audiomanager", "enabled": false}, {"type": "AudioSource"}, {"type": "SoundManagerGamePlay"}]},
    {"name": "B", "components": [{"type": "audiomanager", "enabled": false}, {"type": "AudioSource"}, {"type": "SoundManagerGamePlay"}]}]})");
  ASSERT_TRUE(rt->load_scene_now("two"));
  // Set by the load alone, and B does not replace A. The gameplay player differs in both respects:
  // it registers in the first frame, and the later B takes over from A.
  EXPECT_EQ(audiomanager::instance.get(), &get<audiomanager>(*rt, "A"));
  rt->step(test::kFrame);
  EXPECT_EQ(SoundManagerGamePlay::instance.get(), &get<SoundManagerGamePlay>(*rt, "B"));
  // A reload destroys the old ones: the new scene's components register again.
  ASSERT_TRUE(rt->load_scene_now("two"));
  EXPECT_EQ(audiomanager::instance.get(), &get<audiomanager>(*rt, "A"));
  // The old player went with its scene and the new ones have not had a frame yet, so the reference
  // must read as invalid rather than point at a destroyed object.
  EXPECT_FALSE(SoundManagerGamePlay::instance.valid());
  rt->step(test::kFrame);
  EXPECT_EQ(SoundManagerGamePlay::instance.get(), &get<SoundManagerGamePlay>(*rt, "B"));
}

TEST(MenuAudioFaults, a_gap_in_the_effects_sources_stops_update_sound_there) {
  auto rt = test::menu_runtime();
  Json doc = test::scene_doc(kMenuAudio);
  // UpdateSound sets the music first and then walks the effects in list order. The null in the
  // middle ends the walk, so Click gets 0.75 and Whoosh behind it stays at 0.9.
  test::patch(doc, "Audio", "audiomanager", "/soundEffectsAudio", Json::array({"Click", nullptr, "Whoosh"}));
  rt->add_scene_text("menu", doc.dump());
  ASSERT_TRUE(rt->load_scene_now("menu"));
  rt->step(test::kFrame);
  EXPECT_EQ(source(*rt, "Music"), 0.25f);
  EXPECT_EQ(source(*rt, "Click"), 0.75f);
  EXPECT_EQ(source(*rt, "Whoosh"), 0.9f);
  EXPECT_TRUE(rt->log().contains("error: audiomanager on Audio (UpdateSound): reference not set"));
  // The start step went on after its notifications failed: defaults are written.
  EXPECT_EQ(rt->prefs().get_int(progress::kFirstPlay), -1);
}

TEST(MenuAudioFaults, update_sound_without_effects_sources_never_reads_the_effects_slider) {
  auto rt = test::menu_runtime();
  Json doc = test::scene_doc(kMenuAudio);
  test::patch(doc, "Audio", "audiomanager", "/soundEffectsSlider", nullptr);
  test::patch(doc, "Audio", "audiomanager", "/soundEffectsAudio", Json::array());
  rt->add_scene_text("menu", doc.dump());
  ASSERT_TRUE(rt->load_scene_now("menu"));
  rt->step(test::kFrame);
  // The start step needs the effects slider and has already logged its absence. Clearing that
  // leaves only what UpdateSound itself reports when the Music slider moves.
  rt->log().clear();
  get<Slider>(*rt, "Settings/Music").set_value(0.5f);
  EXPECT_EQ(source(*rt, "Music"), 0.5f);
  EXPECT_TRUE(rt->log().lines().empty()) << rt->log().lines().front();
}

TEST(MenuAudioFaults, a_missing_slider_stops_the_first_play_step_before_anything_is_written) {
  auto rt = test::menu_runtime();
  Json doc = test::scene_doc(kMenuAudio);
  test::patch(doc, "Audio", "audiomanager", "/soundEffectsSlider", nullptr);
  rt->add_scene_text("menu", doc.dump());
  ASSERT_TRUE(rt->load_scene_now("menu"));
  rt->step(test::kFrame);
  // Shows how far the start step came: the Music slider was set first, then the missing effects
  // slider stopped it. With nothing written, first play still reads 0, so the next start counts as
  // a first one again.
  EXPECT_EQ(slider(*rt, "Music"), 0.25f);
  EXPECT_FALSE(rt->prefs().has_key(progress::kBackgroundPref));
  EXPECT_EQ(rt->prefs().get_int(progress::kFirstPlay), 0);
  EXPECT_TRUE(rt->log().contains("error: audiomanager on Audio (start): reference not set (audiomanager.soundEffectsSlider)"));
  // The master volume lives on another component and is unaffected.
  EXPECT_EQ(rt->prefs().get_float(progress::kMusicVolume), 1.f);
}

}  // namespace
}  // namespace lw
