/*
 * Gathers a file in 4096-byte chunks until read() returns 0, because /proc files commonly report
 * size 0.
 */
#include "platform/posix_proc_file.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

namespace velmor {

std::string ReadProcFile(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::string();
  std::string text;
  char buffer[4096];
  for (;;) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    // An error midway also drops the chunks already gathered, so callers get no cut-off text.
    if (n < 0) text.clear();
    if (n <= 0) break;
    text.append(buffer, static_cast<size_t>(n));
  }
  close(fd);
  return text;
}

}  // namespace velmor
