#pragma once
// Counters and unlock values are int32 that a scene or the store may hold at their limit. The
// in-memory counters wrap (two's complement) instead of overflowing, which would be undefined;
// the stored unlock value saturates.

#include <cstdint>

namespace lw::mission {
constexpr int32_t wrapping_increment(int32_t v) {
  return static_cast<int32_t>(static_cast<uint32_t>(v) + 1u);
}

// A stored count is raised with saturation: a tampered value at the limit must stay the highest
// open level rather than wrap to the lowest int32 and lock every level of its mode.
constexpr int32_t saturating_increment(int32_t v) { return v == INT32_MAX ? v : v + 1; }
}  // namespace lw::mission
