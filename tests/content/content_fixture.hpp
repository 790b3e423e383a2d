#pragma once
// A Runtime with every game type registered, over a memory store, for content tests: small
// fixture scenes from text, or the real scene files. Built on the shared scene fixture.

#include <memory>

#include "audio/audio_types.hpp"
#include "content/content_types.hpp"
#include "mission/mission_types.hpp"
#include "tests/support/scene_fixture.hpp"

namespace lw::test {

inline std::unique_ptr<Runtime> make_runtime() {
  return runtime_with(register_mission_types, register_audio_types, register_content_types);
}

}  // namespace lw::test
