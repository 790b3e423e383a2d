// The memory backend and the name rule every backend shares.
#include <map>

#include "platform/prefs/blob_store.hpp"

namespace lw {

// The dot is refused as well as the slash: the file backend writes `<name>.tmp` beside each blob,
// so a dotted name could land on another blob's temporary file.
bool valid_blob_name(std::string_view name) {
  if (name.empty() || name.size() > 64) return false;
  for (const char c : name) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

namespace {

class MemoryBlobs final : public BlobStore {
 public:
  BlobRead read(std::string_view name, size_t max_bytes) override {
    BlobRead r;
    if (!valid_blob_name(name)) {
      r.status = BlobRead::Status::failed;
      r.error = "not a blob name";
      return r;
    }
    const auto it = blobs_.find(name);
    // Status starts as absent, so a name never written comes back that way, with no error text.
    if (it == blobs_.end()) return r;
    // The limit is inclusive: with max_bytes 4096, a blob of 4096 bytes is returned and one of
    // 4097 fails.
    if (it->second.size() > max_bytes) {
      r.status = BlobRead::Status::failed;
      r.error = "larger than " + std::to_string(max_bytes) + " bytes";
      return r;
    }
    r.status = BlobRead::Status::ok;
    r.bytes = it->second;
    return r;
  }
  bool write(std::string_view name, std::string_view bytes, std::string& error) override {
    if (!valid_blob_name(name)) return error = "not a blob name", false;
    blobs_.insert_or_assign(std::string(name), std::string(bytes));
    return true;
  }

 private:
  // std::less<> lets find take the string_view as it is, without building a std::string key.
  std::map<std::string, std::string, std::less<>> blobs_;
};

}  // namespace

std::unique_ptr<BlobStore> make_memory_blobs() { return std::make_unique<MemoryBlobs>(); }

}  // namespace lw
