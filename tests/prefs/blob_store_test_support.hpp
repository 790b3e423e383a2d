#pragma once
// Shared by the blob store tests: where a persistent backend keeps its blobs, fresh for each
// test (one definition per backend, compiled with it). Opening it again is the game starting
// again.
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/prefs/blob_store.hpp"

namespace lw::blob_test {

class BlobMedium {
 public:
  virtual ~BlobMedium() = default;
  virtual std::unique_ptr<BlobStore> open() = 0;
};

std::vector<std::pair<std::string, std::function<std::unique_ptr<BlobMedium>()>>> persistent_blob_media();

}  // namespace lw::blob_test
