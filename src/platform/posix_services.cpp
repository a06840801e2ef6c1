// Service states on POSIX hosts, from the state folder in which the
// stand-in of the Windows tools (cmd.exe with net and sc) keeps its
// services: services/<name>.service registers a service, and
// services/<name>.pid holds "<pid> <start time>" of its running process, the
// start time in clock ticks as field 22 of /proc/<pid>/stat gives it.
#include <fstream>
#include <sstream>
#include <string>

#include "platform/posix_platform.h"

namespace velmor {
namespace {

// Field 22 of /proc/<pid>/stat, or "" when the process is gone or a zombie.
std::string StartTime(const std::string& pid) {
  std::ifstream stat("/proc/" + pid + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  size_t paren = text.rfind(')');
  if (paren == std::string::npos) return std::string();
  std::istringstream fields(text.substr(paren + 1));
  std::string field, state;
  fields >> state;
  if (state == "Z" || state == "X") return std::string();
  // After the state (field 3), field 22 is the 19th.
  for (int i = 0; i < 19 && fields >> field; ++i) {
  }
  return fields ? field : std::string();
}

bool FileThere(const std::string& path) { return std::ifstream(path).good(); }

}  // namespace

// Not installed without a registration; running while the recorded process
// (the same pid with the same start time) lives; stopped otherwise. Without
// a state folder there is no manager to ask.
ServiceState PosixPlatform::QueryServiceState(const std::string& name) {
  std::string dir = Settings().state_dir;
  if (dir.empty()) return ServiceState::kUnknown;
  std::string base = dir + "/services/" + name;
  if (!FileThere(base + ".service")) return ServiceState::kNotInstalled;
  std::ifstream pid_file(base + ".pid");
  std::string pid, started;
  if (!(pid_file >> pid >> started)) return ServiceState::kStopped;
  return StartTime(pid) == started ? ServiceState::kRunning : ServiceState::kStopped;
}

// Line 1 of the service's registration: its Windows command line.
std::string PosixPlatform::ServiceCommandLine(const std::string& name) {
  std::string dir = Settings().state_dir;
  if (dir.empty()) return std::string();
  std::ifstream registration(dir + "/services/" + name + ".service");
  std::string line;
  if (!std::getline(registration, line)) return std::string();
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

}  // namespace velmor
