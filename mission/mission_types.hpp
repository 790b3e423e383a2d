#pragma once
// Registration of every mission-scene component type (fields, internal fields, handlers) with
// the scene loader. Call once per Runtime before loading a scene that uses them.

#include "platform/reflect.hpp"

namespace lw {
void register_mission_types(TypeRegistry& types);
}  // namespace lw
