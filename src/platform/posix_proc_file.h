// Reading the files of /proc, whose processes may end at any moment.
#pragma once

#include <string>

namespace velmor {

// The whole file, "" when it cannot be opened or read. A process that ends
// after its file was opened makes read() fail (ESRCH): that is a process
// less, no error, so nothing here throws (a stream's buffer throws out of
// a failed read, and the waits of a roll-back look at these files).
std::string ReadProcFile(const std::string& path);

}  // namespace velmor
