// The browser's blob backend: one localStorage item per blob, its bytes in base64 (items hold
// text). A setItem either keeps the whole item or throws (a full storage), so a reader never
// meets half a blob.
//
// Careful: EM_JS bodies go through the C preprocessor, so no backslash may appear outside a
// string literal in them.

#include <emscripten.h>

#include <cstdint>
#include <string>

#include "platform/prefs/blob_store.hpp"

namespace lw {
namespace {

// Each returns the item's length in UTF-16 units (-1: no such item, -2: the storage failed, with
// the error kept for lw_blob_take_text).
EM_JS(int, lw_blob_get, (const char* name), {
  try {
    const storage = globalThis.localStorage;
    if (!storage) throw new Error("this environment has no localStorage");
    const value = storage.getItem(UTF8ToString(name));
    if (value === null) return -1;
    Module["lwBlobText"] = value;
    return value.length;
  } catch (e) {
    Module["lwBlobText"] = String(e && e.name ? e.name + ": " + e.message : e);
    return -2;
  }
});

EM_JS(int, lw_blob_set, (const char* name, const char* value), {
  try {
    const storage = globalThis.localStorage;
    if (!storage) throw new Error("this environment has no localStorage");
    storage.setItem(UTF8ToString(name), UTF8ToString(value));
    return 0;
  } catch (e) {
    Module["lwBlobText"] = String(e && e.name ? e.name + ": " + e.message : e);
    return -2;
  }
});

EM_JS(int, lw_blob_text_size, (), { return lengthBytesUTF8(Module["lwBlobText"] || ""); });

EM_JS(void, lw_blob_take_text, (char* out, int size), {
  stringToUTF8(Module["lwBlobText"] || "", out, size);
  delete Module["lwBlobText"];
});

EM_JS(void, lw_blob_drop_text, (), { delete Module["lwBlobText"]; });

std::string take_text() {
  const int size = lw_blob_text_size();
  std::string text(size_t(size) + 1, '\0');
  lw_blob_take_text(text.data(), size + 1);
  text.resize(size_t(size));
  return text;
}

constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string to_base64(std::string_view bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (size_t i = 0; i < bytes.size(); i += 3) {
    const size_t n = std::min<size_t>(3, bytes.size() - i);
    uint32_t v = 0;
    for (size_t k = 0; k < 3; ++k) v = v << 8 | (k < n ? static_cast<unsigned char>(bytes[i + k]) : 0u);
    for (size_t k = 0; k < 4; ++k) out += k <= n ? kBase64[(v >> (18 - 6 * k)) & 63] : '=';
  }
  return out;
}

int base64_digit(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

bool from_base64(std::string_view text, std::string& out) {
  out.clear();
  if (text.size() % 4 != 0) return false;
  for (size_t i = 0; i < text.size(); i += 4) {
    uint32_t v = 0;
    size_t pad = 0;
    for (size_t k = 0; k < 4; ++k) {
      const char c = text[i + k];
      // Padding only at the very end, and at most two.
      if (c == '=' && i + 4 == text.size() && k >= 2) {
        ++pad;
        v <<= 6;
        continue;
      }
      const int d = base64_digit(c);
      if (d < 0 || pad > 0) return false;
      v = v << 6 | uint32_t(d);
    }
    for (size_t k = 0; k < 3 - pad; ++k) out += static_cast<char>((v >> (16 - 8 * k)) & 0xFF);
  }
  return true;
}

class LocalStorageBlobs final : public BlobStore {
 public:
  explicit LocalStorageBlobs(std::string prefix) : prefix_(std::move(prefix)) {}

  BlobRead read(std::string_view name, size_t max_bytes) override {
    BlobRead r;
    if (!valid_blob_name(name)) return BlobRead::failure("not a blob name");
    const int length = lw_blob_get((prefix_ + std::string(name)).c_str());
    if (length == -1) return r;
    if (length < 0) return BlobRead::failure(take_text());
    // Checked before the text crosses into the program's memory.
    if (size_t(length) / 4 * 3 > max_bytes + 2) {
      lw_blob_drop_text();
      return BlobRead::failure("larger than " + std::to_string(max_bytes) + " bytes");
    }
    if (!from_base64(take_text(), r.bytes)) return BlobRead::failure("not base64 text");
    if (r.bytes.size() > max_bytes) return BlobRead::failure("larger than " + std::to_string(max_bytes) + " bytes");
    r.status = BlobRead::Status::ok;
    return r;
  }

  bool write(std::string_view name, std::string_view bytes, std::string& error) override {
    if (!valid_blob_name(name)) return error = "not a blob name", false;
    if (lw_blob_set((prefix_ + std::string(name)).c_str(), to_base64(bytes).c_str()) == 0) return true;
    error = take_text();
    return false;
  }

 private:
  std::string prefix_;
};

}  // namespace

std::unique_ptr<BlobStore> open_game_blobs(const std::string& location) {
  try {
    return std::make_unique<LocalStorageBlobs>(location.empty() ? kGameBlobsPrefix : location);
  } catch (...) {
    return nullptr;
  }
}

}  // namespace lw
