#pragma once
// Registration of the content-only component types (hero controller, camera rig, vehicle
// movers, sound cues, HUD helpers) with a Runtime's type table. Call once per Runtime, next to
// the mission, front-end and audio registrations, before loading "environment".

#include "platform/reflect.hpp"

namespace lw {
void register_content_types(TypeRegistry& types);
}  // namespace lw
