// The Win32 platform's error texts, pauses, well-known places, drives,
// rights and the shell's "open". Files and processes have files of their
// own; COM, shell links and the registry live in win32_shell.cpp.
#include "platform/win32_platform.h"

#include <cstdio>
#include <cstring>

#include "platform/shell_impl.h"
#include "platform/win32_text.h"
#include "platform/win32_windows.h"

#include <ntsecapi.h>
#include "platform/winpath.h"

namespace velmor {

// The process-wide platform.
Platform& SystemPlatform() {
  static Win32Platform platform;
  return platform;
}

// FormatMessageW in the system's own language (language 0).
std::string SystemErrorText(uint32_t code) {
  wchar_t* buffer = nullptr;
  DWORD len = FormatMessageW(
      FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_ALLOCATE_BUFFER,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::string text = len > 0 ? TrimSystemText(Utf8(std::wstring(buffer, len))) : std::string();
  if (buffer) LocalFree(buffer);
  return text.empty() ? "Error " + std::to_string(code) : text;
}

std::string Win32Platform::ErrorText(uint32_t code) { return SystemErrorText(code); }

ErrorKind Win32Platform::KindOfError(uint32_t code) {
  // A quota that is used up is a full disk for the account that writes
  // (ERROR_DISK_QUOTA_EXCEEDED, which mingw's headers do not name).
  constexpr uint32_t kDiskQuotaExceeded = 1295;
  return code == ERROR_DISK_FULL || code == ERROR_HANDLE_DISK_FULL ||
                 code == kDiskQuotaExceeded
             ? ErrorKind::kDiskFull
             : ErrorKind::kOther;
}

void Win32Platform::Sleep(uint32_t ms) { ::Sleep(ms); }

// GetModuleFileNameW truncates silently: a full buffer means try a larger one.
std::string Win32Platform::ExePath() {
  std::wstring buffer(MAX_PATH, L'\0');
  while (true) {
    DWORD len = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (len == 0) return std::string();
    if (len < buffer.size()) return Utf8(buffer.substr(0, len));
    buffer.resize(buffer.size() * 2);
  }
}

// GetTempPathW, asked again with a larger buffer when the path is long.
namespace {

using TempPathFunction = DWORD(WINAPI*)(DWORD, LPWSTR);

// GetTempPath2W where Windows has it (it gives LocalSystem a folder of its
// own that users cannot write, not C:\Windows\Temp), else GetTempPathW.
TempPathFunction TempPathOfThisWindows() {
  HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  FARPROC found = kernel ? GetProcAddress(kernel, "GetTempPath2W") : nullptr;
  if (!found) return &GetTempPathW;
  TempPathFunction function;
  static_assert(sizeof function == sizeof found);
  std::memcpy(&function, &found, sizeof function);
  return function;
}

}  // namespace

std::string Win32Platform::TempDir() {
  TempPathFunction temp_path = TempPathOfThisWindows();
  std::wstring buffer(MAX_PATH + 1, L'\0');
  DWORD len = temp_path(static_cast<DWORD>(buffer.size()), buffer.data());
  if (len > buffer.size()) {
    buffer.resize(len);
    len = temp_path(static_cast<DWORD>(buffer.size()), buffer.data());
  }
  std::string dir = Utf8(buffer.substr(0, len));
  if (dir.empty() || dir.back() != '\\') dir += '\\';
  return dir;
}

// RtlGenRandom (SystemFunction036 of advapi32), the system's random source.
std::string Win32Platform::RandomHex() {
  unsigned char bytes[8] = {};
  RtlGenRandom(bytes, sizeof bytes);
  std::string text;
  char hex[3];
  for (unsigned char b : bytes) {
    std::snprintf(hex, sizeof hex, "%02x", b);
    text += hex;
  }
  return text;
}

// SHGetSpecialFolderPathW without creating the folder.
std::optional<std::string> Win32Platform::GetShellFolder(ShellFolder which) {
  int csidl = CSIDL_APPDATA;
  if (which == ShellFolder::kCommonDesktop) csidl = CSIDL_COMMON_DESKTOPDIRECTORY;
  if (which == ShellFolder::kUserDesktop) csidl = CSIDL_DESKTOPDIRECTORY;
  wchar_t buffer[MAX_PATH + 1] = {};
  if (!SHGetSpecialFolderPathW(nullptr, buffer, csidl, FALSE)) return std::nullopt;
  return Utf8(buffer);
}

// GetLocalTime as yyyymmddhhnnss.
std::string Win32Platform::LocalTimestamp() {
  SYSTEMTIME t{};
  GetLocalTime(&t);
  char text[32];
  std::snprintf(text, sizeof text, "%04u%02u%02u%02u%02u%02u", t.wYear, t.wMonth, t.wDay, t.wHour,
                t.wMinute, t.wSecond);
  return text;
}

// GetSystemDirectoryW: System32 (which file system redirection shows a
// 32-bit program on 64-bit Windows as SysWOW64, with its own cmd.exe).
std::string Win32Platform::SystemDir() {
  wchar_t buffer[MAX_PATH + 1] = {};
  UINT len = GetSystemDirectoryW(buffer, MAX_PATH + 1);
  if (len == 0 || len > MAX_PATH) return "C:\\Windows\\System32";
  std::string dir = Utf8(std::wstring(buffer, len));
  while (dir.size() > 3 && dir.back() == '\\') dir.pop_back();
  return dir;
}

// COM, shell links and the registry are win32_shell.cpp's.
void Win32Platform::ComInitialize() { ComInit(); }

void Win32Platform::ComUninitialize() { ComUninit(); }

std::unique_ptr<ShellLink> Win32Platform::CreateShellLink() { return NewShellLink(); }

std::unique_ptr<RegistryKey> Win32Platform::CreateLocalMachineKey32(const std::string& path,
                                                                    uint32_t* error) {
  return OpenLocalMachineKey32(path, error);
}

// GetDriveTypeW of the drive's root ("X:\").
DriveType Win32Platform::GetDriveType(char letter) {
  wchar_t root[] = {static_cast<wchar_t>(letter), L':', L'\\', L'\0'};
  switch (GetDriveTypeW(root)) {
    case DRIVE_NO_ROOT_DIR: return DriveType::kNoRoot;
    case DRIVE_REMOVABLE: return DriveType::kRemovable;
    case DRIVE_FIXED: return DriveType::kFixed;
    case DRIVE_REMOTE: return DriveType::kRemote;
    case DRIVE_CDROM: return DriveType::kCdRom;
    case DRIVE_RAMDISK: return DriveType::kRamDisk;
    default: return DriveType::kUnknown;
  }
}

// The volume's total free bytes (the third answer), not the caller's quota.
std::optional<uint64_t> Win32Platform::GetDiskFreeBytes(char letter) {
  wchar_t root[] = {static_cast<wchar_t>(letter), L':', L'\\', L'\0'};
  ULARGE_INTEGER available{}, total{}, total_free{};
  if (!GetDiskFreeSpaceExW(root, &available, &total, &total_free)) return std::nullopt;
  return total_free.QuadPart;
}

bool Win32Platform::IsUserAdmin() { return IsUserAnAdmin() != FALSE; }

// ShellExecuteW with the verb "open"; results above 32 mean success.
bool Win32Platform::ShellOpen(const std::string& path, const std::string& work_dir) {
  std::wstring file = Wide(path), dir = Wide(work_dir);
  HINSTANCE result = ShellExecuteW(nullptr, L"open", file.c_str(), nullptr,
                                   work_dir.empty() ? nullptr : dir.c_str(), SW_SHOWNORMAL);
  return reinterpret_cast<INT_PTR>(result) > 32;
}

}  // namespace velmor
