// Removing a folder with everything in it, on top of the Platform calls.
#pragma once

#include <string>

#include "platform/platform.h"

namespace velmor {

// Removes a folder with everything in it. Links are removed as links and
// never followed, the folder itself when it is one. What cannot be removed (a read-only file, a file in use)
// stays, with the folders above it; nothing is reported.
void DeleteTree(Platform& platform, const std::string& dir);

}  // namespace velmor
