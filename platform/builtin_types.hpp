#pragma once
// Registers the engine's own component types (UI, audio, animation, looks, physics).
#include "platform/reflect.hpp"
namespace lw {
void register_builtin_types(TypeRegistry& types);
// Defined with the physics components.
void register_physics_types(TypeRegistry& types);
}  // namespace lw
