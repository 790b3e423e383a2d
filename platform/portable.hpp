#pragma once
// Standard facilities some of our standard libraries lack, wrapped once: `bit_cast` and the float
// overloads of `to_chars` / `from_chars`. The web build's libc++ has neither (its float to_chars
// is deleted), so code calls lw::bit_cast, lw::to_chars and lw::from_chars instead of std::.
// Where the standard library has them they are used; otherwise the fallbacks below produce the
// same characters and the same values, so native and web builds print and parse alike.
// The integer overloads exist everywhere: callers use std:: for those.
// Header only, standard library only: the physics module uses it without linking the platform.

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <type_traits>
#include <version>

#if defined(__cpp_lib_bit_cast)
#include <bit>
#endif

namespace lw {

namespace portable_detail {

template <class To, class From>
constexpr To bit_cast(const From& from) noexcept {
  static_assert(sizeof(To) == sizeof(From), "bit_cast needs types of one size");
  static_assert(std::is_trivially_copyable_v<To> && std::is_trivially_copyable_v<From>);
  return __builtin_bit_cast(To, from);
}

// The shortest decimal that reads back as `value` (finite, non-zero, positive), as digits
// without a point and the exponent of the first one: value ~ d.ddd x 10^exp10.
// Every length is tried from one digit up; at each, the nearest decimal of that length and its
// neighbour on the other side are candidates, because near a power of two the gap below a float
// is half the gap above and the nearest decimal may fall outside it while the neighbour does not.
inline int shortest_digits(float value, char (&digits)[16], int& exp10) {
  char text[48];
  for (int precision = 1; precision <= 9; ++precision) {
    std::snprintf(text, sizeof text, "%.*e", precision - 1, double(value));
    char* e = std::strchr(text, 'e');
    const int exp = std::atoi(e + 1);
    int n = 0;
    for (const char* p = text; p < e; ++p)
      if (*p != '.') digits[n++] = *p;
    // Candidates in order: the nearest, then one step below and above it in the last digit.
    double best_err = INFINITY;
    char best[16];
    int best_exp = 0;
    for (int step = 0; step < 3; ++step) {
      char cand[16];
      std::memcpy(cand, digits, size_t(n));
      int cand_exp = exp;
      int len = n;
      if (step == 1) {  // minus one in the last place
        int i = len - 1;
        while (i >= 0 && cand[i] == '0') cand[i--] = '9';
        if (i < 0) continue;
        --cand[i];
        if (cand[0] == '0') {  // 1000 -> 0999: one digit fewer at this exponent, skip
          continue;
        }
      } else if (step == 2) {  // plus one in the last place
        int i = len - 1;
        while (i >= 0 && cand[i] == '9') cand[i--] = '0';
        if (i < 0) {  // 999 -> 1000: carries into a new leading digit
          cand[0] = '1';
          for (int k = 1; k < len; ++k) cand[k] = '0';
          ++cand_exp;
        } else {
          ++cand[i];
        }
      }
      char back[32];
      std::snprintf(back, sizeof back, "%.*se%d", len, cand, cand_exp - (len - 1));
      const float parsed = std::strtof(back, nullptr);
      if (parsed != value) continue;
      const double err = std::fabs(std::strtod(back, nullptr) - double(value));
      if (err < best_err) {
        best_err = err;
        std::memcpy(best, cand, size_t(len));
        best_exp = cand_exp;
      }
      if (step == 0) break;  // the nearest one reads back: nothing shorter-or-closer exists
    }
    if (best_err != INFINITY) {
      int len = precision;
      while (len > 1 && best[len - 1] == '0') --len;
      std::memcpy(digits, best, size_t(len));
      exp10 = best_exp;
      return len;
    }
  }
  // Nine significant digits always read back; not reached.
  std::snprintf(text, sizeof text, "%.8e", double(value));
  exp10 = std::atoi(std::strchr(text, 'e') + 1);
  int n = 0;
  for (const char* p = text; *p != 'e'; ++p)
    if (*p != '.') digits[n++] = *p;
  return n;
}

// std::to_chars(first, last, float): the shortest text that reads back exactly, in fixed
// notation unless scientific is shorter; an integer in fixed notation is written exactly.
inline std::to_chars_result to_chars_fallback(char* first, char* last, float value) {
  char out[64];
  int n = 0;
  if (std::signbit(value)) out[n++] = '-';
  const float mag = std::fabs(value);
  if (std::isnan(value)) {
    std::memcpy(out + n, "nan", 3), n += 3;
  } else if (std::isinf(value)) {
    std::memcpy(out + n, "inf", 3), n += 3;
  } else if (mag == 0.f) {
    out[n++] = '0';
  } else {
    char digits[16];
    int exp10 = 0;
    const int count = shortest_digits(mag, digits, exp10);
    const int abs_exp = exp10 < 0 ? -exp10 : exp10;
    const int sci_len = count + (count > 1 ? 1 : 0) + 2 + (abs_exp >= 100 ? 3 : 2);
    const int fixed_len = exp10 >= count - 1 ? exp10 + 1 : exp10 >= 0 ? count + 1 : 1 - exp10 + count;
    if (fixed_len <= sci_len) {
      if (exp10 >= count - 1) {
        n += std::snprintf(out + n, sizeof out - size_t(n), "%.0f", double(mag));
      } else if (exp10 >= 0) {
        std::memcpy(out + n, digits, size_t(exp10 + 1)), n += exp10 + 1;
        out[n++] = '.';
        std::memcpy(out + n, digits + exp10 + 1, size_t(count - exp10 - 1)), n += count - exp10 - 1;
      } else {
        out[n++] = '0';
        out[n++] = '.';
        for (int k = 0; k < -exp10 - 1; ++k) out[n++] = '0';
        std::memcpy(out + n, digits, size_t(count)), n += count;
      }
    } else {
      out[n++] = digits[0];
      if (count > 1) {
        out[n++] = '.';
        std::memcpy(out + n, digits + 1, size_t(count - 1)), n += count - 1;
      }
      n += std::snprintf(out + n, sizeof out - size_t(n), "e%c%02d", exp10 < 0 ? '-' : '+', abs_exp);
    }
  }
  if (last - first < n) return {last, std::errc::value_too_large};
  std::memcpy(first, out, size_t(n));
  return {first + n, std::errc()};
}

inline bool ascii_iequal(const char* p, const char* last, const char* word) {
  for (; *word; ++p, ++word) {
    if (p == last) return false;
    const char c = (*p >= 'A' && *p <= 'Z') ? char(*p - 'A' + 'a') : *p;
    if (c != *word) return false;
  }
  return true;
}

// std::from_chars(first, last, float&) in the general format: an optional '-', then decimal
// digits with an optional point and exponent, or "inf", "infinity", "nan", "nan(chars)" in any
// case. No leading '+', space or "0x". Out of range (rounds to infinity, or a non-zero text
// rounds to zero) leaves `value` untouched and says so.
inline std::from_chars_result from_chars_fallback(const char* first, const char* last, float& value) {
  const char* p = first;
  const bool negative = p != last && *p == '-';
  if (negative) ++p;
  if (ascii_iequal(p, last, "inf")) {
    p += ascii_iequal(p, last, "infinity") ? 8 : 3;
    value = negative ? -INFINITY : INFINITY;
    return {p, std::errc()};
  }
  if (ascii_iequal(p, last, "nan")) {
    p += 3;
    if (p != last && *p == '(') {
      const char* q = p + 1;
      auto name_char = [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
      };
      while (q != last && name_char(*q)) ++q;
      if (q != last && *q == ')') p = q + 1;
    }
    value = negative ? -NAN : NAN;
    return {p, std::errc()};
  }
  auto is_digit = [](char c) { return c >= '0' && c <= '9'; };
  const char* digits_start = p;
  bool any_digit = false, nonzero = false;
  while (p != last && is_digit(*p)) any_digit = true, nonzero |= *p != '0', ++p;
  if (p != last && *p == '.') {
    ++p;
    while (p != last && is_digit(*p)) any_digit = true, nonzero |= *p != '0', ++p;
  }
  if (!any_digit) return {first, std::errc::invalid_argument};
  if (p != last && (*p == 'e' || *p == 'E')) {
    const char* q = p + 1;
    if (q != last && (*q == '+' || *q == '-')) ++q;
    if (q != last && is_digit(*q)) {
      while (q != last && is_digit(*q)) ++q;
      p = q;
    }
  }
  // strtof needs a terminated string; the text is copied so a long one costs one allocation
  // only when it does not fit the buffer.
  const size_t len = size_t(p - digits_start);
  char small[128];
  char* buf = len + 2 <= sizeof small ? small : static_cast<char*>(std::malloc(len + 2));
  if (!buf) return {first, std::errc::not_enough_memory};
  buf[0] = negative ? '-' : '+';
  std::memcpy(buf + 1, digits_start, len);
  buf[len + 1] = '\0';
  const float parsed = std::strtof(buf, nullptr);
  if (buf != small) std::free(buf);
  // strtof's errno also flags denormal results, which are in range: judge by the result.
  if (std::isinf(parsed) || (parsed == 0.f && nonzero)) return {p, std::errc::result_out_of_range};
  value = parsed;
  return {p, std::errc()};
}

}  // namespace portable_detail

#if defined(__cpp_lib_bit_cast)
using std::bit_cast;
#else
using portable_detail::bit_cast;
#endif

// The same value to the bit (so -0 is not 0, and a NaN can equal itself): what a kept result
// made from `a` may be reused for `b` on.
template <class T>
bool same_bits(const T& a, const T& b) noexcept {
  static_assert(std::is_trivially_copyable_v<T>);
  return std::memcmp(&a, &b, sizeof(T)) == 0;
}

inline std::to_chars_result to_chars(char* first, char* last, float value) {
#if defined(__cpp_lib_to_chars)
  return std::to_chars(first, last, value);
#else
  return portable_detail::to_chars_fallback(first, last, value);
#endif
}

inline std::from_chars_result from_chars(const char* first, const char* last, float& value) {
#if defined(__cpp_lib_to_chars)
  return std::from_chars(first, last, value);
#else
  return portable_detail::from_chars_fallback(first, last, value);
#endif
}

}  // namespace lw
