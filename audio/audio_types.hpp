#pragma once
// Registers the volume-settings component types with a Runtime's type table.

#include "platform/reflect.hpp"

namespace lw {
void register_audio_types(TypeRegistry& types);
}  // namespace lw
