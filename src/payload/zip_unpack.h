// The ZIP reader's two jobs: unpack a whole archive into a folder, and check
// every entry of an archive without writing anything.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/platform.h"

namespace velmor {

// Unpacks every entry of an open archive (a whole file, or a slice of the
// installer) into dest_dir (a Windows path): folders first, then the files,
// several at a time on the machine's cores. Existing files are replaced.
// Throws std::runtime_error with a Turkish reason; nothing is written when
// the directory fails its checks.
void UnpackZip(Platform& platform, File& archive, const std::string& dest_dir);

// Hears how a check goes: the totals once the directory is read, then each
// entry as it is done (from any worker thread).
class VerifyObserver {
 public:
  virtual ~VerifyObserver() = default;
  virtual void Start(uint64_t entries, uint64_t bytes) = 0;
  virtual void EntryDone(uint64_t bytes) = 0;
};

// Decodes every entry of an open archive and checks sizes and CRCs, writing
// nothing; returns the number of entries. Throws like UnpackZip.
size_t VerifyZip(File& archive, VerifyObserver* observer = nullptr);

}  // namespace velmor
