// Any bytes as a scene file, checked the way --check-scenes checks it (for running, with every
// game type registered). Problems are the expected answer; a crash, a hang or a sanitizer
// report is a fault.
#include <cstddef>
#include <cstdint>
#include <string>

#include "progress/vocabulary.hpp"
#include "session/session.hpp"
#include "platform/runtime.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static lw::Runtime* const runtime = [] {
    auto* rt = new lw::Runtime(lw::make_memory_prefs());
    rt->log().set_echo(false);
    lw::register_game_types(rt->types());
    return rt;
  }();
  runtime->add_scene_text("fuzz", std::string(reinterpret_cast<const char*>(data), size));
  (void)runtime->check_scene("fuzz", lw::SceneCheck::can_run);
  return 0;
}
