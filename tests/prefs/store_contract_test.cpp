// The contract every preferences store keeps, run against memory and against each persistent
// store of this build, both in one run and closed and reopened between the writes and the reads
// (which is where persistence faults show).

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/prefs/prefs_store.hpp"
#include "tests/prefs/prefs_test_support.hpp"

namespace lw {
namespace {

using prefs_test::bits;
using prefs_test::from_bits;
using prefs_test::LogCapture;
using prefs_test::StoreMedium;

// Runs the same tests against each store the build offers: stores_under_test lists the variants,
// and gtest hands one to each BackendTest instance. The fixture makes a fresh medium, opens a
// store on it and keeps both for the whole test. Tests write, call restart, then read; restart
// closes and reopens the store in variants marked reopened and does nothing in the others, so one
// test body covers both. Floats are compared as bit patterns, since == cannot tell -0 from +0 and
// finds a NaN unequal to itself. TearDown then requires that the store logged nothing.
struct StoreUnderTest {
  std::string name;
  bool reopened;
  std::function<std::unique_ptr<StoreMedium>()> make_medium;
};

class MemoryMedium final : public StoreMedium {
 public:
  // The medium passes nothing from one open to the next, so it is listed without a reopened
  // variant.
  std::unique_ptr<PrefsStore> open(LogFn) override { return make_memory_prefs(); }
};

// With Sqlite as the one persistent store this yields Memory, Sqlite and SqliteReopened. The names
// become part of gtest's test names, so they must be unique and alphanumeric.
std::vector<StoreUnderTest> stores_under_test() {
  std::vector<StoreUnderTest> out = {{"Memory", false, [] { return std::make_unique<MemoryMedium>(); }}};
  for (const auto& s : prefs_test::persistent_stores()) {
    out.push_back({s.name, false, s.make_medium});
    out.push_back({s.name + "Reopened", true, s.make_medium});
  }
  return out;
}

std::string store_name(const ::testing::TestParamInfo<StoreUnderTest>& info) { return info.param.name; }
// gtest finds this by argument-dependent lookup and prints the name in its messages instead of the
// object's bytes.
void PrintTo(const StoreUnderTest& s, std::ostream* os) { *os << s.name; }

class BackendTest : public ::testing::TestWithParam<StoreUnderTest> {
 protected:
  void SetUp() override {
    medium_ = GetParam().make_medium();
    store_ = medium_->open(log_.fn());
  }
  void TearDown() override {
    // Closed before the check, so that lines logged while closing count as well.
    store_.reset();
    EXPECT_TRUE(log_.lines.empty()) << "a healthy store logged:\n" << log_.joined();
  }

  void restart() {
    if (!GetParam().reopened) return;
    // Released first: a plain assignment would open the second store while the first was still
    // alive on the same medium.
    store_.reset();
    store_ = medium_->open(log_.fn());
  }

  // Declared first and so destroyed last, because the log function given to the store points at
  // this object. The medium outlives the store in the same way.
  LogCapture log_;
  std::unique_ptr<StoreMedium> medium_;
  std::unique_ptr<PrefsStore> store_;
};

enum class Op { SetInt, SetFloat, DeleteAll };
struct Write {
  Op op;
  std::string key;
  int32_t int_value = 0;
  uint32_t float_bits = 0;
};
// Both getters are checked whatever type the key holds, and the getter of the other type must give
// zero. A key set to 3.0f expects as_int 0, not 3, and as_float_bits 0x40400000.
struct Read {
  std::string key;
  bool has;
  int32_t as_int;
  uint32_t as_float_bits;
};
struct TypedCase {
  const char* name;
  std::vector<Write> writes;
  std::vector<Read> reads;
};

Write set_int(std::string key, int32_t v) { return {Op::SetInt, std::move(key), v, 0}; }
Write set_float(std::string key, float v) { return {Op::SetFloat, std::move(key), 0, bits(v)}; }
Write set_float_bits(std::string key, uint32_t b) { return {Op::SetFloat, std::move(key), 0, b}; }
Write delete_all() { return {Op::DeleteAll, "", 0, 0}; }
// Float bits 0 mean +0 exactly; a default of -0 would fail.
Read absent(std::string key) { return {std::move(key), false, 0, 0}; }
Read holds_int(std::string key, int32_t v) { return {std::move(key), true, v, 0}; }
Read holds_float(std::string key, float v) { return {std::move(key), true, 0, bits(v)}; }
Read holds_float_bits(std::string key, uint32_t b) { return {std::move(key), true, 0, b}; }

// The length is given because the plain constructor stops at the NUL and would produce "a", which
// the same case uses as a separate key.
const std::string kNulKey("a\0b", 3);
const std::string kLongKey(5000, 'k');

// Several cases catch a store that skips a write because the value looks unchanged. 1.0f has the
// bits 0x3F800000, so writing the int 1065353216 over it changes only the type, and that must
// still be stored. The two key constants stay above this table because globals in one source file
// are initialised in order.
const TypedCase kTypedCases[] = {
    {"never_written_reads_defaults", {set_int("other", 5)}, {absent("missing"), absent(""), absent("prefs")}},
    {"int_read_as_float_is_zero", {set_int("lives", 7)}, {holds_int("lives", 7)}},
    {"float_read_as_int_is_zero_not_truncated", {set_float("volume", 3.0f)}, {holds_float("volume", 3.0f)}},
    {"float_overwrites_int_and_its_type", {set_int("k", 5), set_float("k", 2.5f)}, {holds_float("k", 2.5f)}},
    {"int_overwrites_float_and_its_type", {set_float("k", 2.5f), set_int("k", 5)}, {holds_int("k", 5)}},
    {"last_write_of_same_type_wins", {set_int("k", 1), set_int("k", 2), set_int("k", 1)}, {holds_int("k", 1)}},
    {"zero_values_count_as_written", {set_int("i", 0), set_float("f", 0.0f)}, {holds_int("i", 0), holds_float("f", 0.0f)}},
    {"int_with_bits_of_stored_float_replaces_it",
     {set_float("k", 1.0f), set_int("k", static_cast<int32_t>(bits(1.0f)))},
     {holds_int("k", static_cast<int32_t>(bits(1.0f)))}},
    {"negative_zero_replaces_positive_zero", {set_float("k", 0.0f), set_float("k", -0.0f)}, {holds_float("k", -0.0f)}},
    {"nan_payload_replaced_by_another",
     {set_float_bits("k", 0x7FC00001u), set_float_bits("k", 0x7FC00002u)},
     {holds_float_bits("k", 0x7FC00002u)}},
    {"int_extremes",
     {set_int("min", std::numeric_limits<int32_t>::min()), set_int("max", std::numeric_limits<int32_t>::max()),
      set_int("neg", -1)},
     {holds_int("min", std::numeric_limits<int32_t>::min()), holds_int("max", std::numeric_limits<int32_t>::max()),
      holds_int("neg", -1)}},
    {"keys_are_case_sensitive",
     {set_int("Level", 1), set_int("level", 2), set_int("LEVEL ", 3)},
     {holds_int("Level", 1), holds_int("level", 2), holds_int("LEVEL ", 3), absent("LEVEL")}},
    {"delete_all_clears_both_types", {set_int("a", 1), set_float("b", 2.0f), delete_all()}, {absent("a"), absent("b")}},
    {"writes_after_delete_all_stay",
     {set_int("a", 1), set_int("b", 2), delete_all(), set_float("a", 4.0f)},
     {holds_float("a", 4.0f), absent("b")}},
    {"unusual_keys_are_distinct_and_exact",
     {set_int("", 1), set_int("it's", 2), set_int("\"quoted\"", 3), set_int("'); DROP TABLE prefs; --", 4),
      set_int("ключ 🚀", 5), set_int(kNulKey, 6), set_int("a", 7), set_int("\xff\xfe not utf-8", 8),
      set_int(kLongKey, 9), set_int("?1", 10)},
     {holds_int("", 1), holds_int("it's", 2), holds_int("\"quoted\"", 3), holds_int("'); DROP TABLE prefs; --", 4),
      holds_int("ключ 🚀", 5), holds_int(kNulKey, 6), holds_int("a", 7), holds_int("\xff\xfe not utf-8", 8),
      holds_int(kLongKey, 9), holds_int("?1", 10), absent("'"), absent(std::string(4999, 'k'))}},
};

TEST_P(BackendTest, typed_values_follow_the_last_write) {
  for (const TypedCase& c : kTypedCases) {
    SCOPED_TRACE(c.name);
    // The cases share one store and reuse keys such as "k", so each starts by clearing what the
    // one before left.
    store_->delete_all();
    for (const Write& w : c.writes) {
      switch (w.op) {
        case Op::SetInt: store_->set_int(w.key, w.int_value); break;
        case Op::SetFloat: store_->set_float(w.key, from_bits(w.float_bits)); break;
        case Op::DeleteAll: store_->delete_all(); break;
      }
    }
    restart();
    for (const Read& r : c.reads) {
      // Cut to 40 characters so that the 5000-character key does not flood a failure message.
      SCOPED_TRACE("key \"" + r.key.substr(0, 40) + "\"");
      EXPECT_EQ(store_->has_key(r.key), r.has);
      EXPECT_EQ(store_->get_int(r.key), r.as_int);
      EXPECT_EQ(bits(store_->get_float(r.key)), r.as_float_bits);
    }
  }
}

// Written through the null view and read back through "", so both must name one key. SQLite binds
// a null text pointer as NULL, which does not compare equal to an empty string.
TEST_P(BackendTest, empty_string_view_is_the_empty_key) {
  // A default string_view has a null data pointer, unlike "".
  store_->set_int(std::string_view{}, 42);
  restart();
  EXPECT_TRUE(store_->has_key(""));
  EXPECT_EQ(store_->get_int(""), 42);
}

// Under Emscripten's JavaScript-based exceptions a call that may throw passes through
// JavaScript, whose numbers quiet a signalling NaN before the callee sees it (and on the way
// back). A store cannot keep what it never receives, so those patterns are checked only where a
// call carries them unchanged; every other pattern is checked everywhere.
struct FloatRelay {
  virtual ~FloatRelay() = default;
  virtual void put(float f) { kept = f; }
  virtual float get() const { return kept; }
  float kept = 0.f;
};

bool calls_carry_signalling_nans() {
  FloatRelay relay;
  FloatRelay* volatile through = &relay;  // keeps the calls real calls
  constexpr uint32_t kSignalling = 0x7F800001u;
  // The handler matters: calls inside a try block are the ones that JavaScript-based exceptions
  // route through JavaScript. Quieting turns 0x7F800001 into 0x7FC00001, and the comparison then
  // fails.
  try {
    through->put(from_bits(kSignalling));
    return bits(through->get()) == kSignalling;
  } catch (...) {
    return false;
  }
}

// A NaN has all exponent bits set and a mantissa that is not zero; it is signalling while the top
// mantissa bit is clear. So 0x7F800001 qualifies, while 0x7FC00001 (quiet) and 0x7F800000
// (infinity) do not.
bool is_signalling_nan(uint32_t b) {
  return (b & 0x7F800000u) == 0x7F800000u && (b & 0x007FFFFFu) != 0 && !(b & 0x00400000u);
}

TEST_P(BackendTest, every_float_class_round_trips_bit_exact) {
  std::vector<uint32_t> patterns = {
      0x00000000u, 0x80000000u,                            // +0, -0
      0x00000001u, 0x80000001u, 0x007FFFFFu, 0x00400000u,  // denormals
      0x00800000u, 0x7F7FFFFFu, 0xFF7FFFFFu,               // smallest normal, largest finite
      0x7F800000u, 0xFF800000u,                            // infinities
      0x7FC00000u, 0xFFC00000u, 0x7FC12345u, 0xFFFFFFFFu,  // quiet NaNs with payloads
      0x7F800001u, 0x7FBFFFFFu,                            // signalling NaNs
  };
  // Every sign and exponent, with mantissas touching the low, high and middle bits.
  for (uint32_t sign = 0; sign < 2; ++sign) {
    for (uint32_t exponent = 0; exponent < 256; ++exponent) {
      for (uint32_t mantissa : {0x000001u, 0x7FFFFFu, 0x2AAAAAu}) {
        // Sign 1, exponent 255 and mantissa 0x2AAAAA give 0xFFAAAAAA. The loops add 1536 patterns;
        // some repeat the list above, which is harmless because keys come from the index and not
        // from the pattern.
        patterns.push_back(sign << 31 | exponent << 23 | mantissa);
      }
    }
  }
  // Where it applies, this drops six patterns: two from the list and four from the loops. It must
  // run before the writes, since the index ties each key to its pattern.
  if (!calls_carry_signalling_nans()) std::erase_if(patterns, is_signalling_nan);
  // Appended rather than "f" + ...: g++ 12 at -O3 flags that concatenation with a bogus -Wrestrict.
  const auto key_of = [](size_t i) { return std::string("f").append(std::to_string(i)); };
  for (size_t i = 0; i < patterns.size(); ++i) store_->set_float(key_of(i), from_bits(patterns[i]));
  restart();
  for (size_t i = 0; i < patterns.size(); ++i) {
    const std::string key = key_of(i);
    // ASSERT ends the test at the first mismatch, where EXPECT could report well over a thousand.
    ASSERT_EQ(bits(store_->get_float(key)), patterns[i]) << key;
    ASSERT_EQ(store_->get_int(key), 0) << key;
  }
}

INSTANTIATE_TEST_SUITE_P(Backends, BackendTest, ::testing::ValuesIn(stores_under_test()), store_name);

}  // namespace
}  // namespace lw
