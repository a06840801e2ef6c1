// The Win32 platform's calls about the installer's own process: its command
// line, the machine-wide installer lock, the LocalSystem test and the
// console it was started from.
#include "platform/shell_impl.h"
#include "platform/win32_platform.h"
#include "platform/win32_text.h"
#include "platform/win32_windows.h"

#include <namespaceapi.h>
#include <sddl.h>

namespace velmor {

namespace {

// The lock lives in a private namespace bound to the Administrators group:
// only an elevated process can create the namespace, and its access list
// lets only administrators and LocalSystem create the mutex in it, so a
// standard user cannot take the name first. Private namespaces are not
// tied to a session: a fleet tool's run as LocalSystem (session 0) and the
// signed-in user's run see the same lock.
constexpr wchar_t kNamespaceName[] = L"VelmorPaySetup";
constexpr wchar_t kNamespacedMutexName[] = L"VelmorPaySetup\\Running";
constexpr wchar_t kNamespaceSddl[] = L"D:P(A;;GA;;;BA)(A;;GA;;;SY)";
// Where Windows gives no private namespace (Wine): "Global\", one name for
// every session.
constexpr wchar_t kInstallerMutexName[] = L"Global\\VelmorPaySetupRunning";

class Win32InstallerLock : public InstallerLock {
 public:
  Win32InstallerLock(HANDLE mutex, HANDLE name_space) : mutex_(mutex), namespace_(name_space) {}
  ~Win32InstallerLock() override {
    CloseHandle(mutex_);
    if (namespace_) ClosePrivateNamespace(namespace_, 0);
  }

 private:
  HANDLE mutex_;
  HANDLE namespace_;
};

// Creates the private namespace, or opens it when another installer made
// it; null when the system has none or refuses it.
HANDLE OpenInstallerNamespace() {
  HANDLE boundary = CreateBoundaryDescriptorW(kNamespaceName, 0);
  if (!boundary) return nullptr;
  HANDLE name_space = nullptr;
  BYTE sid[SECURITY_MAX_SID_SIZE];
  DWORD sid_size = sizeof sid;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, sid, &sid_size) &&
      AddSIDToBoundaryDescriptor(&boundary, sid) &&
      ConvertStringSecurityDescriptorToSecurityDescriptorW(kNamespaceSddl, SDDL_REVISION_1,
                                                           &descriptor, nullptr)) {
    SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
    name_space = CreatePrivateNamespaceW(&attributes, boundary, kNamespaceName);
    if (!name_space && GetLastError() == ERROR_ALREADY_EXISTS) {
      name_space = OpenPrivateNamespaceW(boundary, kNamespaceName);
    }
    LocalFree(descriptor);
  }
  DeleteBoundaryDescriptor(boundary);
  return name_space;
}

}  // namespace

bool Win32Platform::LocalMachineKeyExists32(const std::string& path) {
  return velmor::LocalMachineKeyExists32(path);
}

std::optional<std::string> Win32Platform::ReadLocalMachineString32(const std::string& path,
                                                                   const std::string& name) {
  return velmor::ReadLocalMachineString32(path, name);
}

bool Win32Platform::DeleteLocalMachineKey32(const std::string& path, uint32_t* error) {
  return velmor::DeleteLocalMachineKey32(path, error);
}

std::optional<std::string> Win32Platform::ReadShellLinkTarget(const std::string& link_path) {
  return velmor::ReadShellLinkTarget(link_path);
}

// MoveFileExW with no new name and MOVEFILE_DELAY_UNTIL_REBOOT: the session
// manager deletes the file (or empty folder) at the next start.
bool Win32Platform::DeleteAtReboot(const std::string& path) {
  return MoveFileExW(Wide(path).c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT) != 0;
}

std::string Win32Platform::CommandLine() { return Utf8(GetCommandLineW()); }

// A named mutex that exists already belongs to a running installer. One
// created by another account may refuse us access: that too means another
// installer holds it.
std::unique_ptr<InstallerLock> Win32Platform::TryLockInstaller() {
  HANDLE name_space = OpenInstallerNamespace();
  HANDLE mutex = CreateMutexW(nullptr, FALSE, name_space ? kNamespacedMutexName : kInstallerMutexName);
  bool held_elsewhere = !mutex || GetLastError() == ERROR_ALREADY_EXISTS;
  if (held_elsewhere) {
    if (mutex) CloseHandle(mutex);
    if (name_space) ClosePrivateNamespace(name_space, 0);
    return nullptr;
  }
  return std::make_unique<Win32InstallerLock>(mutex, name_space);
}

// The token's user is the well-known LocalSystem SID.
bool Win32Platform::IsLocalSystem() {
  return TokenUserIs([](PSID user) { return IsWellKnownSid(user, WinLocalSystemSid) != FALSE; });
}

bool TokenUserIs(const std::function<bool(PSID)>& test) {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
  alignas(TOKEN_USER) unsigned char buffer[256];
  DWORD size = 0;
  bool result = GetTokenInformation(token, TokenUser, buffer, sizeof buffer, &size) &&
                test(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid);
  CloseHandle(token);
  return result;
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
