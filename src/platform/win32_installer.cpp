// The Win32 platform's calls about the installer's own process: its command
// line, the machine-wide installer lock, the LocalSystem test and the
// console it was started from.
#include "platform/shell_impl.h"
#include "platform/win32_platform.h"
#include "platform/win32_text.h"
#include "platform/win32_windows.h"

namespace velmor {

namespace {

// "Global\": one name for every session, so that an installer started by a
// fleet tool as LocalSystem (session 0) and one started by the signed-in
// user see each other.
constexpr wchar_t kInstallerMutexName[] = L"Global\\VelmorPaySetupRunning";

class Win32InstallerLock : public InstallerLock {
 public:
  explicit Win32InstallerLock(HANDLE mutex) : mutex_(mutex) {}
  ~Win32InstallerLock() override { CloseHandle(mutex_); }

 private:
  HANDLE mutex_;
};

}  // namespace

bool Win32Platform::LocalMachineKeyExists32(const std::string& path) {
  return velmor::LocalMachineKeyExists32(path);
}

std::string Win32Platform::CommandLine() { return Utf8(GetCommandLineW()); }

// A named mutex that exists already belongs to a running installer. One
// created by another account may refuse us access: that too means another
// installer holds it.
std::unique_ptr<InstallerLock> Win32Platform::TryLockInstaller() {
  HANDLE mutex = CreateMutexW(nullptr, FALSE, kInstallerMutexName);
  if (!mutex) return nullptr;
  if (GetLastError() == ERROR_ALREADY_EXISTS) {
    CloseHandle(mutex);
    return nullptr;
  }
  return std::make_unique<Win32InstallerLock>(mutex);
}

// The token's user is the well-known LocalSystem SID.
bool Win32Platform::IsLocalSystem() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
  alignas(TOKEN_USER) unsigned char buffer[256];
  DWORD size = 0;
  bool system = GetTokenInformation(token, TokenUser, buffer, sizeof buffer, &size) &&
                IsWellKnownSid(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid, WinLocalSystemSid);
  CloseHandle(token);
  return system;
}

// A GUI program has no console of its own: it writes to the standard output
// it was given (a redirection) or else to its parent's console.
void Win32Platform::PrintToConsole(const std::string& text) {
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  if (out == nullptr || out == INVALID_HANDLE_VALUE) {
    if (!AttachConsole(ATTACH_PARENT_PROCESS)) return;
    out = CreateFileW(L"CONOUT$", GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                      nullptr);
    if (out == INVALID_HANDLE_VALUE) return;
  }
  DWORD mode = 0;
  if (GetConsoleMode(out, &mode)) {
    std::wstring wide = Wide(text);
    DWORD written = 0;
    WriteConsoleW(out, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
    return;
  }
  DWORD written = 0;
  WriteFile(out, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

}  // namespace velmor
