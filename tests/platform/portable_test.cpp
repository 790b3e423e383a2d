// The fallbacks of platform/portable.hpp against the standard library they stand in for: the
// web build runs the fallbacks, the native one the standard functions, and both must agree.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/portable.hpp"

namespace lw {
namespace {

using portable_detail::from_chars_fallback;
using portable_detail::to_chars_fallback;

std::string lw_text(float f) {
  char buf[64];
  auto r = lw::to_chars(buf, buf + sizeof buf, f);
  return std::string(buf, r.ptr);
}

// Texts the game writes, as the standard library writes them: the fallback must match these on
// every build, including those whose library has no float to_chars to compare with.
TEST(Portable, floats_are_written_shortest_and_read_back_exactly) {
  const std::pair<float, const char*> table[] = {
      {0.f, "0"}, {-0.f, "-0"}, {1.f, "1"}, {0.1f, "0.1"}, {1.f / 3, "0.33333334"}, {1e-4f, "1e-04"},
      {0.001f, "0.001"}, {1e7f, "1e+07"}, {123456792.f, "123456792"}, {16777216.f, "16777216"},
      {3.4028235e38f, "3.4028235e+38"}, {1.4e-45f, "1e-45"}, {-2.5f, "-2.5"}, {100000.f, "1e+05"}, {10000.f, "10000"},
      {1e20f, "1e+20"}, {1.17549435e-38f, "1.1754944e-38"}, {INFINITY, "inf"}, {-INFINITY, "-inf"},
      {NAN, "nan"}, {-NAN, "-nan"}};
  for (const auto& [f, text] : table) EXPECT_EQ(lw_text(f), text) << std::hexfloat << f;

  std::mt19937 rng(5);
  for (int i = 0; i < 200000; ++i) {
    const uint32_t bits = uint32_t(rng());
    const float f = bit_cast<float>(bits);
    if (std::isnan(f)) continue;
    const std::string text = lw_text(f);
    float back = 0;
    auto r = lw::from_chars(text.data(), text.data() + text.size(), back);
    ASSERT_EQ(r.ec, std::errc()) << text;
    ASSERT_EQ(r.ptr, text.data() + text.size()) << text;
    ASSERT_EQ(bit_cast<uint32_t>(back), bits) << text;
  }
}

#if defined(__cpp_lib_to_chars)
// Where the standard library has float to_chars / from_chars, the fallbacks are held to them.

std::string std_text(float f) {
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, f);
  return std::string(buf, r.ptr);
}

std::string fallback_text(float f) {
  char buf[64];
  auto r = to_chars_fallback(buf, buf + sizeof buf, f);
  EXPECT_EQ(r.ec, std::errc());
  return std::string(buf, r.ptr);
}

// Floats where shortest-text algorithms go wrong: powers of two (the gap below is half the gap
// above), the ends of the range, denormals, values next to a switch between fixed and
// scientific, and integers too wide for their float.
std::vector<float> hard_floats() {
  std::vector<float> v = {0.f, -0.f, 1.f, -1.f, 0.1f, 1.f / 3, 0.001f, 1e-4f, 1e7f, 123456792.f,
                          16777216.f, 16777217.f, 3.4028235e38f, -3.4028235e38f, 1.17549435e-38f,
                          1.4e-45f, 8.589973e9f, 1e20f, 9.999999e-5f, 1e21f, 100000.f,
                          1e15f, 2.5f, 0.5f, 4.3e-41f, 7.038531e-26f, 9.8e-43f};
  for (int e = -149; e <= 127; ++e) {
    const float p = std::ldexp(1.f, e);
    v.insert(v.end(), {p, std::nextafter(p, 0.f), std::nextafter(p, INFINITY)});
  }
  for (float p = 1e-38f; p < 1e38f; p *= 10.f) v.insert(v.end(), {p, std::nextafter(p, 0.f), std::nextafter(p, INFINITY)});
  return v;
}

TEST(Portable, to_chars_fallback_writes_what_the_standard_writes) {
  for (float f : hard_floats()) ASSERT_EQ(fallback_text(f), std_text(f)) << std::hexfloat << f;
  std::mt19937 rng(20261230);
  for (int i = 0; i < 100000; ++i) {
    const float f = bit_cast<float>(uint32_t(rng()));
    if (std::isnan(f)) continue;  // NaN below: its payload is not written
    ASSERT_EQ(fallback_text(f), std_text(f)) << std::hexfloat << f;
  }
  // Uniform bit patterns are mostly huge or tiny: cover the everyday range densely too.
  std::uniform_real_distribution<float> everyday(-1000.f, 1000.f);
  for (int i = 0; i < 100000; ++i) {
    const float f = everyday(rng);
    ASSERT_EQ(fallback_text(f), std_text(f)) << std::hexfloat << f;
  }
  EXPECT_EQ(fallback_text(NAN), std_text(NAN));
  EXPECT_EQ(fallback_text(-NAN), std_text(-NAN));
  EXPECT_EQ(fallback_text(INFINITY), std_text(INFINITY));
  EXPECT_EQ(fallback_text(-INFINITY), std_text(-INFINITY));
}

TEST(Portable, to_chars_fallback_reports_a_short_buffer) {
  char buf[4];
  const float f = 0.33333334f;
  auto r = to_chars_fallback(buf, buf + sizeof buf, f);
  auto s = std::to_chars(buf, buf + sizeof buf, f);
  EXPECT_EQ(r.ec, std::errc::value_too_large);
  EXPECT_EQ(r.ec, s.ec);
  EXPECT_EQ(r.ptr, s.ptr);
}

void expect_same_parse(std::string_view text) {
  float ours = 42.f, theirs = 42.f;
  const char* end = text.data() + text.size();
  auto a = from_chars_fallback(text.data(), end, ours);
  auto b = std::from_chars(text.data(), end, theirs);
  ASSERT_EQ(a.ec, b.ec) << '"' << text << '"';
  ASSERT_EQ(a.ptr - text.data(), b.ptr - text.data()) << '"' << text << '"';
  if (std::isnan(theirs)) {
    ASSERT_TRUE(std::isnan(ours)) << text;
    ASSERT_EQ(std::signbit(ours), std::signbit(theirs)) << text;
  } else {
    ASSERT_EQ(bit_cast<uint32_t>(ours), bit_cast<uint32_t>(theirs)) << '"' << text << '"';
  }
}

TEST(Portable, from_chars_fallback_reads_what_the_standard_reads) {
  const char* table[] = {
      "0", "-0", "1", "+1", " 1", "", "-", ".", "-.", ".5", "5.", "-.e3", "1e", "1e+", "1e-x", "1E5",
      "1.5e3x", "0x10", "inf", "-INF", "infinity", "Infinit", "INFx", "nan", "-nan", "NaN(abc)",
      "nan(", "nan(a b)", "nanx", "1e-40", "1e-45", "7e-46", "7.1e-46", "1e-50", "1e39", "-1e39",
      "3.4028235e38", "3.40282357e38", "3.4028236e38", "1e-400", "0e999", "0.000e-999", "00012",
      "1.000000000000000000000000000000000000000001", "123456789012345678901234567890",
      "0.30000001192092896", "1.00000005960464477539062", "1.00000005960464477539063",
      "16777217", "2.5e-1e2", "1..2", "--1", "12abc",
      "0.000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
      "000000000000000000000000000000000000000000000000000000000000000000000000000000000000000001",
  };
  for (const char* t : table) expect_same_parse(t);

  // Every text the game writes, and the same values in other spellings, read back alike.
  std::mt19937 rng(7);
  char buf[96];
  for (int i = 0; i < 100000; ++i) {
    const float f = bit_cast<float>(uint32_t(rng()));
    expect_same_parse(std_text(f));
    const int precision = int(rng() % 12);
    std::snprintf(buf, sizeof buf, "%.*e", precision, double(f));
    expect_same_parse(buf);
    std::snprintf(buf, sizeof buf, "%.*g", precision + 1, double(f));
    expect_same_parse(buf);
    if (std::fabs(f) < 1e6f) {
      std::snprintf(buf, sizeof buf, "%.*f", precision + 3, double(f));
      expect_same_parse(buf);
    }
  }
}

#endif

TEST(Portable, from_chars_reads_only_inside_its_range) {
  // No terminating zero after the number: a parser that ran on to one would read "15".
  const char text[] = {'1', '.', '5'};
  float f = 0;
  auto r = from_chars_fallback(text, text + 1, f);
  EXPECT_EQ(r.ptr, text + 1);
  EXPECT_EQ(f, 1.f);
}

TEST(Portable, bit_cast_fallback_matches_the_standard) {
  std::mt19937 rng(99);
  for (int i = 0; i < 10000; ++i) {
    const uint32_t b = uint32_t(rng());
    float f;
    std::memcpy(&f, &b, sizeof f);
    ASSERT_EQ(portable_detail::bit_cast<uint32_t>(f), b);
    ASSERT_EQ(std::memcmp(&f, &b, sizeof f), 0);
    const float g = portable_detail::bit_cast<float>(b);
    ASSERT_EQ(std::memcmp(&g, &f, sizeof f), 0);
  }
  static_assert(portable_detail::bit_cast<uint32_t>(1.0f) == 0x3f800000u);
}

}  // namespace
}  // namespace lw
