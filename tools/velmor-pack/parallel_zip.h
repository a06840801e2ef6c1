// Zipping a tree on every core: files are cut into pieces of 1 MiB that
// worker threads deflate independently (chunk_deflate.h), while the calling
// thread writes the finished pieces in archive order. At most a fixed number
// of pieces is in flight, which bounds the memory whatever the tree's size.
// The archive is the same byte for byte whatever the number of threads.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "progress.h"
#include "tree.h"

namespace velmor::pack {

struct ZipStats {
  uint64_t entries = 0;
  uint64_t bytes_in = 0;      // the files' sizes
  uint64_t archive_size = 0;  // the archive's size
  uint64_t peak_buffers = 0;  // largest memory held in buffers at once
};

// Writes the items (ListTree) as an archive into out, from its current
// position base on, with threads workers (at least 1). progress, if given,
// hears of every piece written.
ZipStats ZipTreeParallel(Platform& platform, const std::vector<TreeItem>& items, File& out,
                         uint64_t base, unsigned threads, Progress* progress);

}  // namespace velmor::pack
