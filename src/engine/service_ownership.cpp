#include "engine/service_ownership.h"

#include "engine/product_names.h"
#include "platform/winpath.h"

namespace velmor {

namespace {

// Where the services' programs lie in an installation, relative to its
// folder.
struct OwnedService {
  const char* service;
  std::string program;
};

const OwnedService kOwnedServices[] = {
    {kSyncServiceName, std::string(kSyncFolderName) + "\\" + kSyncServerImage},
    {kDbServiceName, std::string("mariadb\\bin\\") + kDbServerImage},
};

// The backslash required before the tail keeps the match on whole names: with the tail
// mariadb\bin\x.exe, D:\oldmariadb\bin\x.exe does not match.
bool EndsWithComponents(const std::string& path, const std::string& tail) {
  if (path.size() <= tail.size() + 1) return false;
  size_t start = path.size() - tail.size();
  return path[start - 1] == '\\' && SameTextAscii(path.substr(start), tail);
}

}  // namespace

std::string RegisteredProgram(const std::string& command_line, bool* unquoted_blank) {
  if (unquoted_blank) *unquoted_blank = false;
  if (!command_line.empty() && command_line[0] == '"') {
    size_t close = command_line.find('"', 1);
    return command_line.substr(1, close == std::string::npos ? std::string::npos : close - 1);
  }
  std::string lower = command_line;
  for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  // Lowering keeps the length, so the offset also fits the original text. C:\My Shop\a.exe --run
  // gives C:\My Shop\a.exe and sets the flag; without .exe the first blank ends the program, so
  // the flag stays false.
  size_t exe = lower.find(".exe");
  std::string program = exe != std::string::npos ? command_line.substr(0, exe + 4)
                                                 : command_line.substr(0, command_line.find(' '));
  if (unquoted_blank) *unquoted_blank = program.find(' ') != std::string::npos;
  return program;
}

// No value covers three cases the caller cannot tell apart: the service is not installed, its
// configuration cannot be read, or its program lies below install_dir.
std::optional<std::string> ForeignServiceProgram(Platform& platform, const std::string& service,
                                                 const std::string& install_dir) {
  if (platform.QueryServiceState(service) == ServiceState::kNotInstalled) return std::nullopt;
  std::string account, command_line;
  if (!platform.ReadServiceConfig(service, &account, &command_line)) return std::nullopt;
  std::string program = RegisteredProgram(command_line);
  if (IsPathBelow(program, install_dir)) return std::nullopt;
  return program;
}

std::string InstallationOfProgram(const std::string& program) {
  for (const OwnedService& owned : kOwnedServices) {
    if (EndsWithComponents(program, owned.program)) {
      // The extra 1 drops the joining backslash: D:\Kasa\mariadb\bin\x.exe gives D:\Kasa when the
      // tail is mariadb\bin\x.exe.
      return program.substr(0, program.size() - owned.program.size() - 1);
    }
  }
  return FolderPart(program);
}

std::string OtherInstallationRefusal(Platform& platform, const std::string& install_dir) {
  for (const OwnedService& owned : kOwnedServices) {
    std::optional<std::string> program = ForeignServiceProgram(platform, owned.service, install_dir);
    if (!program) continue;
    return std::string(owned.service) + " servisi başka bir klasördeki VelmorPay kurulumuna ait: " +
           InstallationOfProgram(*program) + " (program: " + *program +
           "). Yeni kurulum yapılmadı; o kurulumu güncelleyin ya da kaldırın";
  }
  return std::string();
}

// Logs the account the service runs as and the command line the manager
// starts; an unquoted program path with a blank, or a program outside the
// installation folder, is a warning.
void LogServiceRegistration(Platform& platform, const std::function<void(const std::string&)>& log,
                            const std::string& install_dir, const std::string& service) {
  std::string account, command_line;
  if (!platform.ReadServiceConfig(service, &account, &command_line)) return;
  log("  Servis kaydı: " + service + " (hesap: " + account + ", komut: " + command_line + ")");
  bool unquoted_blank = false;
  std::string program = RegisteredProgram(command_line, &unquoted_blank);
  if (unquoted_blank) {
    log("  ! UYARI: " + service + " servisinin program yolu tırnaksız ve boşluk içeriyor: " +
        command_line + " (hesap: " + account + ")");
  }
  if (!IsPathBelow(program, install_dir)) {
    log("  ! UYARI: " + service + " servisinin programı kurulum klasörü dışında: " + program +
        " (hesap: " + account + ")");
  }
}

}  // namespace velmor
