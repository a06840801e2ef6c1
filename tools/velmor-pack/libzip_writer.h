// Zipping a tree with Debian's libzip (deflate), where the build has it.
#pragma once

#include <string>

#include <vector>

#include "tree.h"

namespace velmor::pack {

// True when this build has libzip.
bool HaveLibzip();

// Writes the items of the tree at host_dir (a host path) into the archive
// at host_archive, on one core.
void ZipTreeLibzip(const std::vector<TreeItem>& items, const std::string& host_dir,
                   const std::string& host_archive);

}  // namespace velmor::pack
