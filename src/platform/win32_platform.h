// The platform of the product: thin wrappers around the Win32 API, W
// functions only, UTF-8 converted to UTF-16 at each call.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace velmor {

class Win32Platform : public Platform {
 public:
  std::unique_ptr<Process> StartProcess(const std::string& command_line, const std::string& cur_dir,
                                        uint32_t* error) override;
  std::unique_ptr<Process> StartProgram(const std::string& program, const std::string& command_line,
                                        const std::string& cur_dir, uint32_t* error) override;
  std::unique_ptr<Process> StartProgramReadingOutput(const std::string& program,
                                                     const std::string& command_line,
                                                     const std::string& cur_dir,
                                                     std::unique_ptr<PipeReader>* output,
                                                     uint32_t* error) override;
  std::string ErrorText(uint32_t code) override;
  ErrorKind KindOfError(uint32_t code) override;
  void Sleep(uint32_t ms) override;
  uint64_t MonotonicMs() override;
  bool ProcessRunning(const std::string& image_name) override;
  bool LocalPortAccepts(uint16_t port, uint32_t timeout_ms) override;
  std::optional<PortListener> LocalPortListener(uint16_t port) override;

  bool ListDir(const std::string& dir, std::vector<DirEntry>* entries) override;
  bool CreateDirs(const std::string& dir) override;
  bool CopyFile(const std::string& from, const std::string& to, uint32_t* error) override;
  bool DeleteFile(const std::string& path) override;
  bool ClearReadOnly(const std::string& path) override;
  bool RemoveDir(const std::string& path) override;
  bool Rename(const std::string& from, const std::string& to, uint32_t* error) override;
  bool AppendDurably(const std::string& path, const std::string& text, uint32_t* error) override;
  bool FlushVolume(const std::string& path) override;
  bool FlushFile(const std::string& path) override;
  bool FileExists(const std::string& path) override;
  bool DirExists(const std::string& path) override;
  bool IsLink(const std::string& path) override;
  std::unique_ptr<FolderHold> HoldFolder(const std::string& dir) override;
  bool CreateDirWithSecurity(const std::string& dir, const std::string& sddl,
                             uint32_t* error) override;
  bool SetSecurity(const std::string& path, const std::string& sddl, uint32_t* error) override;
  bool HasTrustedOwner(const std::string& path) override;
  OthersAccess AccessOfOthers(const std::string& path) override;
  std::unique_ptr<File> OpenRead(const std::string& path) override;
  std::unique_ptr<File> CreateWrite(const std::string& path) override;
  std::unique_ptr<File> OpenAppend(const std::string& path, bool new_only) override;
  std::unique_ptr<File> OpenOwnExecutable() override;
  SignatureState VerifyOwnSignature(uint32_t* code, std::string* signer_certificate) override;
  SignatureState VerifyFileSignature(const std::string& path, uint32_t* code,
                                     std::string* signer_certificate) override;
  std::optional<LoadedImage> OwnLoadedImage() override;

  std::string ExePath() override;
  std::string TempDir() override;
  std::optional<std::string> GetShellFolder(ShellFolder which) override;
  std::string LocalTimestamp() override;
  std::string RandomHex() override;
  std::string SystemDir() override;

  void ComInitialize() override;
  void ComUninitialize() override;
  std::unique_ptr<ShellLink> CreateShellLink() override;
  std::unique_ptr<RegistryKey> CreateLocalMachineKey32(const std::string& path,
                                                       uint32_t* error) override;
  DriveType GetDriveType(char letter) override;
  std::optional<uint64_t> GetDiskFreeBytes(char letter) override;
  bool IsUserAdmin() override;
  bool ShellOpen(const std::string& path, const std::string& work_dir) override;

  std::string CommandLine() override;
  std::unique_ptr<InstallerLock> TryLockInstaller() override;
  bool IsLocalSystem() override;
  bool LocalMachineKeyExists32(const std::string& path) override;
  std::optional<std::string> ReadLocalMachineString32(const std::string& path,
                                                      const std::string& name) override;
  bool DeleteLocalMachineKey32(const std::string& path, uint32_t* error) override;
  std::optional<std::string> ReadShellLinkTarget(const std::string& link_path) override;
  bool StopSystemService(const std::string& name, uint32_t* error) override;
  bool DeleteSystemService(const std::string& name, uint32_t* error) override;
  bool DeleteAtReboot(const std::string& path) override;
  void PrintToConsole(const std::string& text) override;
  bool ShellOpenAsDesktopUser(const std::string& path, const std::string& work_dir) override;
  ServiceState QueryServiceState(const std::string& name) override;
  uint32_t ServiceProcessId(const std::string& name) override;
  std::vector<std::string> ProgramsUsingFile(const std::string& path) override;
  bool StartSystemService(const std::string& name, uint32_t* error) override;
  bool SetServiceAccount(const std::string& name, const std::string& account,
                         uint32_t* error) override;
  bool ReadServiceConfig(const std::string& name, std::string* account,
                          std::string* command_line) override;
};

// Limits the search for libraries loaded from now on to the system folder.
// Called first thing at start, before anything else can load a library.
void RestrictLibrarySearch();

// A function of a system library that is not one of Windows' known
// libraries (RstrtMgr.dll, WINTRUST.dll, UxTheme.dll, IPHLPAPI.DLL): the
// library is loaded from the system folder only, never from the installer's folder,
// on first use and kept loaded. Null when the library or the function is
// missing. Such libraries are never imported by the executable: an import
// is resolved before any code of the installer runs, from the installer's
// folder first (the build checks the import table).
void* SystemLibraryFunction(const wchar_t* library, const char* function);

template <class Function>
Function SystemFunction(const wchar_t* library, const char* function) {
  return reinterpret_cast<Function>(SystemLibraryFunction(library, function));
}

// FormatMessageW's text for a system error code, trimmed; a fallback with
// the number when the system has no text for it.
std::string SystemErrorText(uint32_t code);

}  // namespace velmor
