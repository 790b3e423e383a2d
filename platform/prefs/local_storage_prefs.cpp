// The browser backend: one localStorage item per key, written by the call that sets it, so a
// closed tab or a reload loses nothing. Reads never touch the storage: the cache loaded at open is
// the truth, as in the SQLite backend.
//
// Item names are the prefix, then the key with every byte outside printable ASCII (and '%', and
// space) written as %XX, so any byte string is a name and each name decodes to one key. Values
// are "i:<decimal>" or "f:<8 hex digits of the bit pattern>": exact for every float, NaN payloads
// included. Other items under the prefix are ignored when loading and removed by delete_all.
//
// Careful: EM_JS bodies go through the C preprocessor, so no backslash may appear outside a
// string literal in them.

#include "platform/prefs/local_storage_prefs.hpp"

#include <emscripten.h>

#include <charconv>
#include <cstdint>
#include <string>
#include <utility>

#include "platform/prefs/prefs_cache.hpp"

namespace lw {
namespace {

// Each returns 0 on success or -1 with the error kept for lw_storage_take_text; text lengths
// are in UTF-8 bytes.
EM_JS(int, lw_storage_load, (const char* prefix), {
  try {
    const pre = UTF8ToString(prefix);
    const storage = globalThis.localStorage;
    if (!storage) throw new Error("this environment has no localStorage");
    const ok = (s) => {
      for (let i = 0; i < s.length; ++i) {
        const c = s.charCodeAt(i);
        const digit = c >= 48 && c <= 57, lower = c >= 97 && c <= 122, upper = c >= 65 && c <= 90;
        if (!digit && !lower && !upper && c !== 58 && c !== 45) return false;
      }
      return true;
    };
    const parts = [];
    let skipped = 0;
    for (let i = 0; i < storage.length; ++i) {
      const name = storage.key(i);
      if (name === null || !name.startsWith(pre)) continue;
      const key = name.substring(pre.length), value = storage.getItem(name);
      // Names we write are printable ASCII without spaces; values letters, digits, ':' and '-'.
      let clean = value !== null && ok(value) && value.length > 0;
      for (let k = 0; clean && k < key.length; ++k) clean = key.charCodeAt(k) > 32 && key.charCodeAt(k) < 127;
      if (clean && key.length > 0) parts.push(key, value);
      else ++skipped;
    }
    parts.push(String(skipped));
    Module["lwStorageText"] = parts.join(" ");
    return 0;
  } catch (e) {
    Module["lwStorageText"] = String(e && e.name ? e.name + ": " + e.message : e);
    return -1;
  }
});

EM_JS(int, lw_storage_set, (const char* name, const char* value), {
  try {
    globalThis.localStorage.setItem(UTF8ToString(name), UTF8ToString(value));
    return 0;
  } catch (e) {
    Module["lwStorageText"] = String(e && e.name ? e.name + ": " + e.message : e);
    return -1;
  }
});

EM_JS(int, lw_storage_remove_prefix, (const char* prefix), {
  try {
    const pre = UTF8ToString(prefix);
    const storage = globalThis.localStorage;
    const names = [];
    for (let i = 0; i < storage.length; ++i) {
      const name = storage.key(i);
      if (name !== null && name.startsWith(pre)) names.push(name);
    }
    for (const name of names) storage.removeItem(name);
    return 0;
  } catch (e) {
    Module["lwStorageText"] = String(e && e.name ? e.name + ": " + e.message : e);
    return -1;
  }
});

EM_JS(int, lw_storage_text_size, (), { return lengthBytesUTF8(Module["lwStorageText"] || ""); });

EM_JS(void, lw_storage_take_text, (char* out, int size), {
  stringToUTF8(Module["lwStorageText"] || "", out, size);
  delete Module["lwStorageText"];
});

std::string take_text() {
  const int size = lw_storage_text_size();
  std::string text(size_t(size) + 1, '\0');
  lw_storage_take_text(text.data(), size + 1);
  text.resize(size_t(size));
  return text;
}

constexpr char kHex[] = "0123456789ABCDEF";

// The empty key is written "%" alone, which no other key encodes to, so no item name ever
// equals the bare prefix (some tools treat that as the prefix itself).
std::string encode_key(std::string_view key) {
  if (key.empty()) return "%";
  std::string out;
  out.reserve(key.size());
  for (const char c : key) {
    const auto u = static_cast<unsigned char>(c);
    if (u > 0x20 && u < 0x7F && c != '%') {
      out += c;
    } else {
      out += '%';
      out += kHex[u >> 4];
      out += kHex[u & 0xF];
    }
  }
  return out;
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

bool decode_key(std::string_view name, std::string& key) {
  key.clear();
  if (name == "%") return true;
  for (size_t i = 0; i < name.size(); ++i) {
    if (name[i] != '%') {
      key += name[i];
      continue;
    }
    if (i + 2 >= name.size()) return false;
    const int hi = hex_digit(name[i + 1]), lo = hex_digit(name[i + 2]);
    if (hi < 0 || lo < 0) return false;
    key += static_cast<char>(hi << 4 | lo);
    i += 2;
  }
  // One spelling per key: a name that decodes but is not what we would write is not ours.
  return encode_key(key) == name;
}

std::string encode_value(prefs_detail::PrefValue v) {
  char buf[16];
  if (v.type == prefs_detail::PrefType::Int) {
    const auto r = std::to_chars(buf, buf + sizeof buf, v.as_int());
    return "i:" + std::string(buf, r.ptr);
  }
  std::string out = "f:";
  for (int shift = 28; shift >= 0; shift -= 4) out += kHex[(v.bits >> shift) & 0xF];
  return out;
}

bool decode_value(std::string_view text, prefs_detail::PrefValue& v) {
  if (text.size() < 3 || text[1] != ':') return false;
  const std::string_view body = text.substr(2);
  if (text[0] == 'i') {
    int32_t value = 0;
    const auto r = std::from_chars(body.data(), body.data() + body.size(), value);
    if (r.ec != std::errc() || r.ptr != body.data() + body.size()) return false;
    v = prefs_detail::PrefValue::of_int(value);
    return true;
  }
  if (text[0] != 'f' || body.size() != 8) return false;
  uint32_t bits = 0;
  for (const char c : body) {
    const int d = hex_digit(c);
    if (d < 0) return false;
    bits = bits << 4 | uint32_t(d);
  }
  v = {prefs_detail::PrefType::Float, bits};
  return true;
}

using prefs_detail::PrefsCache;
using prefs_detail::PrefValue;

class LocalStoragePrefs final : public prefs_detail::CachedPrefsStore {
 public:
  LocalStoragePrefs(std::string prefix, LogFn log, const PrefsFaults& faults)
      : prefix_(std::move(prefix)), log_(std::move(log)), faults_(faults) {}

  void open();

  void delete_all() override;

 private:
  void store(std::string_view key, PrefValue value) override;
  void continue_in_memory(const std::string& reason);
  void log_line(std::string line) noexcept;

  // One item to the storage: false with the storage's error in `error`.
  bool write(const std::string& name, const std::string& value, std::string& error);

  std::string prefix_;
  LogFn log_;
  PrefsFaults faults_;
  bool writable_ = false;
  bool memory_only_reported_ = false;
};

void LocalStoragePrefs::log_line(std::string line) noexcept {
  if (!log_) return;
  for (char& c : line) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
  }
  // A throwing logger must not take the store down with it.
  try {
    log_(line);
  } catch (...) {
  }
}

void LocalStoragePrefs::continue_in_memory(const std::string& reason) {
  writable_ = false;
  if (memory_only_reported_) return;
  memory_only_reported_ = true;
  log_line("prefs: " + reason + "; preferences changed in this visit will be lost when the page closes");
}

void LocalStoragePrefs::open() {
  if (lw_storage_load(prefix_.c_str()) != 0) {
    continue_in_memory("cannot read the browser's storage (" + take_text() + ")");
    return;
  }
  const std::string text = take_text();
  // Pairs of name and value separated by single spaces, then the count of items the page
  // already judged unreadable.
  size_t skipped = 0;
  std::string key;
  size_t pos = 0;
  auto next = [&](std::string_view& word) {
    if (pos > text.size()) return false;
    const size_t end = std::min(text.find(' ', pos), text.size());
    word = std::string_view(text).substr(pos, end - pos);
    pos = end + 1;
    return true;
  };
  std::string_view name, value;
  while (next(name)) {
    if (!next(value)) {  // the last word: the count
      size_t n = 0;
      std::from_chars(name.data(), name.data() + name.size(), n);
      skipped += n;
      break;
    }
    PrefValue v;
    if (decode_key(name, key) && decode_value(value, v)) cache_.set(key, v);
    else ++skipped;
  }
  writable_ = true;
  if (skipped > 0) {
    log_line("prefs: ignored " + std::to_string(skipped) + " malformed entries in the browser's storage under \"" +
             prefix_ + "\"");
  }
}

bool LocalStoragePrefs::write(const std::string& name, const std::string& value, std::string& error) {
  if (faults_.refuse_writes_after_open) {
    error = "QuotaExceededError: writes refused on request";
    return false;
  }
  if (lw_storage_set(name.c_str(), value.c_str()) == 0) return true;
  error = take_text();
  return false;
}

void LocalStoragePrefs::store(std::string_view key, PrefValue value) {
  if (!cache_.set(key, value) || !writable_) return;
  std::string error;
  if (!write(prefix_ + encode_key(key), encode_value(value), error)) {
    continue_in_memory("cannot write the browser's storage (" + error + ")");
  }
}

void LocalStoragePrefs::delete_all() {
  cache_.clear();
  // Runs even when the cache was empty: items skipped as malformed at load must go too.
  if (!writable_) return;
  if (faults_.refuse_writes_after_open) {
    continue_in_memory("cannot write the browser's storage (QuotaExceededError: writes refused on request)");
  } else if (lw_storage_remove_prefix(prefix_.c_str()) != 0) {
    continue_in_memory("cannot write the browser's storage (" + take_text() + ")");
  }
}

}  // namespace

std::unique_ptr<PrefsStore> open_local_storage_prefs(const std::string& prefix, LogFn log, const PrefsFaults& faults) {
  try {
    auto store = std::make_unique<LocalStoragePrefs>(prefix, std::move(log), faults);
    store->open();
    return store;
  } catch (...) {
    // Only allocation throws on the way; a memory store still lets the game start.
    try {
      return make_memory_prefs();
    } catch (...) {
      return nullptr;
    }
  }
}

}  // namespace lw
