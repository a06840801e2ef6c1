// The ZIP reader's two jobs: unpack a whole archive into a folder, and check
// every entry of an archive without writing anything.
#pragma once

#include <cstddef>
#include <string>

#include "platform/platform.h"

namespace velmor {

// Unpacks every entry of the archive file into dest_dir (Windows paths):
// folders first, then the files, several at a time on the machine's cores.
// Existing files are replaced. Throws std::runtime_error with a Turkish
// reason; nothing is written when the directory fails its checks.
void UnpackZipFile(Platform& platform, const std::string& archive_path, const std::string& dest_dir);

// Decodes every entry of an open archive and checks sizes and CRCs, writing
// nothing; returns the number of entries. Throws like UnpackZipFile.
size_t VerifyZip(File& archive);

}  // namespace velmor
