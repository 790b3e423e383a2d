#pragma once
// Counters and unlock values are int32 that a scene or the store may hold at their limit; the
// increment wraps (two's complement) instead of overflowing, which would be undefined.

#include <cstdint>

namespace lw::mission {
constexpr int32_t wrapping_increment(int32_t v) {
  return static_cast<int32_t>(static_cast<uint32_t>(v) + 1u);
}
}  // namespace lw::mission
