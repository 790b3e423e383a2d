#pragma once
// The log: plain lines exactly as components write them, plus the debug lines of the current
// frame. Lines are kept for readers (tests, the driver) until drained, and echoed to standard
// error unless turned off.

#include <cstdio>
#include <utility>
#include <string>
#include <string_view>
#include <vector>

#include "platform/math.hpp"

namespace lw {

struct DebugLine {
  Vec3 from;
  Vec3 to;
  Vec4 color;
};

class Log {
 public:
  void line(std::string_view text) {
    if (echo_) std::fprintf(stderr, "%.*s\n", static_cast<int>(text.size()), text.data());
    if (lines_.size() >= kMaxKept) {
      lines_.erase(lines_.begin(), lines_.begin() + kMaxKept / 2);  // keep the newest half
      ++dropped_;
    }
    lines_.emplace_back(text);
    ++written_;
  }
  // Lines written since the start, drained or not: a reader's cursor into the newest lines.
  uint64_t written() const { return written_; }
  const std::vector<std::string>& lines() const { return lines_; }
  std::vector<std::string> drain() { return std::exchange(lines_, {}); }
  void clear() { lines_.clear(); }
  void set_echo(bool echo) { echo_ = echo; }
  bool contains(std::string_view text) const {
    for (const auto& l : lines_) if (l == text) return true;
    return false;
  }

  void debug_line(Vec3 from, Vec3 to, Vec4 color) { debug_lines_.push_back({from, to, color}); }
  const std::vector<DebugLine>& debug_lines() const { return debug_lines_; }
  void begin_frame() { debug_lines_.clear(); }

 private:
  static constexpr size_t kMaxKept = 200000;
  std::vector<std::string> lines_;
  std::vector<DebugLine> debug_lines_;
  size_t dropped_ = 0;
  uint64_t written_ = 0;
  bool echo_ = true;
};

}  // namespace lw
