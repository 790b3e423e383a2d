#include "platform/prefs/prefs_cache.hpp"
#include "platform/prefs/prefs_store.hpp"

namespace lw {
namespace {

using prefs_detail::PrefsCache;
using prefs_detail::PrefValue;

class MemoryPrefs final : public PrefsStore {
 public:
  int32_t get_int(std::string_view key) override {
    const PrefValue* v = cache_.find(key);
    return v ? v->as_int() : 0;
  }
  float get_float(std::string_view key) override {
    const PrefValue* v = cache_.find(key);
    return v ? v->as_float() : 0.0f;
  }
  void set_int(std::string_view key, int32_t value) override { cache_.set(key, PrefValue::of_int(value)); }
  void set_float(std::string_view key, float value) override { cache_.set(key, PrefValue::of_float(value)); }
  bool has_key(std::string_view key) override { return cache_.find(key) != nullptr; }
  void delete_all() override { cache_.clear(); }

 private:
  PrefsCache cache_;
};

}  // namespace

std::unique_ptr<PrefsStore> make_memory_prefs() { return std::make_unique<MemoryPrefs>(); }

}  // namespace lw
