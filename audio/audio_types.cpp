/*
 * Maps each of the four volume and sound components to its own describe function in the caller's
 * type table.
 */
#include "audio/audio_types.hpp"

#include "audio/volume_settings.hpp"

namespace lw {

void register_audio_types(TypeRegistry& types) {
  types.add<audiomanager>(audiomanager::describe);
  types.add<audiomanagerScences>(audiomanagerScences::describe);
  types.add<SoundManager>(SoundManager::describe);
  types.add<SoundManagerGamePlay>(SoundManagerGamePlay::describe);
}

}  // namespace lw
