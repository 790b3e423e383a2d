#pragma once
// Blob store: a few named byte strings kept beside the preferences store, for what does not fit
// its int32 and float values (a level's best run, say). Natively one file per blob next to the
// preferences file, each written to a temporary file and renamed over the old one, so a crash or a
// full disk leaves the old blob or the new one, never half of either; in the browser one
// localStorage item per blob; in memory for tests and runs that must leave no trace. Relies on the
// standard library only. No call throws or crashes: a broken disk costs the blob, not play.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "platform/prefs/prefs_store.hpp"

namespace lw {

struct BlobRead {
  enum class Status { absent, ok, failed };
  Status status = Status::absent;
  std::string bytes;  // ok: the blob
  std::string error;  // failed: why, in a few words ("larger than 4096 bytes", "Permission denied")

  static BlobRead failure(std::string why) {
    BlobRead r;
    r.status = Status::failed;
    r.error = std::move(why);
    return r;
  }
};

// Blob names are 1 to 64 characters of [A-Za-z0-9_-]; any other name is refused by read and write
// with an error, so a name never reaches a path or an item name it could escape from.
class BlobStore {
 public:
  virtual ~BlobStore() = default;
  // A blob larger than `max_bytes` fails without being read whole.
  virtual BlobRead read(std::string_view name, size_t max_bytes) = 0;
  // False, with why in `error`, when the blob could not be kept; the old one then stays.
  virtual bool write(std::string_view name, std::string_view bytes, std::string& error) = 0;
};

bool valid_blob_name(std::string_view name);

std::unique_ptr<BlobStore> make_memory_blobs();

// The blob store beside open_game_prefs(`location`): natively files named `<prefs file>.<name>`
// (empty location: beside default_prefs_path()); in the browser localStorage items named
// kGameBlobsPrefix + name (a location replaces the prefix). Never throws; it reports nothing
// itself: every failure comes back from the call that met it.
std::unique_ptr<BlobStore> open_game_blobs(const std::string& location);
// Not under the preferences' prefix: the preferences store owns every item that starts with it.
inline constexpr const char* kGameBlobsPrefix = "laserwing.blobs/";

// The native backend: files named `path_prefix` + name (the prefix may include folders, which
// are created on the first write).
std::unique_ptr<BlobStore> open_file_blobs(const std::string& path_prefix);

}  // namespace lw
