// The text files the installer writes whole: the server's and the
// application's settings and the SQL scripts, several of which hold the
// database password.
#pragma once

#include <string>
#include <vector>

#include "platform/platform.h"

namespace velmor {

// Writes a text file anew in one go, every line ended by CR LF, without a
// byte-order mark. A file that cannot be created or written ends the run
// (SetupError) with a message naming it.
void SaveTextLines(Platform& platform, const std::string& path,
                   const std::vector<std::string>& lines);

}  // namespace velmor
