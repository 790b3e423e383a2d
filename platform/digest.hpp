#pragma once
// A fingerprint of the running game's state, so two runs can be compared frame by frame: every
// object (name, tag, layer, own active flag, local transform) in tree order, every component (type,
// enabled flag, every field the type table knows, stored and internal), the scene's game time, the
// time scale, the listener volume, and the values of the preference keys the caller names. Reads
// only: taking a digest never changes what the game does next. Not a security hash.
//
// Cheap enough for every frame: field values go into the hash as they are held (numbers by bit
// pattern, text as its code units), never as text built for them, and a reference goes in as the
// tree-order number of the object it names, so a digest builds no string and, once its tables
// have grown to the scene, allocates nothing.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace lw {

class Runtime;
class SceneObject;
class Component;
struct ComponentType;
struct FieldInfo;

// XXH64 (seed 0) of a byte stream, fed value by value: each value goes in as its little-endian
// bytes (1 for a field's flag; 4 for an int32, a float, an object's flag, a count or a length; 8
// for a double), so the hash of a digest
// is the hash of one canonical stream whatever the machine. Floats go in by their bit pattern, so
// -0 and 0 differ and every NaN payload is its own value. Values collect in a buffer of eight
// 32-byte stripes that is mixed into XXH64's four lanes when full, so a value costs a copy.
class Digest {
 public:
  void u8(uint8_t v) { put(&v, 1); }
  void u32(uint32_t v) { put(&v, 4); }
  void u64(uint64_t v) { put(&v, 8); }
  void f32(float v) { put(&v, 4); }
  void f64(double v) { put(&v, 8); }
  // Length first (4 bytes), so "ab"+"c" and "a"+"bc" differ.
  void bytes(const void* data, size_t n) {
    u32(static_cast<uint32_t>(n));
    put(data, n);
  }
  // Bytes as they are, with no length: the raw stream (tests check it against XXH64).
  void raw(const void* data, size_t n) { put(data, n); }
  void text(std::string_view s) { bytes(s.data(), s.size()); }
  void text(std::u16string_view s) { bytes(s.data(), s.size() * sizeof(char16_t)); }
  // A reference by what it names: the object's number in tree order when the digest being taken
  // numbered it, its path otherwise, a marker when null or destroyed.
  void object(const SceneObject* o);
  void component(const Component* c);
  // The hash of everything fed so far (feeding may go on after), and how many bytes that was.
  uint64_t value() const;
  uint64_t size() const { return total_ + used_; }

 private:
  friend class StateDigester;
  static constexpr uint64_t kPrime1 = 11400714785074694791ull;
  static constexpr uint64_t kPrime2 = 14029467366897019727ull;
  static constexpr uint64_t kPrime3 = 1609587929392839161ull;
  static constexpr uint64_t kPrime4 = 9650029242287828579ull;
  static constexpr uint64_t kPrime5 = 2870177450012600261ull;
  static uint64_t round(uint64_t acc, uint64_t input) {
    acc += input * kPrime2;
    acc = (acc << 31) | (acc >> 33);
    return acc * kPrime1;
  }
  static constexpr size_t kStripe = 32;
  void put(const void* data, size_t n) {
    const uint32_t used = used_;
    if (used + n < sizeof buffer_) {
      std::memcpy(buffer_ + used, data, n);
      used_ = used + static_cast<uint32_t>(n);
      return;
    }
    put_long(static_cast<const unsigned char*>(data), n);
  }
  void put_long(const unsigned char* p, size_t n);
  // Mixes whole stripes into `lane`; returns the bytes mixed.
  static size_t mix(uint64_t lane[4], const unsigned char* p, size_t n);
  uint64_t lane_[4] = {kPrime1 + kPrime2, kPrime2, 0, 0ull - kPrime1};
  uint64_t total_ = 0;  // bytes mixed into the lanes
  unsigned char buffer_[8 * kStripe];
  uint32_t used_ = 0;  // bytes waiting in the buffer
  class StateDigester* names_ = nullptr;  // numbers the objects of the scene being hashed
};

// Takes digests of a runtime's state; keep one per session, so its tables (an object's tree-order
// number by handle slot, a type's field table by type number) are built once and reused.
class StateDigester {
 public:
  // The digest of the runtime's current scene and of `pref_keys` in the store (each key's
  // presence and both readings, so a key that changes type changes the digest). No scene hashes
  // as the globals alone.
  uint64_t digest(Runtime& rt, const std::vector<std::string>& pref_keys);
  // The length of the byte stream the last digest hashed.
  uint64_t last_size() const { return last_size_; }

 private:
  friend class Digest;
  // How a type's fields go in, in the type table's order: runs of plain members lying side by side
  // copied from the component's memory (offsets are the same for every component of a class),
  // the rest through their hash functions. The stream is the same as hashing each field alone.
  struct Step {
    const FieldInfo* field = nullptr;  // null: a run of plain bytes
    uint32_t offset = 0, size = 0;
  };
  struct Plan {
    bool looked = false;
    uint64_t name = 0;  // the digest of the type's name, which stands for it
    const ComponentType* type = nullptr;  // null: a type the table does not know
    std::vector<Step> steps;
  };
  void number(const SceneObject& o);
  void hash_object(Digest& d, const SceneObject& o);
  const Plan& plan_of(const Component& c);
  // 0: not numbered in this pass.
  uint32_t number_of(const SceneObject& o) const;
  std::vector<uint64_t> by_slot_;  // (pass << 32) | (tree-order number + 1)
  uint32_t pass_ = 0;
  uint32_t next_ = 0;
  std::vector<Plan> by_type_id_;
  Runtime* rt_ = nullptr;
  uint64_t last_size_ = 0;
};

// A one-off digest (a fresh digester each call).
uint64_t digest_state(Runtime& rt, const std::vector<std::string>& pref_keys);

// Sixteen lowercase hex digits, the form the driver and replay files use.
std::string digest_hex(uint64_t d);

}  // namespace lw
