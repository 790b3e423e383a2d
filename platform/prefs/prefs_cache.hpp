#pragma once
// Internal to platform/prefs: the typed in-memory table every backend reads from. It holds the
// value of record for reads; backends mirror changes to their medium after updating it.
// Lookups by string_view must never allocate: reads happen in steady frames.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/portable.hpp"
#include "platform/prefs/prefs_store.hpp"

namespace lw::prefs_detail {

// The numbers are stored on disk: never renumber them.
enum class PrefType : int32_t { Int = 0, Float = 1 };

// Floats are kept as their bit pattern so that NaN payloads and -0.0f survive, and so that
// "unchanged" means bit-identical rather than ==, which NaN would defeat.
struct PrefValue {
  PrefType type = PrefType::Int;
  uint32_t bits = 0;

  static PrefValue of_int(int32_t v) { return {PrefType::Int, static_cast<uint32_t>(v)}; }
  static PrefValue of_float(float v) { return {PrefType::Float, lw::bit_cast<uint32_t>(v)}; }
  int32_t as_int() const { return type == PrefType::Int ? static_cast<int32_t>(bits) : 0; }
  float as_float() const { return type == PrefType::Float ? lw::bit_cast<float>(bits) : 0.0f; }
  bool operator==(const PrefValue&) const = default;
};

struct KeyHash {
  using is_transparent = void;
  size_t operator()(std::string_view key) const noexcept { return std::hash<std::string_view>{}(key); }
};

class PrefsCache {
 public:
  const PrefValue* find(std::string_view key) const {
    auto it = map_.find(key);
    return it == map_.end() ? nullptr : &it->second;
  }

  // Returns false when the key already held exactly this value, so the backend may skip the
  // write, and when a new key could not be allocated: that write is dropped, never thrown.
  bool set(std::string_view key, PrefValue value) noexcept {
    auto it = map_.find(key);
    if (it == map_.end()) {
      try {
        map_.emplace(std::string(key), value);
      } catch (...) {
        return false;
      }
      return true;
    }
    if (it->second == value) return false;
    it->second = value;
    return true;
  }

  void clear() { map_.clear(); }

 private:
  std::unordered_map<std::string, PrefValue, KeyHash, std::equal_to<>> map_;
};

// A store whose reads all come from its cache: a backend supplies how a changed value reaches
// its medium (`store`, called for every set) and what forgetting everything means.
class CachedPrefsStore : public PrefsStore {
 public:
  int32_t get_int(std::string_view key) override {
    const PrefValue* v = cache_.find(key);
    return v ? v->as_int() : 0;
  }
  float get_float(std::string_view key) override {
    const PrefValue* v = cache_.find(key);
    return v ? v->as_float() : 0.0f;
  }
  void set_int(std::string_view key, int32_t value) override { store(key, PrefValue::of_int(value)); }
  void set_float(std::string_view key, float value) override { store(key, PrefValue::of_float(value)); }
  bool has_key(std::string_view key) override { return cache_.find(key) != nullptr; }

 protected:
  virtual void store(std::string_view key, PrefValue value) = 0;
  PrefsCache cache_;
};

}  // namespace lw::prefs_detail
