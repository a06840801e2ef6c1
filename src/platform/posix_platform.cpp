// The POSIX platform's settings, its well-known places, drives and rights,
// error texts and pauses. Files and processes have files of their own.
#include "platform/posix_platform.h"

#include <errno.h>
#include <string.h>
#include <sys/random.h>
#include <sys/statvfs.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <utility>

#include "platform/shell_impl.h"
#include "platform/winpath.h"

namespace velmor {
namespace {

// An environment variable's value, "" when unset.
std::string EnvText(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::string(value) : std::string();
}

// An environment variable's value, nothing when unset or empty.
std::optional<std::string> EnvOptional(const char* name) {
  const char* value = std::getenv(name);
  if (!value || !*value) return std::nullopt;
  return std::string(value);
}

// The non-empty parts of a colon-separated list.
std::vector<std::string> SplitColons(const std::string& text) {
  std::vector<std::string> parts;
  size_t i = 0;
  while (i <= text.size()) {
    size_t end = text.find(':', i);
    if (end == std::string::npos) end = text.size();
    if (end > i) parts.push_back(text.substr(i, end - i));
    i = end + 1;
  }
  return parts;
}

// The ASCII letter in upper case; other bytes unchanged.
char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// The current folder of this process, or "" when it cannot be had.
std::string HostCurrentDir() {
  std::string buffer(4096, '\0');
  if (!getcwd(buffer.data(), buffer.size())) return std::string();
  return buffer.c_str();
}

}  // namespace

// Reads every VELMOR_* setting the platform knows.
PosixSettings SettingsFromEnvironment() {
  PosixSettings s;
  s.drives = ParseDriveMap(EnvText("VELMOR_DRIVES"));
  s.removable = EnvText("VELMOR_REMOVABLE");
  s.temp_dir = EnvText("VELMOR_TEMP");
  s.common_desktop = EnvOptional("VELMOR_COMMON_DESKTOP");
  s.user_desktop = EnvOptional("VELMOR_USER_DESKTOP");
  s.app_data = EnvOptional("VELMOR_APPDATA");
  s.search_path = SplitColons(EnvText("VELMOR_PATH"));
  s.child_output = EnvText("VELMOR_CHILD_OUTPUT");
  s.admin = EnvText("VELMOR_ADMIN") != "0";
  if (auto dir = EnvOptional("VELMOR_SYSTEM_DIR")) s.system_dir = *dir;
  s.state_dir = EnvText("VELMOR_STATE");
  return s;
}

// The process-wide platform, following the environment as it changes.
Platform& SystemPlatform() {
  static PosixPlatform platform;
  return platform;
}

PosixPlatform::PosixPlatform() = default;

PosixPlatform::PosixPlatform(PosixSettings settings) : fixed_(std::move(settings)) {}

// The fixed settings, or the environment's as they are now.
PosixSettings PosixPlatform::Settings() const {
  return fixed_ ? *fixed_ : SettingsFromEnvironment();
}

// Paths without a drive letter are taken from this process's folder.
std::optional<std::string> PosixPlatform::HostPath(const std::string& win_path) const {
  return WinToHost(Settings().drives, win_path, HostCurrentDir());
}

// "/" stands for a drive mapped to the host's root.
std::optional<std::string> PosixPlatform::DriveRoot(char letter) const {
  PosixSettings s = Settings();
  auto it = s.drives.find(UpperAscii(letter));
  if (it == s.drives.end()) return std::nullopt;
  return it->second.empty() ? std::string("/") : it->second;
}

// strerror_r's text (the GNU form, which always gives a text), trimmed.
std::string ErrnoText(int code) {
  char buffer[256];
  const char* text = strerror_r(code, buffer, sizeof buffer);
  return TrimSystemText(text ? text : "Error " + std::to_string(code));
}

// Error codes on POSIX are errno values: "No such file or directory".
std::string PosixPlatform::ErrorText(uint32_t code) { return ErrnoText(static_cast<int>(code)); }

ErrorKind PosixPlatform::KindOfError(uint32_t code) {
  int e = static_cast<int>(code);
  return e == ENOSPC || e == EDQUOT ? ErrorKind::kDiskFull : ErrorKind::kOther;
}

// Sleeps the whole time, going on after signals.
void PosixPlatform::Sleep(uint32_t ms) {
  timespec left{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

// /proc/self/exe as a Windows path.
std::string PosixPlatform::ExePath() {
  std::string buffer(4096, '\0');
  ssize_t len = readlink("/proc/self/exe", buffer.data(), buffer.size());
  if (len <= 0) return std::string();
  buffer.resize(static_cast<size_t>(len));
  return HostToWin(Settings().drives, buffer);
}

// VELMOR_TEMP when set, else the Windows path of $TMPDIR or /tmp; always
// with a trailing backslash.
std::string PosixPlatform::TempDir() {
  PosixSettings s = Settings();
  std::string dir = s.temp_dir;
  if (dir.empty()) {
    std::string host = EnvText("TMPDIR");
    if (host.empty()) host = "/tmp";
    while (host.size() > 1 && host.back() == '/') host.pop_back();
    dir = HostToWin(s.drives, host);
  }
  if (dir.back() != '\\') dir += '\\';
  return dir;
}

// The folder the settings name for it; nothing when they name none.
std::optional<std::string> PosixPlatform::GetShellFolder(ShellFolder which) {
  PosixSettings s = Settings();
  switch (which) {
    case ShellFolder::kCommonDesktop: return s.common_desktop;
    case ShellFolder::kUserDesktop: return s.user_desktop;
    case ShellFolder::kAppData: return s.app_data;
  }
  return std::nullopt;
}

// The local time now as yyyymmddhhnnss.
std::string PosixPlatform::LocalTimestamp() {
  time_t now = time(nullptr);
  tm local{};
  localtime_r(&now, &local);
  char text[32];
  strftime(text, sizeof text, "%Y%m%d%H%M%S", &local);
  return text;
}

// getrandom from the kernel's random source.
std::string PosixPlatform::RandomHex() {
  unsigned char bytes[8] = {};
  size_t got = 0;
  while (got < sizeof bytes) {
    ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
    if (n > 0) got += static_cast<size_t>(n);
    else if (errno != EINTR) abort();  // no random source: no name may be guessed
  }
  std::string text;
  char hex[3];
  for (unsigned char b : bytes) {
    snprintf(hex, sizeof hex, "%02x", b);
    text += hex;
  }
  return text;
}

// The Windows system folder the settings name, without a trailing
// backslash.
std::string PosixPlatform::SystemDir() {
  std::string dir = Settings().system_dir;
  while (dir.size() > 3 && dir.back() == '\\') dir.pop_back();
  return dir;
}

// COM, shell links and the registry are posix_shell.cpp's.
void PosixPlatform::ComInitialize() { ComInit(); }

void PosixPlatform::ComUninitialize() { ComUninit(); }

std::unique_ptr<ShellLink> PosixPlatform::CreateShellLink() { return NewShellLink(); }

std::unique_ptr<RegistryKey> PosixPlatform::CreateLocalMachineKey32(const std::string& path,
                                                                    uint32_t* error) {
  return OpenLocalMachineKey32(path, error);
}

// A mapped drive is fixed unless VELMOR_REMOVABLE names it; any other letter
// has no root.
DriveType PosixPlatform::GetDriveType(char letter) {
  if (!DriveRoot(letter)) return DriveType::kNoRoot;
  for (char c : Settings().removable) {
    if (UpperAscii(c) == UpperAscii(letter)) return DriveType::kRemovable;
  }
  return DriveType::kFixed;
}

// All free blocks of the volume, reserved ones included, as Windows counts
// a volume's total free bytes.
std::optional<uint64_t> PosixPlatform::GetDiskFreeBytes(char letter) {
  std::optional<std::string> root = DriveRoot(letter);
  struct statvfs info {};
  if (!root || statvfs(root->c_str(), &info) != 0) return std::nullopt;
  return static_cast<uint64_t>(info.f_bfree) * info.f_frsize;
}

// Administrator unless VELMOR_ADMIN=0.
bool PosixPlatform::IsUserAdmin() { return Settings().admin; }

}  // namespace velmor
