#pragma once
// The volume settings: the menu's music and effects sliders (audiomanager), their application
// in the mission scene (audiomanagerScences), the master-volume slider (SoundManager) and the
// mission's one-shot player (SoundManagerGamePlay). Store keys come from progress/keys.hpp.
// The menu volumes are written only on focus loss or SaveSoundSettings; never per slider move.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/runtime.hpp"
#include "platform/ui.hpp"
#include "progress/keys.hpp"

namespace lw {

// What the menu's audiomanager writes on a store that has never seen the menu (first play):
// the default music and effects volumes and the first-play mark. For a front door that starts
// a mission directly, so its sounds play at the volumes a player coming through the menu
// would hear. Returns false, writing nothing, when the store has seen the menu.
bool write_first_play_volumes(PrefsStore& prefs);

class audiomanager : public Component {
  LW_COMPONENT(audiomanager)
 public:
  static Ref<audiomanager> instance;
  static constexpr std::string_view FirstPlayKey = progress::kFirstPlay;
  static constexpr std::string_view BackgroundPrefKey = progress::kBackgroundPref;
  static constexpr std::string_view SoundEffectsPrefKey = progress::kSoundEffectsPref;
  static constexpr float kDefaultBackground = 0.25f;
  static constexpr float kDefaultSoundEffects = 0.75f;

  int32_t firstPlay = 0;  // internal
  Ref<Slider> backgroundSlider;
  Ref<Slider> soundEffectsSlider;
  float backgroundFloat = 0.f;
  float soundEffectsFloat = 0.f;
  Ref<AudioSource> backgroundAudio;
  std::vector<Ref<AudioSource>> soundEffectsAudio;

  void on_create() override { register_single_instance(instance, *this); }
  // Setting a slider raises its change bindings only when the value changes.
  void on_start() override;
  void on_focus(bool has_focus) override;

  void UpdateSound();
  // Writes nothing until the first frame has loaded the stored volumes into the sliders: before
  // that the sliders hold the scene's values, and saving them would overwrite the player's.
  void SaveSoundSettings();

  static void describe(TypeBuilder<audiomanager>& t);

 private:
  bool volumes_loaded_ = false;
};

class audiomanagerScences : public Component {
  LW_COMPONENT(audiomanagerScences)
 public:
  static constexpr std::string_view BackgroundPrefKey = progress::kBackgroundPref;
  static constexpr std::string_view SoundEffectsPrefKey = progress::kSoundEffectsPref;

  float backgroundVolume = 0.f;   // internal
  float soundEffectsVolume = 0.f; // internal
  Ref<AudioSource> backgroundAudio;
  Ref<AudioSource> soundEffectsAudio;

  void on_create() override { ContinueSettings(); }
  // Applies the stored values as they are: absent keys read 0, so a mission started before the
  // menu ever wrote them is silent.
  void ContinueSettings();

  static void describe(TypeBuilder<audiomanagerScences>& t);
};

class SoundManager : public Component {
  LW_COMPONENT(SoundManager)
 public:
  Ref<Slider> volumeSlider;

  void on_start() override;
  void ChangeVolume();

  static void describe(TypeBuilder<SoundManager>& t);

 private:
  void LoadVolume();
  void SaveVolume();
};

class SoundManagerGamePlay : public Component {
  LW_COMPONENT(SoundManagerGamePlay)
 public:
  // Replaced by every newer instance at its first frame (unlike the single-instance rule).
  static Ref<SoundManagerGamePlay> instance;

  void on_start() override { instance = Ref<SoundManagerGamePlay>(*this); }
  // A one-shot on this object's own AudioSource, overlapping whatever it plays.
  void PlaySound(std::u16string clip);
  void PlaySound(const std::string& clip);

  static void describe(TypeBuilder<SoundManagerGamePlay>& t);
};

}  // namespace lw
