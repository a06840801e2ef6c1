// VelmorServer.exe on POSIX hosts: the service is the file
// $VELMOR_STATE/services/VelmorService.service (first line: its Windows
// command line, second line: its start type), as the cmd.exe stand-in keeps
// services; "net start" runs that command line. The journal is
// $VELMOR_STATE/journal.log.
#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "platform/posix_paths.h"
#include "platform/winpath.h"
#include "velmor_server.h"

namespace velmor {
namespace {

volatile sig_atomic_t stop_requested = 0;

void OnStopSignal(int) { stop_requested = 1; }

std::string EnvText(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// The state folder of the stand-ins; empty when it is not set.
std::string StateDir() { return EnvText("VELMOR_STATE"); }

// A socket listening on 127.0.0.1 at the port, or -1.
int ListenOn(int port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  int one = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, 16) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

// VELMOR_CMDLINE, which the installer's platform gives every child; else
// the arguments as they came.
std::string OwnCommandLine(int argc, char** argv) {
  std::string line = EnvText("VELMOR_CMDLINE");
  if (!line.empty()) return line;
  for (int i = 0; i < argc; ++i) line += (i ? " " : "") + QuoteArgument(argv[i]);
  return line;
}

std::string CurrentFolder() {
  char buffer[4096];
  return getcwd(buffer, sizeof buffer) ? buffer : "";
}

// The program named by the command line, else this executable mapped back
// through the drive map.
std::string OwnWindowsPath() {
  std::string line = EnvText("VELMOR_CMDLINE");
  if (!line.empty()) return SplitCommandLine(line).at(0);
  char buffer[4096];
  ssize_t len = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (len <= 0) return "VelmorServer.exe";
  return HostToWin(ParseDriveMap(EnvText("VELMOR_DRIVES")), std::string(buffer, len));
}

void AppendJournal(const std::string& line) {
  if (StateDir().empty()) return;
  std::ofstream(StateDir() + "/journal.log", std::ios::app) << line << "\n";
}

int InstallService(const std::string& program_path) {
  if (StateDir().empty()) {
    std::fprintf(stderr, "VELMOR_STATE is not set\n");
    return 1;
  }
  std::string folder = StateDir() + "/services";
  mkdir(folder.c_str(), 0755);
  std::ofstream out(folder + "/" + kServiceName + ".service", std::ios::trunc);
  out << "\"" << program_path << "\" /service\nauto\n";
  out.flush();
  return out ? 0 : 1;
}

// Accepts and closes connections until SIGTERM or SIGINT.
int RunService() {
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
  int fd = ListenOn(kSyncPort);
  if (fd < 0) {
    std::fprintf(stderr, "cannot listen on 127.0.0.1:%d: %s\n", kSyncPort, std::strerror(errno));
    return 1;
  }
  while (!stop_requested) {
    pollfd waiting{fd, POLLIN, 0};
    if (poll(&waiting, 1, 200) > 0) {
      int client = accept(fd, nullptr, nullptr);
      if (client >= 0) close(client);
    }
  }
  close(fd);
  return 0;
}

}  // namespace velmor
