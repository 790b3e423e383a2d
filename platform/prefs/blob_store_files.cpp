// The native blob backend: one file per blob. A write goes to `<file>.tmp` first and is renamed
// over the file only once every byte is on disk, so a reader never meets half a blob.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <unistd.h>

#include "platform/prefs/blob_store.hpp"

namespace lw {
namespace {

namespace fs = std::filesystem;

std::string errno_text(int e) { return std::strerror(e); }

class FileBlobs final : public BlobStore {
 public:
  explicit FileBlobs(std::string prefix) : prefix_(std::move(prefix)) {}

  BlobRead read(std::string_view name, size_t max_bytes) override {
    BlobRead r;
    if (!valid_blob_name(name)) return BlobRead::failure("not a blob name");
    const std::string path = prefix_ + std::string(name);
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
      // No file, or a path part that is not a folder, means absent rather than failed.
      if (errno == ENOENT || errno == ENOTDIR) return r;
      return BlobRead::failure(errno_text(errno));
    }
    // One byte past the limit tells an oversized file from one that fits exactly.
    r.bytes.resize(max_bytes + 1 < max_bytes ? max_bytes : max_bytes + 1);
    // A short count means end of file or an error; ferror tells which, and must be asked before
    // fclose ends the stream.
    const size_t got = std::fread(r.bytes.data(), 1, r.bytes.size(), f);
    const bool error = std::ferror(f) != 0;
    std::fclose(f);
    if (error) return BlobRead::failure("cannot read the file");
    if (got > max_bytes) return BlobRead::failure("larger than " + std::to_string(max_bytes) + " bytes");
    r.bytes.resize(got);
    r.status = BlobRead::Status::ok;
    return r;
  }

  bool write(std::string_view name, std::string_view bytes, std::string& error) override {
    if (!valid_blob_name(name)) return error = "not a blob name", false;
    const std::string path = prefix_ + std::string(name);
    const std::string temp = path + ".tmp";
    std::error_code ec;
    // ec is left unread: a folder that could not be made shows up as the fopen failure below.
    if (const fs::path dir = fs::path(path).parent_path(); !dir.empty()) fs::create_directories(dir, ec);
    std::FILE* f = std::fopen(temp.c_str(), "wb");
    if (!f) return error = errno_text(errno) + " (" + temp + ")", false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // errno is copied at the first failing step, since the fclose and remove that follow may
    // overwrite it.
    int e = ok ? 0 : errno;
    if (ok && std::fflush(f) != 0) ok = false, e = errno;
    // fflush only hands the bytes to the system; fsync pushes them to the disk, and must come
    // before the rename, or a crash could leave the new name on missing data.
    if (ok && ::fsync(::fileno(f)) != 0) ok = false, e = errno;
    // fclose stands first in the condition so that the file is closed even after an earlier
    // failure, whose error is then kept.
    if (std::fclose(f) != 0 && ok) ok = false, e = errno;
    if (ok && std::rename(temp.c_str(), path.c_str()) != 0) ok = false, e = errno;
    if (!ok) {
      std::remove(temp.c_str());
      error = (e ? errno_text(e) : std::string("short write")) + " (" + path + ")";
    }
    return ok;
  }

 private:
  std::string prefix_;
};

}  // namespace

std::unique_ptr<BlobStore> open_file_blobs(const std::string& path_prefix) {
  try {
    return std::make_unique<FileBlobs>(path_prefix);
  } catch (...) {
    // Running out of memory yields null, so callers must check the pointer.
    return nullptr;
  }
}

std::unique_ptr<BlobStore> open_game_blobs(const std::string& location) {
  // Location `save/prefs` and blob `best` give the file `save/prefs.best`.
  return open_file_blobs((location.empty() ? default_prefs_path() : location) + ".");
}

}  // namespace lw
