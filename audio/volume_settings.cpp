/*
 * Carries volume levels between sliders, audio sources and the preferences store. The menu
 * component fills its two sliders from the store at start, copies slider values to its sources in
 * UpdateSound, and writes them back in SaveSoundSettings. The mission component reads the same two
 * keys and applies them to its own sources, so the store is the only link between them. The master
 * slider has a separate key and sets the listener's volume, and the last component plays one-shot
 * clips.
 */
#include "audio/volume_settings.hpp"

namespace lw {

Ref<audiomanager> audiomanager::instance;
Ref<SoundManagerGamePlay> SoundManagerGamePlay::instance;

// --- audiomanager --------------------------------------------------------------------------

bool write_first_play_volumes(PrefsStore& prefs) {
  // Any nonzero mark counts as seen, so a second call finds the -1 written below and leaves the
  // player's volumes alone.
  if (prefs.get_int(audiomanager::FirstPlayKey) != 0) return false;
  prefs.set_float(audiomanager::BackgroundPrefKey, audiomanager::kDefaultBackground);
  prefs.set_float(audiomanager::SoundEffectsPrefKey, audiomanager::kDefaultSoundEffects);
  prefs.set_int(audiomanager::FirstPlayKey, -1);
  return true;
}

void audiomanager::on_start() {
  PrefsStore& prefs = runtime().prefs();
  firstPlay = prefs.get_int(FirstPlayKey);
  // A marked store supplies the volumes; an unmarked one gets 0.25 and 0.75 in sliders and store
  // alike, and the mark sends the next start down this branch.
  if (firstPlay != 0) {
    backgroundFloat = prefs.get_float(BackgroundPrefKey);
    backgroundSlider->set_value(backgroundFloat);
    soundEffectsFloat = prefs.get_float(SoundEffectsPrefKey);
    soundEffectsSlider->set_value(soundEffectsFloat);
  } else {
    backgroundFloat = kDefaultBackground;
    soundEffectsFloat = kDefaultSoundEffects;
    backgroundSlider->set_value(kDefaultBackground);
    soundEffectsSlider->set_value(kDefaultSoundEffects);
    prefs.set_float(BackgroundPrefKey, kDefaultBackground);
    prefs.set_float(SoundEffectsPrefKey, kDefaultSoundEffects);
    prefs.set_int(FirstPlayKey, -1);
  }
  // Set only after both sliders are filled: a save raised while the first is being set would
  // otherwise store the second's scene value.
  volumes_loaded_ = true;
}

void audiomanager::on_focus(bool has_focus) {
  // Only losing focus saves; regaining it leaves store and sliders as they are.
  if (!has_focus) SaveSoundSettings();
}

void audiomanager::UpdateSound() {
  backgroundAudio->set_volume(backgroundSlider->value());
  // The effects slider is read per source: with no sources it is never touched, so a menu
  // without effects needs no effects slider.
  for (size_t i = 0; i < soundEffectsAudio.size(); ++i) {
    at(soundEffectsAudio, static_cast<int64_t>(i), "soundEffectsAudio")->set_volume(soundEffectsSlider->value());
  }
}

void audiomanager::SaveSoundSettings() {
  if (!volumes_loaded_) return;
  PrefsStore& prefs = runtime().prefs();
  prefs.set_float(BackgroundPrefKey, backgroundSlider->value());
  prefs.set_float(SoundEffectsPrefKey, soundEffectsSlider->value());
}

void audiomanager::describe(TypeBuilder<audiomanager>& t) {
  using C = audiomanager;
  t.internal("firstPlay", &C::firstPlay)
      .field("backgroundSlider", &C::backgroundSlider)
      .field("soundEffectsSlider", &C::soundEffectsSlider)
      .field("backgroundFloat", &C::backgroundFloat)
      .field("soundEffectsFloat", &C::soundEffectsFloat)
      .field("backgroundAudio", &C::backgroundAudio)
      .field("soundEffectsAudio", &C::soundEffectsAudio);
  t.handler("UpdateSound", &C::UpdateSound).handler("SaveSoundSettings", &C::SaveSoundSettings);
}

// --- audiomanagerScences -------------------------------------------------------------------

void audiomanagerScences::ContinueSettings() {
  PrefsStore& prefs = runtime().prefs();
  // After first-play defaults this reads 0.25 for music and 0.75 for effects.
  backgroundVolume = prefs.get_float(BackgroundPrefKey);
  soundEffectsVolume = prefs.get_float(SoundEffectsPrefKey);
  backgroundAudio->set_volume(backgroundVolume);
  soundEffectsAudio->set_volume(soundEffectsVolume);
}

void audiomanagerScences::describe(TypeBuilder<audiomanagerScences>& t) {
  using C = audiomanagerScences;
  t.internal("backgroundVolume", &C::backgroundVolume)
      .internal("soundEffectsVolume", &C::soundEffectsVolume)
      .field("backgroundAudio", &C::backgroundAudio)
      .field("soundEffectsAudio", &C::soundEffectsAudio);
  t.handler("ContinueSettings", &C::ContinueSettings);
}

// --- SoundManager --------------------------------------------------------------------------

void SoundManager::on_start() {
  PrefsStore& prefs = runtime().prefs();
  // Tests for the key rather than for zero, so a saved volume of 0 stays muted. It must precede
  // LoadVolume, which would otherwise read 0 from a new store.
  if (!prefs.has_key(progress::kMusicVolume)) prefs.set_float(progress::kMusicVolume, 1.f);
  LoadVolume();
}

void SoundManager::LoadVolume() { volumeSlider->set_value(runtime().prefs().get_float(progress::kMusicVolume)); }

void SoundManager::ChangeVolume() {
  runtime().set_listener_volume(volumeSlider->value());
  // Unlike the menu's two volumes, this one is stored on each call.
  SaveVolume();
}

void SoundManager::SaveVolume() { runtime().prefs().set_float(progress::kMusicVolume, volumeSlider->value()); }

void SoundManager::describe(TypeBuilder<SoundManager>& t) {
  t.field("volumeSlider", &SoundManager::volumeSlider);
  t.handler("ChangeVolume", &SoundManager::ChangeVolume);
}

// --- SoundManagerGamePlay ------------------------------------------------------------------

void SoundManagerGamePlay::PlaySound(std::u16string clip) { PlaySound(to_utf8(clip)); }

void SoundManagerGamePlay::PlaySound(const std::string& clip) { object().require<AudioSource>().play_one_shot(clip); }

void SoundManagerGamePlay::describe(TypeBuilder<SoundManagerGamePlay>& t) {
  // The cast picks the UTF-16 overload, since the bare name would be ambiguous.
  t.handler("PlaySound", static_cast<void (SoundManagerGamePlay::*)(std::u16string)>(&SoundManagerGamePlay::PlaySound));
}

}  // namespace lw
