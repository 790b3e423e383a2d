// Any bytes as a kept best run (a ghost file or page item): refused with a reason, or read into
// a path that plays back, encodes to the same bytes and reads back the same. The checksum is
// also set right before a second read, so mutations get past it to the values behind it. A
// crash, a hang, a sanitizer report or a broken round trip is a fault.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "content/ghost_run.hpp"
#include "platform/digest.hpp"

namespace {

void check(std::string_view bytes) {
  lw::GhostPath path;
  std::string why;
  if (!lw::decode_ghost(bytes, path, why)) {
    if (why.empty()) std::abort();
    return;
  }
  for (const float t : {-1.f, 0.f, 0.5f * path.duration(), path.duration(), path.duration() + 0.5f, 1e9f, NAN}) {
    const lw::GhostSample s = lw::sample_ghost(path, t);
    if (!(s.fade >= 0.f && s.fade <= 1.f) || !std::isfinite(s.pose.position.x)) std::abort();
  }
  lw::GhostPath again;
  if (!lw::decode_ghost(lw::encode_ghost(path), again, why) || again.poses.size() != path.poses.size() ||
      again.time != path.time || again.mode != path.mode || again.level != path.level) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  check(bytes);
  if (bytes.size() >= 16) {
    lw::Digest d;
    d.raw(bytes.data(), bytes.size() - 8);
    const uint64_t sum = d.value();
    for (int i = 0; i < 8; ++i) bytes[bytes.size() - 8 + size_t(i)] = static_cast<char>((sum >> (8 * i)) & 0xFF);
    check(bytes);
  }
  return 0;
}
