// A platform for unit tests: an in-memory Windows file system (names compared
// without regard to ASCII case), scripted processes, and a journal of every
// process start and pause in the order they happened. Nothing real is run and
// no pause takes time.
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace velmor {

// What a scripted process does.
struct FakeOutcome {
  bool starts = true;
  uint32_t start_error = 2;  // ERROR_FILE_NOT_FOUND
  uint32_t exit_code = 0;
};

struct FakeShortcut {
  std::string path, work_dir, description, icon;
  int icon_index = 0;
};

struct FakeRegValue {
  std::string name;
  std::string type;  // "REG_SZ" or "REG_DWORD"
  std::string data;  // the string, or the number in decimal
};

// What RandomHex gives once random_hex is used up.
constexpr char kFakeRandomHex[] = "5eed5eed5eed5eed";

class FakePlatform : public Platform {
 public:
  FakePlatform();

  // --- Scenario set-up ---
  void AddDir(const std::string& path);
  // Adds a file with its parents.
  void AddFile(const std::string& path, const std::string& content = "");
  std::string ReadFile(const std::string& path);  // empty when missing
  bool Exists(const std::string& path);
  // Every path below a folder (itself excluded), as stored, sorted.
  std::vector<std::string> Tree(const std::string& dir);

  // Called for each process start; decides its outcome and may change the
  // file system (under the fake's lock: use the *Locked helpers only).
  std::function<FakeOutcome(const std::string& cmd_line, const std::string& cur_dir)> on_run;
  // Called for each copy; returns 0 to let it happen or an error code.
  std::function<uint32_t(const std::string& from, const std::string& to)> on_copy;
  // Called after each successful copy.
  std::function<void(const std::string& from, const std::string& to)> on_copied;
  // Called after each recorded pause (from the pausing thread).
  std::function<void(uint32_t ms)> on_sleep;
  // Called before each change of the file system (copy, delete, remove,
  // rename, append, folder creation) with the operation's name and path. It
  // may throw to stand for the process being killed at that point: the
  // change then does not happen.
  std::function<void(const std::string& op, const std::string& path)> before_change;
  // Called for each write to a file opened for writing; returns 0 to let it
  // happen or an error code, which the write throws (a full disk, say).
  std::function<uint32_t(const std::string& path)> on_write;
  // Called for each durable append; returns 0 to let it happen or an error
  // code (a full disk, say). A failed append still creates a missing file,
  // empty, as a write the disk had no room for leaves it.
  std::function<uint32_t(const std::string& path, const std::string& text)> on_append;
  // Called for each rename; returns 0 to let it happen or an error code
  // (a file held open by another program).
  std::function<uint32_t(const std::string& from, const std::string& to)> on_rename;
  // Called before a file is deleted; false refuses the deletion, as
  // Windows does for a file another process holds open.
  std::function<bool(const std::string& path)> on_delete;
  // Called before a file is opened for reading; returns 0 to let it open or
  // an error code (a file another program holds without sharing).
  std::function<uint32_t(const std::string& path)> on_open;

  // The answers of the service control manager: each query of a service
  // takes the next state of its list, the last one repeating. A service
  // without a list is in its state of service_model (one not in it runs),
  // which the commands that succeed (exit code 0) change as Windows would:
  // "net start" runs it, "net stop" stops it, a registration (mariadbd.exe
  // "--install NAME", VelmorServer.exe "/install" for VelmorService) leaves
  // it stopped, "sc delete" removes it.
  std::map<std::string, std::vector<ServiceState>> service_states;
  std::map<std::string, ServiceState> service_model;
  // Whether a program runs, by image name as the engine asks for it: each
  // query takes the next answer of its list, the last one repeating. A
  // program without a list does not run.
  std::map<std::string, std::vector<bool>> processes_running;
  std::map<std::string, int> process_queries;
  // Whether 127.0.0.1:port takes a connection, each attempt the next answer
  // of the port's list, the last one repeating; a port without a list
  // accepts.
  std::map<uint16_t, std::vector<bool>> ports_accepting;
  std::map<uint16_t, int> port_queries;
  // The process of each running service (one without an entry has the id
  // 1000 + the sum of its name's characters), and who listens on a port: a
  // port without an entry is held by the process of its service in
  // port_services while that runs (service_model), else by nobody; an
  // entry without a value stands for a system that cannot tell.
  std::map<std::string, uint32_t> service_pids;
  std::map<uint16_t, std::optional<PortListener>> port_listeners;
  std::map<uint16_t, std::string> port_services = {{3307, "ZuvevuVI"}, {3001, "VelmorService"}};
  // The monotonic clock: it moves only by the pauses (Sleep).
  uint64_t clock_ms = 0;
  // What each program started by StartProgramReadingOutput writes to its
  // standard output, by the program's full path as given; the reader gets
  // at most output_chunk bytes a read, as a pipe gives what it holds.
  std::map<std::string, std::string> program_outputs;
  size_t output_chunk = 65536;
  // The programs the restart manager names for a file held open, by path.
  std::map<std::string, std::vector<std::string>> programs_using;
  // The registered command line of each service; none for a service
  // without an entry.
  // How often each service was queried.
  std::map<std::string, int> service_queries;
  // The access list asked for each file or folder (SDDL), by path as given;
  // the owner of each as a SID text (Administrators, S-1-5-32-544, unless
  // set; only it, LocalSystem, S-1-5-18, and TrustedInstaller are
  // trusted); and the error SetSecurity fails with (a FAT volume, say).
  // AccessOfOthers reads the list of security (none set: administrators
  // only).
  std::map<std::string, std::string> security;
  std::map<std::string, std::string> owners;
  // The account this process runs as (an administrator's own account, not
  // LocalSystem): trusted as owner, and reported apart by AccessOfOthers.
  std::string this_account_sid = "S-1-5-21-1111-2222-3333-500";
  SignatureState signature_state = SignatureState::kUnsigned;
  uint32_t signature_code = 0;
  // The DER certificate a kValid signature of the running executable names.
  std::string signer_certificate;
  // The signatures of other files, by path: state, answer, signer (kUnsigned
  // for a file not named here).
  struct FileSignature {
    SignatureState state = SignatureState::kUnsigned;
    uint32_t code = 0;
    std::string signer;
  };
  std::map<std::string, FileSignature> file_signatures;
  // The running executable as loaded into memory (empty: no image to
  // compare, as on POSIX).
  std::string loaded_image;
  uint32_t set_security_error = 0;
  // Each service's account and command line as the manager would give them.
  std::map<std::string, std::pair<std::string, std::string>> service_configs;
  // The error a start of the service fails with (none: it starts), and the
  // same for a stop and a deletion.
  std::map<std::string, uint32_t> service_start_errors;
  std::map<std::string, uint32_t> service_stop_errors;
  std::map<std::string, uint32_t> service_delete_errors;
  // The error a change of the service's account fails with (none: it is
  // changed).
  std::map<std::string, uint32_t> service_account_errors;
  // Whether a desktop shell answers ShellOpenAsDesktopUser.
  bool desktop_shell = false;
  std::string system_dir = "C:\\Windows\\system32";

  std::string exe_path = "C:\\Users\\kasa\\Downloads\\VelmorPaySetup.exe";
  std::string temp_dir = "C:\\Users\\kasa\\AppData\\Local\\Temp\\";
  std::string timestamp = "20261214103000";
  std::vector<std::string> random_hex;
  std::map<ShellFolder, std::string> shell_folders;
  bool admin = true;
  // The installer's own process: its command line, whether another
  // installer holds the lock, whether it runs as LocalSystem, and what it
  // printed to its console.
  std::string command_line = "\"C:\\Users\\kasa\\Downloads\\VelmorPaySetup.exe\"";
  bool other_installer_running = false;
  bool local_system = false;
  std::string console;
  struct Drive {
    DriveType type;
    std::optional<uint64_t> free;
  };
  std::map<char, Drive> drives;
  // When set, FlushVolume fails; on_flush returns false for a file whose
  // FlushFile fails.
  bool volume_flush_fails = false;
  std::function<bool(const std::string& path)> on_flush;
  // When set, CreateShellLink throws with this error code.
  uint32_t shell_link_error = 0;
  // When set, CreateLocalMachineKey32 fails with this code; registry_write_error
  // makes every value write throw.
  uint32_t registry_open_error = 0;
  uint32_t registry_write_error = 0;
  uint32_t registry_delete_error = 0;

  // --- What happened ---
  // "run <cmd line> | <cur dir>", "wait <ms>", "end", "sleep <ms>",
  // "flush volume <path>", "flush <path>", "com init",
  // "com uninit", "shell open <path> | <dir>", "desktop shell open <path> |
  // <dir>", "start service <name>", in order.
  std::vector<std::string> Journal();
  std::vector<std::string> Commands();  // the command lines of "run" entries
  // "<cmd line> @<timeout>" for each started process ("<cmd line>" alone
  // when it failed to start).
  std::vector<std::string> CommandsWithTimeouts();
  std::vector<uint32_t> Sleeps();
  // The program of each process start: the application name StartProgram
  // was given, or "" for StartProcess.
  std::vector<std::string> Programs();
  std::map<std::string, FakeShortcut> shortcuts;  // by link path
  std::map<std::string, std::vector<FakeRegValue>> registry;  // by key path

  // --- Platform ---
  std::unique_ptr<Process> StartProcess(const std::string& command_line, const std::string& cur_dir,
                                        uint32_t* error) override;
  std::unique_ptr<Process> StartProgram(const std::string& program, const std::string& command_line,
                                        const std::string& cur_dir, uint32_t* error) override;
  // Records as StartProgram does; a started program's output is what
  // program_outputs holds for it (nothing when it holds none).
  std::unique_ptr<Process> StartProgramReadingOutput(const std::string& program,
                                                     const std::string& command_line,
                                                     const std::string& cur_dir,
                                                     std::unique_ptr<PipeReader>* output,
                                                     uint32_t* error) override;
  std::string ErrorText(uint32_t code) override;
  // Win32's codes: ERROR_DISK_FULL (112) and ERROR_HANDLE_DISK_FULL (39).
  ErrorKind KindOfError(uint32_t code) override;
  // Records "sleep <ms>" and moves the clock on by ms.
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
  // Null for a link or a missing folder; calls on_hold (a test's chance to
  // swap what lies below) before it looks.
  std::unique_ptr<FolderHold> HoldFolder(const std::string& dir) override;
  std::function<void(const std::string& dir)> on_hold;
  bool CreateDirWithSecurity(const std::string& dir, const std::string& sddl,
                             uint32_t* error) override;
  bool SetSecurity(const std::string& path, const std::string& sddl, uint32_t* error) override;
  bool HasTrustedOwner(const std::string& path) override;
  OthersAccess AccessOfOthers(const std::string& path) override;
  std::unique_ptr<File> OpenRead(const std::string& path) override;
  std::unique_ptr<File> CreateWrite(const std::string& path) override;
  std::unique_ptr<File> OpenAppend(const std::string& path, bool new_only) override;
  // Reads exe_path as it is now.
  std::unique_ptr<File> OpenOwnExecutable() override { return OpenRead(exe_path); }
  // signature_state, with signature_code as the system's answer.
  SignatureState VerifyOwnSignature(uint32_t* code, std::string* signer) override {
    if (code) *code = signature_code;
    if (signer && signature_state == SignatureState::kValid) *signer = signer_certificate;
    return signature_state;
  }
  SignatureState VerifyFileSignature(const std::string& path, uint32_t* code,
                                     std::string* signer) override {
    Record("verify " + path);
    auto it = file_signatures.find(path);
    FileSignature found = it == file_signatures.end() ? FileSignature() : it->second;
    if (code) *code = found.code;
    if (signer && found.state == SignatureState::kValid) *signer = found.signer;
    return found.state;
  }
  std::optional<LoadedImage> OwnLoadedImage() override {
    if (loaded_image.empty()) return std::nullopt;
    return LoadedImage{reinterpret_cast<const uint8_t*>(loaded_image.data()), loaded_image.size()};
  }
  std::string ExePath() override { return exe_path; }
  std::string TempDir() override { return temp_dir; }
  std::optional<std::string> GetShellFolder(ShellFolder which) override;
  std::string LocalTimestamp() override { return timestamp; }
  // The next of random_hex (which is used up), then kFakeRandomHex.
  std::string RandomHex() override;
  std::string SystemDir() override { return system_dir; }
  void ComInitialize() override;
  void ComUninitialize() override;
  std::unique_ptr<ShellLink> CreateShellLink() override;
  std::unique_ptr<RegistryKey> CreateLocalMachineKey32(const std::string& path,
                                                       uint32_t* error) override;
  DriveType GetDriveType(char letter) override;
  std::optional<uint64_t> GetDiskFreeBytes(char letter) override;
  bool IsUserAdmin() override { return admin; }
  bool ShellOpen(const std::string& path, const std::string& work_dir) override;
  std::string CommandLine() override { return command_line; }
  std::unique_ptr<InstallerLock> TryLockInstaller() override;
  bool IsLocalSystem() override { return local_system; }
  bool LocalMachineKeyExists32(const std::string& path) override {
    std::lock_guard<std::recursive_mutex> lock(mu);
    return registry.count(path) > 0;
  }
  void PrintToConsole(const std::string& text) override { console += text; }
  bool ShellOpenAsDesktopUser(const std::string& path, const std::string& work_dir) override;
  ServiceState QueryServiceState(const std::string& name) override;
  uint32_t ServiceProcessId(const std::string& name) override;
  std::vector<std::string> ProgramsUsingFile(const std::string& path) override;
  // Records "start service <name>" in the journal; fails with the code of
  // service_start_errors when the service has one.
  bool StartSystemService(const std::string& name, uint32_t* error) override;
  // Record "stop service <name>" and "delete service <name>"; fail with the
  // code of service_stop_errors or service_delete_errors. A deleted service
  // reads as not installed from then on and loses its configuration.
  bool StopSystemService(const std::string& name, uint32_t* error) override;
  bool DeleteSystemService(const std::string& name, uint32_t* error) override;
  // Records "service account <name>: <account>"; fails with the code of
  // service_account_errors, else the account of service_configs changes
  // (when the service has an entry there).
  bool SetServiceAccount(const std::string& name, const std::string& account,
                         uint32_t* error) override;
  // Records "delete at reboot <path>".
  bool DeleteAtReboot(const std::string& path) override;
  // The string from registry; nothing when missing.
  std::optional<std::string> ReadLocalMachineString32(const std::string& path,
                                                      const std::string& name) override;
  // Removes the key from registry (fails with registry_delete_error).
  bool DeleteLocalMachineKey32(const std::string& path, uint32_t* error) override;
  // The target a shell link of ours was saved with, or what a file whose
  // content is "lnk <target>" names.
  std::optional<std::string> ReadShellLinkTarget(const std::string& link_path) override;
  // From service_configs; false for a service without one.
  bool ReadServiceConfig(const std::string& name, std::string* account,
                          std::string* command_line) override;

  // Helpers for on_run hooks, which are called with the lock held.
  void AddFileLocked(const std::string& path, const std::string& content);
  void AddDirLocked(const std::string& path);
  bool ExistsLocked(const std::string& path);

  struct Node {
    std::string path;  // as first created
    bool is_dir = false;
    bool read_only = false;
    bool is_link = false;
    std::string data;
  };
  // Marks a stored file read-only (it cannot be deleted or overwritten).
  void SetReadOnly(const std::string& path);
  // Stores a link entry (shown with is_link) at path.
  void AddLink(const std::string& path, bool to_dir);

  std::recursive_mutex mu;

 private:
  friend class FakeFile;
  friend class FakeProcess;
  friend class FakeShellLink;
  friend class FakeRegistryKey;
  static std::string Key(const std::string& path);
  void Record(const std::string& line);
  Node* Find(const std::string& path);
  void MakeDirs(const std::string& path);
  void FollowServiceCommand(const std::string& command_line);

  std::map<std::string, Node> nodes_;
  std::vector<std::string> journal_;
  bool lock_held_ = false;
  std::vector<std::string> programs_;
};

}  // namespace velmor
