// The POSIX platform's calls about the installer's own process: the command
// line from /proc, the installer lock as a lock on a file in the host's
// temporary folder, and standard output as the console.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "platform/posix_platform.h"
#include "platform/shell_impl.h"
#include "platform/winpath.h"

namespace velmor {

namespace {

class PosixInstallerLock : public InstallerLock {
 public:
  explicit PosixInstallerLock(int fd) : fd_(fd) {}
  ~PosixInstallerLock() override { close(fd_); }

 private:
  int fd_;
};

}  // namespace

// The arguments of /proc/self/cmdline, each quoted as Windows would need.
std::string PosixPlatform::CommandLine() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string line;
  size_t start = 0;
  while (start < raw.size()) {
    size_t end = raw.find('\0', start);
    if (end == std::string::npos) end = raw.size();
    if (!line.empty()) line += ' ';
    line += QuoteArgument(raw.substr(start, end - start));
    start = end + 1;
  }
  return line;
}

// An exclusive lock on $TMPDIR/velmor-installer.lock, held while the file
// stays open.
std::unique_ptr<InstallerLock> PosixPlatform::TryLockInstaller() {
  const char* tmp = std::getenv("TMPDIR");
  std::string path = std::string(tmp && *tmp ? tmp : "/tmp") + "/velmor-installer.lock";
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return nullptr;
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    close(fd);
    return nullptr;
  }
  return std::make_unique<PosixInstallerLock>(fd);
}

bool PosixPlatform::IsLocalSystem() { return false; }

bool PosixPlatform::LocalMachineKeyExists32(const std::string& path) {
  return velmor::LocalMachineKeyExists32(path);
}

std::optional<std::string> PosixPlatform::ReadLocalMachineString32(const std::string& path,
                                                                   const std::string& name) {
  return velmor::ReadLocalMachineString32(path, name);
}

bool PosixPlatform::DeleteLocalMachineKey32(const std::string& path, uint32_t* error) {
  return velmor::DeleteLocalMachineKey32(path, error);
}

std::optional<std::string> PosixPlatform::ReadShellLinkTarget(const std::string& link_path) {
  return velmor::ReadShellLinkTarget(link_path);
}

void PosixPlatform::PrintToConsole(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

}  // namespace velmor
