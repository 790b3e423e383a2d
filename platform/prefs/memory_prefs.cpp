/*
 * Keeps preferences in the inherited cache alone: the base class turns typed sets into store calls
 * and answers reads, and nothing is mirrored to a medium.
 */
#include "platform/prefs/prefs_cache.hpp"
#include "platform/prefs/prefs_store.hpp"

namespace lw {
namespace {

using prefs_detail::PrefsCache;
using prefs_detail::PrefValue;

class MemoryPrefs final : public prefs_detail::CachedPrefsStore {
 public:
  void delete_all() override { cache_.clear(); }

 protected:
  void store(std::string_view key, PrefValue value) override { cache_.set(key, value); }
};

}  // namespace

std::unique_ptr<PrefsStore> make_memory_prefs() { return std::make_unique<MemoryPrefs>(); }

}  // namespace lw
