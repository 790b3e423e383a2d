#pragma once
// Collision layers, defined once for the physics world and the engine above it: how many there
// are, the one that rays pass through, and the default ray mask that skips it.

#include <cstdint>

namespace lw::physics {

inline constexpr uint32_t kLayerCount = 32;
// Layer whose proxies the default ray mask skips (the hero, its camera, its beam).
inline constexpr uint32_t kIgnoreRaysLayer = 2;
inline constexpr uint32_t kDefaultRayMask = ~(1u << kIgnoreRaysLayer);

}  // namespace lw::physics
