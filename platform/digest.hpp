#pragma once
// A fingerprint of the running game's state, so two runs can be compared frame by frame: every
// object (name, tag, layer, own active flag, local transform) in tree order, every component (type,
// enabled flag, every field the type table knows, stored and internal), the scene's game time, the
// time scale, the listener volume, and the values of the preference keys the caller names. Reads
// only: taking a digest never changes what the game does next. Not a security hash.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace lw {

class Runtime;

// 64-bit FNV-1a, fed piece by piece. Floats go in by their bit pattern, so -0 and 0 differ and
// every NaN payload is its own value.
class Digest {
 public:
  void bytes(const void* data, size_t n);
  void text(std::string_view s);
  void u64(uint64_t v) { bytes(&v, sizeof v); }
  void f32(float v);
  void f64(double v);
  uint64_t value() const { return h_; }

 private:
  uint64_t h_ = 14695981039346656037ull;
};

// The digest of the runtime's current scene and of `pref_keys` in the store (each key's presence
// and both readings, so a key that changes type changes the digest). No scene hashes as the
// globals alone.
uint64_t digest_state(Runtime& rt, const std::vector<std::string>& pref_keys);

// Sixteen lowercase hex digits, the form the driver and replay files use.
std::string digest_hex(uint64_t d);

}  // namespace lw
