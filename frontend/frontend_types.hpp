#pragma once
// Registers the front end's component types (main menu, level list, scene routing) with a
// Runtime's type table, so scene files can name them.

#include "platform/reflect.hpp"

namespace lw {
void register_frontend_types(TypeRegistry& types);
}  // namespace lw
