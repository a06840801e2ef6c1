// What the engine looks at while it waits for the system, on POSIX hosts: a
// clock, the process list (/proc), whether a local TCP port takes
// connections and which process listens on it (/proc/net/tcp).
#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <sstream>
#include <string>

#include "platform/posix_platform.h"
#include "platform/posix_proc_file.h"
#include "platform/winpath.h"

namespace velmor {
namespace {

// The kernel keeps at most 15 characters of a program's name in comm.
constexpr size_t kCommLength = 15;

// The part after the last slash or backslash.
std::string BaseName(const std::string& path) {
  size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Whether /proc/<pid> is a live process (not a zombie) whose program goes
// by `image`. A stand-in for a Windows program is found by either of its
// names: a script started by its file name ("mariadbd.exe") has that name
// in comm, cut to 15 characters; a program started through a loader (Wine,
// an interpreter) has it as the last part of its first argument.
bool ProcessIs(const std::string& pid, const std::string& image) {
  std::string stat = ReadProcFile("/proc/" + pid + "/stat");
  size_t paren = stat.rfind(')');
  if (paren == std::string::npos || paren + 2 >= stat.size()) return false;
  if (stat[paren + 2] == 'Z' || stat[paren + 2] == 'X') return false;
  std::string comm = ReadProcFile("/proc/" + pid + "/comm");
  if (!comm.empty() && comm.back() == '\n') comm.pop_back();
  if (!comm.empty() && SameTextAscii(comm, image.substr(0, kCommLength))) return true;
  std::string cmdline = ReadProcFile("/proc/" + pid + "/cmdline");
  std::string argv0 = cmdline.substr(0, cmdline.find('\0'));
  return SameTextAscii(BaseName(argv0), image);
}

// Whether the process belongs to the Windows machine this platform stands
// in for: it runs with the same state folder (VELMOR_STATE), which every
// program started there inherits. Without a state folder every process
// does. So stand-ins of other test runs on the same host are not counted.
bool OnThisMachine(const std::string& pid, const std::string& state_dir) {
  if (state_dir.empty()) return true;
  std::string environ = ReadProcFile("/proc/" + pid + "/environ");
  std::string wanted = "VELMOR_STATE=" + state_dir;
  for (size_t at = 0; at < environ.size();) {
    size_t end = environ.find('\0', at);
    if (end == std::string::npos) end = environ.size();
    if (environ.compare(at, end - at, wanted) == 0) return true;
    at = end + 1;
  }
  return false;
}

}  // namespace

uint64_t PosixPlatform::MonotonicMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
}

// Looks at every process of /proc that belongs to this machine. Without
// /proc nothing can be told, which counts as a match: the caller then waits
// as long as it would have without asking.
bool PosixPlatform::ProcessRunning(const std::string& image_name) {
  DIR* proc = opendir("/proc");
  if (!proc) return true;
  const std::string state_dir = Settings().state_dir;
  bool found = false;
  while (dirent* entry = readdir(proc)) {
    std::string name = entry->d_name;
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    if (ProcessIs(name, image_name) && OnThisMachine(name, state_dir)) {
      found = true;
      break;
    }
  }
  closedir(proc);
  return found;
}

namespace {

// The inode of the listening socket that takes connections to
// 127.0.0.1:port, from the kernel's socket tables: bound to 127.0.0.1
// first, else to every IPv4 address, else to every IPv6 address or to
// IPv4's loopback through IPv6. Empty when there is none.
std::string ListeningInode(uint16_t port) {
  char port_hex[8];
  snprintf(port_hex, sizeof port_hex, "%04X", port);
  const std::string wanted[] = {
      std::string("0100007F:") + port_hex, std::string("00000000:") + port_hex,
      std::string("00000000000000000000000000000000:") + port_hex,
      std::string("0000000000000000FFFF00000100007F:") + port_hex};
  std::string found[4];
  for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
    std::istringstream lines(ReadProcFile(table));
    std::string line;
    std::getline(lines, line);  // the column names
    while (std::getline(lines, line)) {
      std::istringstream fields(line);
      std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
      if (!(fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >>
            timeout >> inode)) {
        continue;
      }
      if (state != "0A") continue;  // TCP_LISTEN
      for (int i = 0; i < 4; ++i) {
        if (local == wanted[i] && found[i].empty()) found[i] = inode;
      }
    }
  }
  for (const std::string& inode : found) {
    if (!inode.empty() && inode != "0") return inode;
  }
  return std::string();
}

// The process that holds the socket of that inode open; 0 when none can
// be seen.
uint32_t SocketHolder(const std::string& inode) {
  const std::string link = "socket:[" + inode + "]";
  DIR* proc = opendir("/proc");
  if (!proc) return 0;
  uint32_t holder = 0;
  while (holder == 0) {
    dirent* entry = readdir(proc);
    if (!entry) break;
    std::string pid = entry->d_name;
    if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos) continue;
    std::string fd_dir = "/proc/" + pid + "/fd";
    DIR* fds = opendir(fd_dir.c_str());
    if (!fds) continue;
    while (dirent* fd = readdir(fds)) {
      char target[64];
      ssize_t n = readlink((fd_dir + "/" + fd->d_name).c_str(), target, sizeof target - 1);
      if (n <= 0) continue;
      target[n] = '\0';
      if (link == target) {
        holder = static_cast<uint32_t>(std::stoul(pid));
        break;
      }
    }
    closedir(fds);
  }
  closedir(proc);
  return holder;
}

}  // namespace

// The listening socket's inode from /proc/net/tcp(6), then the process
// holding it from /proc/<pid>/fd; its program is the file name of
// /proc/<pid>/exe (its comm when that cannot be read).
std::optional<PortListener> PosixPlatform::LocalPortListener(uint16_t port) {
  std::string inode = ListeningInode(port);
  if (inode.empty()) return std::nullopt;
  uint32_t pid = SocketHolder(inode);
  if (pid == 0) return std::nullopt;
  PortListener listener{pid, ""};
  std::string proc = "/proc/" + std::to_string(pid);
  char exe[4096];
  ssize_t n = readlink((proc + "/exe").c_str(), exe, sizeof exe - 1);
  if (n > 0) {
    exe[n] = '\0';
    std::string path = exe;
    listener.image = path.substr(path.rfind('/') + 1);
  } else {
    listener.image = ReadProcFile(proc + "/comm");
    while (!listener.image.empty() && listener.image.back() == '\n') listener.image.pop_back();
  }
  return listener;
}

// A non-blocking connect, waited for with poll() up to the time-out.
bool PosixPlatform::LocalPortAccepts(uint16_t port, uint32_t timeout_ms) {
  int s = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (s < 0) return false;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bool accepted = connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  if (!accepted && errno == EINPROGRESS) {
    pollfd item{s, POLLOUT, 0};
    int error = 0;
    socklen_t len = sizeof error;
    accepted = poll(&item, 1, static_cast<int>(timeout_ms)) == 1 &&
               getsockopt(s, SOL_SOCKET, SO_ERROR, &error, &len) == 0 && error == 0;
  }
  close(s);
  return accepted;
}

}  // namespace velmor
