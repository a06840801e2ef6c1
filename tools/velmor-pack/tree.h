// The tree a payload is made of: its folders and files as archive names, and
// the check that Windows can store every one of them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace velmor::pack {

struct TreeItem {
  std::string name;  // archive name with slashes, folders ending in "/"
  std::string path;  // the platform path of a file ("" for folders)
  uint64_t size = 0;
};

// Lists the folder's tree (a platform path), sorted by name at each level,
// links left out.
std::vector<TreeItem> ListTree(Platform& platform, const std::string& dir);

// Throws std::runtime_error naming every item whose name Windows cannot
// store, one per line with the reason, so the vendor sees them all at once.
void CheckTreeNames(const std::vector<TreeItem>& items);

// The same for the entry names of a ZIP archive given ready-made.
void CheckArchiveNames(const std::vector<std::string>& names);

}  // namespace velmor::pack
