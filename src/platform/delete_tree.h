// Removing a folder with everything in it, on top of the Platform calls.
#pragma once

#include <string>

#include "platform/platform.h"

namespace velmor {

// Removes a folder with everything in it. Links are removed as links and
// never followed, the folder itself when it is one. What cannot be removed
// (a read-only file, a file in use) stays, with the folders above it;
// nothing is reported. With
// clear_read_only, a read-only file loses the attribute and goes as well:
// for the installer's own folders (the update's backup, its extraction
// folders), whose files keep the attributes they were installed with.
void DeleteTree(Platform& platform, const std::string& dir, bool clear_read_only = false);

}  // namespace velmor
