// Any bytes as the lines of one headless session over the shipped scenes, from the launch
// scene, on a memory store. Every line must get one answer line; a crash, a hang or a sanitizer
// report is a fault. The frames an input may step are capped, so time goes to the protocol
// rather than to long play.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>

#include "driver/driver.hpp"
#include "session/session.hpp"

namespace {
constexpr int64_t kFrameBudget = 600;
constexpr size_t kMaxLines = 64;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  lw::SessionOptions options;
  options.memory_prefs = true;
  options.content_dir = LW_CONTENT_DIR;
  std::ostringstream err;
  auto session = lw::Session::open(options, err);
  if (!session) __builtin_trap();  // the shipped game must start
  session->runtime().log().set_echo(false);
  lw::Driver driver(std::move(session), 1.f / 60.f);

  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  int64_t budget = kFrameBudget;
  size_t start = 0, lines = 0;
  while (start <= bytes.size() && lines++ < kMaxLines && !driver.finished()) {
    size_t end = bytes.find('\n', start);
    if (end == std::string_view::npos) end = bytes.size();
    std::string line(bytes.substr(start, end - start));
    start = end + 1;
    lw::Json j = lw::Json::parse(line, nullptr, false);
    if (j.is_object() && j.value("cmd", lw::Json()) == "step") {
      const lw::Json frames = j.value("frames", lw::Json(1));
      const int64_t want = frames.is_number_integer() ? frames.get<int64_t>() : 1;
      j["frames"] = want < 0 ? want : std::min(want, budget);
      budget -= std::max<int64_t>(0, j["frames"].get<int64_t>());
      line = j.dump();
    }
    const std::string answer = driver.handle_line(line);
    if (answer.empty() || answer.find('\n') != std::string::npos) __builtin_trap();
  }
  return 0;
}
