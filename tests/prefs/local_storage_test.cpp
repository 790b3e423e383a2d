// The browser store beyond the shared contract: the items it leaves in localStorage (which later
// versions of the game must still read), items it did not write, and a storage that is blocked
// or full. Runs in the web build, under node with the test harness's localStorage.
#include <emscripten.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/prefs/local_storage_prefs.hpp"
#include "tests/prefs/prefs_test_support.hpp"

namespace lw {
namespace {

using prefs_test::bits;
using prefs_test::from_bits;
using prefs_test::LogCapture;

// Test access to the storage from outside the store, as the page or another tab would have it.
// EM_JS rather than EM_ASM: named parameters, not $0, which -Wpedantic refuses.
EM_JS(char*, test_get_item, (const char* name), {
  const v = globalThis.localStorage.getItem(UTF8ToString(name));
  if (v === null) return 0;
  const n = lengthBytesUTF8(v) + 1;
  const p = _malloc(n);
  stringToUTF8(v, p, n);
  return p;
});

// Replaces the text of an item that already has this name, as setItem does.
EM_JS(void, put_item_js, (const char* name, const char* value), {
  globalThis.localStorage.setItem(UTF8ToString(name), UTF8ToString(value));
});

// Counts by prefix alone, whatever the item's name or text, so items that the store itself would
// skip are counted too.
EM_JS(int, item_count_js, (const char* prefix), {
  const pre = UTF8ToString(prefix);
  let n = 0;
  for (let i = 0; i < globalThis.localStorage.length; ++i)
    if (globalThis.localStorage.key(i).startsWith(pre)) ++n;
  return n;
});

// The item's text, or "<none>".
std::string item(const std::string& name) {
  char* text = test_get_item(name.c_str());
  if (!text) return "<none>";
  std::string out(text);
  // The copy was made with _malloc on the script side, so it is released with free once the string
  // owns its own copy.
  std::free(text);
  return out;
}

// Both strings cross as C strings and end at their first zero byte, so a name with a zero in it
// must be given in its escaped form.
void put_item(const std::string& name, const std::string& value) { put_item_js(name.c_str(), value.c_str()); }
int item_count(const std::string& prefix) { return item_count_js(prefix.c_str()); }

// Writes every case through one store, then reads the raw items back under the expected names.
// Comparing text rather than values pins the saved format itself.
TEST(LocalStoragePrefs, items_are_named_by_key_and_hold_exact_text) {
  const std::string pre = "lw_format/";
  struct Case {
    std::string key;
    bool is_float;
    int32_t int_value;
    uint32_t float_bits;
    // The name the item must have after the prefix, with escapes applied, and its whole text.
    std::string name, text;
  };
  // Letters and digits stand as they are, and other bytes become % and two uppercase hex digits:
  // "a b%" has a space (0x20) and a percent (0x25), giving "a%20b%25". The empty key is a lone
  // "%", which no other key can produce because a real percent becomes "%25". Floats are saved as
  // their bits, so 0.5 is 3F000000 and the NaN payload and the sign of -0.0 are kept.
  const Case cases[] = {
      {"Coins", false, 120, 0, "Coins", "i:120"},
      {"lives", false, -1, 0, "lives", "i:-1"},
      {"min", false, INT32_MIN, 0, "min", "i:-2147483648"},
      {"Music", true, 0, bits(0.5f), "Music", "f:3F000000"},
      {"nan", true, 0, 0x7FC00001u, "nan", "f:7FC00001"},
      {"neg0", true, 0, bits(-0.0f), "neg0", "f:80000000"},
      {"", false, 1, 0, "%", "i:1"},
      {"a b%", false, 2, 0, "a%20b%25", "i:2"},
      {std::string("a\0b", 3), false, 3, 0, "a%00b", "i:3"},
      {"\xd0\xba\xff", false, 4, 0, "%D0%BA%FF", "i:4"},
  };
  {
    auto store = open_local_storage_prefs(pre, nullptr);
    for (const Case& c : cases) {
      if (c.is_float) store->set_float(c.key, from_bits(c.float_bits));
      else store->set_int(c.key, c.int_value);
    }
  }
  for (const Case& c : cases) EXPECT_EQ(item(pre + c.name), c.text) << c.name;
  // Equal counts show that no two keys shared an item and that the store left no extra item under
  // its prefix.
  EXPECT_EQ(item_count(pre), int(std::size(cases)));
  open_local_storage_prefs(pre, nullptr)->delete_all();
  EXPECT_EQ(item_count(pre), 0);
}

// Mixes two well-formed items with twelve that the store must refuse, and puts one more under a
// different prefix that has to stay untouched.
TEST(LocalStoragePrefs, items_it_did_not_write_are_skipped_once_and_go_with_delete_all) {
  const std::string pre = "lw_foreign/";
  put_item(pre + "good", "i:5");
  put_item(pre + "float", "f:3F800000");
  // Each pair is a name after the prefix and a text. "f:3F80" and "f:3F8000000" have four and nine
  // digits instead of eight, and 2147483648 is one above the int32 maximum. "a%41" is refused
  // although it decodes, because the store would write that key as "aA"; the empty name is refused
  // because the empty key is written as "%".
  const char* bad[][2] = {
      {"text", "five"}, {"short", "f:3F80"}, {"long", "f:3F8000000"}, {"wide", "i:2147483648"},
      {"sign", "i:+5"}, {"empty", ""}, {"b%zz", "i:1"}, {"a%41", "i:1"}, {"", "i:1"},
      {"sp ace", "i:1"}, {"cut%4", "i:1"}, {"kind", "x:1"},
  };
  for (const auto& b : bad) put_item(pre + b[0], b[1]);
  put_item("lw_other/good", "i:9");

  LogCapture log;
  auto store = open_local_storage_prefs(pre, log.fn());
  EXPECT_EQ(store->get_int("good"), 5);
  EXPECT_EQ(store->get_float("float"), 1.0f);
  EXPECT_FALSE(store->has_key("text"));
  // The key that "a%41" would decode to, and on the next line the one that the bare prefix would
  // stand for.
  EXPECT_FALSE(store->has_key("aA"));
  EXPECT_FALSE(store->has_key(""));
  // One line covers the whole batch with its count, and the lookups above add none.
  ASSERT_EQ(log.lines.size(), 1u) << log.joined();
  EXPECT_NE(log.lines[0].find("ignored " + std::to_string(std::size(bad)) + " malformed"), std::string::npos)
      << log.lines[0];

  store->delete_all();
  // The refused items are gone as well, so the deletion goes by prefix and not by the keys that
  // were loaded.
  EXPECT_EQ(item_count(pre), 0);
  EXPECT_EQ(item("lw_other/good"), "i:9");
  EXPECT_EQ(log.lines.size(), 1u) << log.joined();
  EXPECT_EQ(open_local_storage_prefs("lw_other/", nullptr)->get_int("good"), 9);
  open_local_storage_prefs("lw_other/", nullptr)->delete_all();
}

// Each breaks the storage the way a browser can, and undoes it.
struct Breakage {
  const char* name;
  // Keeps the real storage in globalThis.lwSavedStorage before replacing it; restore_storage must
  // run before the item helpers are used again.
  void (*apply)();
};

void restore_storage() {
  EM_ASM({
    if (globalThis.lwSavedStorage) {
      // The property is redefined instead of assigned, because one of the breakages leaves a
      // getter with no setter. This works only while each breakage declares its property
      // configurable.
      Object.defineProperty(globalThis, "localStorage", {value: globalThis.lwSavedStorage, configurable: true, writable: true});
      delete globalThis.lwSavedStorage;
    }
  });
}

const Breakage kUnreadable[] = {
    // Blocked cookies and site data: touching the property throws.
    {"access_throws_security_error",
     [] {
       EM_ASM({
         globalThis.lwSavedStorage = globalThis.localStorage;
         Object.defineProperty(globalThis, "localStorage", {
           configurable: true,
           get() {
             const e = new Error("The operation is insecure.");
             e.name = "SecurityError";
             throw e;
           }
         });
       });
     }},
    {"no_storage_at_all",
     [] {
       EM_ASM({
         globalThis.lwSavedStorage = globalThis.localStorage;
         Object.defineProperty(globalThis, "localStorage", {value: undefined, configurable: true, writable: true});
       });
     }},
    {"reads_throw",
     [] {
       // Only the reads fail here; writes and removals still go through to the real storage. A
       // store that kept writing after a failed read would therefore be caught by the item checks
       // in the test.
       EM_ASM({
         const s = globalThis.localStorage;
         globalThis.lwSavedStorage = s;
         Object.defineProperty(globalThis, "localStorage", {
           configurable: true,
           value: {
             get length() { return s.length; },
             key(i) { throw new Error("storage read failed"); },
             getItem(k) { throw new Error("storage read failed"); },
             setItem(k, v) { s.setItem(k, v); },
             removeItem(k) { s.removeItem(k); }
           }
         });
       });
     }},
};

TEST(LocalStoragePrefs, unreadable_storage_plays_on_in_memory_and_says_so_once) {
  for (const Breakage& b : kUnreadable) {
    SCOPED_TRACE(b.name);
    const std::string pre = std::string("lw_blocked_") + b.name + "/";
    // Put before the breakage, as a saved value that the blocked store can neither see nor damage.
    put_item(pre + "level", "i:4");
    b.apply();
    LogCapture log;
    {
      auto store = open_local_storage_prefs(pre, log.fn());
      for (int i = 0; i < 20; ++i) store->set_int("coins", i);
      store->set_int("gone", 1);
      store->delete_all();
      store->set_int("coins", 77);
      store->set_float("volume", -0.0f);
      EXPECT_EQ(store->get_int("coins"), 77);
      EXPECT_EQ(bits(store->get_float("volume")), bits(-0.0f));
      EXPECT_FALSE(store->has_key("gone"));
    }
    // Runs after the store has closed, so its destructor also meets the broken storage, and before
    // the assertions, so that a failing one does not leave later tests without storage.
    restore_storage();
    ASSERT_EQ(log.lines.size(), 1u) << log.joined();
    EXPECT_NE(log.lines[0].find("cannot read the browser's storage"), std::string::npos) << log.lines[0];
    EXPECT_NE(log.lines[0].find("lost when the page closes"), std::string::npos) << log.lines[0];
    // Nothing the blocked store did reached the storage.
    EXPECT_EQ(item(pre + "level"), "i:4");
    // Only "level" is left: none of the sets arrived, and delete_all removed nothing real.
    EXPECT_EQ(item_count(pre), 1);
    open_local_storage_prefs(pre, nullptr)->delete_all();
  }
}

TEST(LocalStoragePrefs, a_full_storage_keeps_earlier_writes_and_later_ones_live_in_memory) {
  const std::string pre = "lw_full/";
  LogCapture log;
  auto store = open_local_storage_prefs(pre, log.fn());
  store->set_int("before", 1);
  // Full from here on, as a quota reached by another page of the same site would be.
  EM_ASM({
    globalThis.lwSavedQuota = globalThis.localStorage.quotaBytes;
    globalThis.localStorage.quotaBytes = 0;
  });
  // The first refused write. From here the store works in memory, including for "before", which
  // already has a saved item.
  store->set_int("after", 2);
  store->set_float("volume", 0.25f);
  store->set_int("before", 3);
  EXPECT_EQ(store->get_int("after"), 2);
  EXPECT_EQ(store->get_float("volume"), 0.25f);
  EXPECT_EQ(store->get_int("before"), 3);
  EM_ASM({ globalThis.localStorage.quotaBytes = globalThis.lwSavedQuota; });
  store->set_int("later", 4);  // room again, but this visit stays in memory: no partial saves
  store.reset();

  ASSERT_EQ(log.lines.size(), 1u) << log.joined();
  EXPECT_NE(log.lines[0].find("cannot write the browser's storage (QuotaExceededError"), std::string::npos)
      << log.lines[0];
  auto reopened = open_local_storage_prefs(pre, log.fn());
  // The value saved while there was room, not the 3 that was set after the storage filled up.
  EXPECT_EQ(reopened->get_int("before"), 1);
  EXPECT_FALSE(reopened->has_key("after"));
  EXPECT_FALSE(reopened->has_key("later"));
  reopened->delete_all();
  EXPECT_EQ(log.lines.size(), 1u) << log.joined();
}

TEST(LocalStoragePrefs, the_game_store_lives_under_its_own_prefix) {
  {
    auto store = open_game_prefs("", nullptr);
    store->set_int("Coins", 3);
  }
  // Read by its raw name, so a change of prefix, which would orphan existing saves, fails here.
  EXPECT_EQ(item(std::string(kGamePrefsPrefix) + "Coins"), "i:3");
  open_game_prefs("", nullptr)->delete_all();
  EXPECT_EQ(item_count(kGamePrefsPrefix), 0);
}

}  // namespace
}  // namespace lw
