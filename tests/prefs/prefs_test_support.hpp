#pragma once
// Shared by the preferences tests: a temporary folder, a log that keeps its lines, float bit
// helpers, and the persistent stores of this build that the store contract runs against (one
// definition per store, compiled with that store).

#include <stdlib.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "platform/portable.hpp"
#include "platform/prefs/prefs_store.hpp"

namespace lw::prefs_test {

class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "lw_prefs_test_XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed for " << pattern;
    path_ = pattern;
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  std::string file(std::string_view name) const { return (path_ / name).string(); }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

struct LogCapture {
  std::vector<std::string> lines;
  LogFn fn() {
    return [this](std::string_view line) { lines.emplace_back(line); };
  }
  std::string joined() const {
    std::string out;
    for (const auto& l : lines) out += "  [" + l + "]\n";
    return out;
  }
};

inline uint32_t bits(float f) { return lw::bit_cast<uint32_t>(f); }
inline float from_bits(uint32_t b) { return lw::bit_cast<float>(b); }

// Where one persistent store keeps its values, fresh for each test and gone after it. Opening
// it a second time is the game starting again.
class StoreMedium {
 public:
  virtual ~StoreMedium() = default;
  virtual std::unique_ptr<PrefsStore> open(LogFn log) = 0;
};

struct PersistentStore {
  std::string name;
  std::function<std::unique_ptr<StoreMedium>()> make_medium;
};

// This build's persistent stores: SQLite natively, localStorage on the web.
std::vector<PersistentStore> persistent_stores();

}  // namespace lw::prefs_test
