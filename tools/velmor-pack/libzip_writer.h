// Zipping a tree with Debian's libzip (deflate), where the build has it.
#pragma once

#include <string>

#include "platform/platform.h"

namespace velmor::pack {

// True when this build has libzip.
bool HaveLibzip();

// Writes every file and folder below dir (a platform path; host_dir is the
// same folder as a host path) into the archive at host_archive.
void ZipTreeLibzip(Platform& platform, const std::string& dir, const std::string& host_dir,
                   const std::string& host_archive);

}  // namespace velmor::pack
