// Services on POSIX hosts, kept by the stand-in of the Windows tools
// (cmd.exe with net and sc) in its state folder: services/<name>.service registers a service, and
// services/<name>.pid holds "<pid> <start time>" of its running process, the
// start time in clock ticks as field 22 of /proc/<pid>/stat gives it.
#include <cerrno>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/posix_platform.h"
#include "platform/posix_proc_file.h"
#include "platform/winpath.h"

namespace velmor {
namespace {

// Field 22 of /proc/<pid>/stat, or "" when the process is gone or a zombie.
std::string StartTime(const std::string& pid) {
  std::string text = ReadProcFile("/proc/" + pid + "/stat");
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

// A name the stand-in's command line carries as one plain word.
bool IsPlainServiceName(const std::string& name) {
  if (name.empty()) return false;
  for (char c : name) {
    bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
              c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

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

// The recorded process while it lives (as for kRunning above).
uint32_t PosixPlatform::ServiceProcessId(const std::string& name) {
  std::string dir = Settings().state_dir;
  if (dir.empty() || !IsPlainServiceName(name)) return 0;
  std::ifstream pid_file(dir + "/services/" + name + ".pid");
  std::string pid, started;
  if (!(pid_file >> pid >> started) || StartTime(pid) != started) return 0;
  if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos) return 0;
  return static_cast<uint32_t>(std::stoul(pid));
}

// The registration's first line is the service's command line. The
// stand-in runs every service as the host account; the account the service
// is registered for is services/<name>.account (which the stand-in removes
// with the registration), else LocalSystem, as a new registration has it.
bool PosixPlatform::ReadServiceConfig(const std::string& name, std::string* account,
                                       std::string* command_line) {
  std::string dir = Settings().state_dir;
  if (dir.empty()) return false;
  std::string base = dir + "/services/" + name;
  std::ifstream registration(base + ".service");
  if (!std::getline(registration, *command_line)) return false;
  if (!command_line->empty() && command_line->back() == '\r') command_line->pop_back();
  std::ifstream account_file(base + ".account");
  if (!std::getline(account_file, *account) || account->empty()) *account = "LocalSystem";
  return true;
}

// Writes services/<name>.account for a registered service.
bool PosixPlatform::SetServiceAccount(const std::string& name, const std::string& account,
                                      uint32_t* error) {
  uint32_t code = 0;
  std::string dir = Settings().state_dir;
  if (dir.empty() || !IsPlainServiceName(name)) {
    code = EINVAL;
  } else if (!FileThere(dir + "/services/" + name + ".service")) {
    code = ENOENT;
  } else {
    std::ofstream out(dir + "/services/" + name + ".account", std::ios::trunc);
    out << account << "\n";
    if (!out.flush()) code = EIO;
  }
  if (error) *error = code;
  return code == 0;
}

// The host has no service control manager: the stand-in that keeps the
// services runs the command ("net start NAME", "net stop NAME", "sc delete
// NAME"), given a plain name only (anything else is refused before a
// command line is made). True when the stand-in ends well or the service is
// in the state wanted afterwards.
bool PosixPlatform::ServiceCommand(const std::string& command, const std::string& name,
                                   bool (*reached)(ServiceState), uint32_t* error) {
  uint32_t code = EINVAL;
  if (IsPlainServiceName(name)) {
    std::unique_ptr<Process> process = StartProgram(
        SystemDir() + "\\cmd.exe", "cmd.exe /C \"" + command + " " + name + "\"", "", &code);
    if (process) {
      process->Wait(30000);
      code = process->ExitCode() == 0 || reached(QueryServiceState(name)) ? 0 : ECHILD;
    }
  }
  if (error) *error = code;
  return code == 0;
}

bool PosixPlatform::StartSystemService(const std::string& name, uint32_t* error) {
  return ServiceCommand("net start", name, [](ServiceState s) { return s == ServiceState::kRunning; },
                        error);
}

bool PosixPlatform::StopSystemService(const std::string& name, uint32_t* error) {
  return ServiceCommand("net stop", name, [](ServiceState s) { return s != ServiceState::kRunning; },
                        error);
}

bool PosixPlatform::DeleteSystemService(const std::string& name, uint32_t* error) {
  return ServiceCommand(
      "sc delete", name, [](ServiceState s) { return s == ServiceState::kNotInstalled; }, error);
}

}  // namespace velmor
