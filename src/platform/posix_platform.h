// The platform on POSIX systems (native builds, tools and integration tests).
// Windows paths reach the host through a drive map; processes are started
// from Windows command lines; shell folders, drives and rights come from
// settings that stand in for what Windows would answer.
#pragma once

#include <cstdint>
#include <memory>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/posix_paths.h"

namespace velmor {

// What the POSIX platform is told about the Windows system it stands in for.
struct PosixSettings {
  DriveMap drives;                  // VELMOR_DRIVES
  std::string removable;            // VELMOR_REMOVABLE: letters of removable drives
  std::string temp_dir;             // VELMOR_TEMP: a Windows path, or empty
  std::optional<std::string> common_desktop;  // VELMOR_COMMON_DESKTOP
  std::optional<std::string> user_desktop;    // VELMOR_USER_DESKTOP
  std::optional<std::string> app_data;        // VELMOR_APPDATA
  std::vector<std::string> search_path;       // VELMOR_PATH: host folders
  std::string child_output;  // VELMOR_CHILD_OUTPUT: host file for children's output
  bool admin = true;         // VELMOR_ADMIN=0 makes the user no administrator
  // VELMOR_SYSTEM_DIR: the Windows system folder; its programs not found
  // through the drive map are taken from VELMOR_PATH.
  std::string system_dir = "C:\\Windows\\System32";
  // VELMOR_STATE: the host folder where the stand-ins of the Windows tools
  // keep the services (services/<name>.service and <name>.pid).
  std::string state_dir;
};

// The settings as the environment gives them now.
PosixSettings SettingsFromEnvironment();

// strerror's text for an errno value, trimmed like every system text.
std::string ErrnoText(int code);

class PosixPlatform : public Platform {
 public:
  // Reads its settings from the environment at every use, so that a test
  // may change them between operations.
  PosixPlatform();
  // Uses these settings and ignores the environment.
  explicit PosixPlatform(PosixSettings settings);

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
  bool ShellOpenAsDesktopUser(const std::string& path, const std::string& work_dir) override;
  ServiceState QueryServiceState(const std::string& name) override;
  uint32_t ServiceProcessId(const std::string& name) override;
  std::vector<std::string> ProgramsUsingFile(const std::string& path) override;
  bool StartSystemService(const std::string& name, uint32_t* error) override;
  bool SetServiceAccount(const std::string& name, const std::string& account,
                         uint32_t* error) override;
  bool ReadServiceConfig(const std::string& name, std::string* account,
                          std::string* command_line) override;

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
  // Nothing is deleted at a host's next start.
  bool DeleteAtReboot(const std::string&) override { return false; }
  void PrintToConsole(const std::string& text) override;

  // The host path of a Windows path, or nothing when it lies on no mapped
  // drive.
  std::optional<std::string> HostPath(const std::string& win_path) const;

  // Called by SetSecurity's walk with the host path of each entry below the
  // top before it is opened (opened false), and of each folder once it is
  // open and its mode set, before it is listed (opened true): the moments a
  // user could swap it, or a folder above it, for a link. Tests swap
  // entries there; empty otherwise.
  std::function<void(const std::string& host_path, bool opened)> on_tree_walk;

 private:
  PosixSettings Settings() const;
  bool ServiceCommand(const std::string& command, const std::string& name,
                      bool (*reached)(ServiceState), uint32_t* error);
  // The host root of a drive letter, or nothing when it is not mapped.
  std::optional<std::string> DriveRoot(char letter) const;

  std::optional<PosixSettings> fixed_;
};

}  // namespace velmor
