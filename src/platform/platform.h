// The one interface between the installer and the operating system.
//
// Everything the engine, the extractor and the wizard ask of the system goes
// through Platform: processes, pauses, the file system, shell folders, the
// registry, shell links and drives. There are three implementations: Win32
// (the product), POSIX (native builds, tools and integration tests against
// real programs) and a fake in the unit tests.
//
// All strings are UTF-8. All paths are Windows paths with backslashes; the
// POSIX implementation maps them to host paths through VELMOR_DRIVES.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace velmor {

// Exit code of a process that is still running (STILL_ACTIVE).
constexpr uint32_t kStillActive = 259;

// A failed system call: the error code and the system's text for it.
class OsError : public std::runtime_error {
 public:
  OsError(uint32_t code, const std::string& text)
      : std::runtime_error(text), code_(code) {}
  uint32_t code() const { return code_; }

 private:
  uint32_t code_;
};

struct DirEntry {
  std::string name;
  bool is_dir = false;
  // A symbolic link or junction: never followed when deleting a tree.
  bool is_link = false;
  uint64_t size = 0;
};

// What the signature of a file says: none, sound and trusted, sound but
// not trusted here (an unknown root, an expired or revoked certificate), or
// broken (the file was changed after it was signed).
enum class SignatureState { kUnsigned, kValid, kNotTrusted, kBroken };

// A program's image in this process's memory: its first byte and length.
struct LoadedImage {
  const uint8_t* data = nullptr;
  size_t size = 0;
};

// A started child process. Releasing it closes the handles only; the
// process itself goes on running unless End was called.
class Process {
 public:
  virtual ~Process() = default;
  // Blocks until the process has ended or timeout_ms has passed.
  virtual void Wait(uint32_t timeout_ms) = 0;
  // The exit code, or kStillActive while the process runs.
  virtual uint32_t ExitCode() = 0;
  // Ends the process together with every process it started (on Windows
  // the job that holds them, elsewhere its process group) and waits until
  // it has ended, at most 10 seconds.
  virtual void End() = 0;
};

// The installer's end of a pipe that a child process writes into. Every
// failure throws OsError.
class PipeReader {
 public:
  virtual ~PipeReader() = default;
  // Waits until the pipe holds some bytes and reads up to len of them;
  // returns 0 once no process holds the other end any more (the child and
  // whatever it started with that end have ended or closed it).
  virtual size_t Read(void* buf, size_t len) = 0;
};

// An open file. Every failure throws OsError.
class File {
 public:
  virtual ~File() = default;
  virtual uint64_t Size() = 0;
  virtual void Seek(uint64_t offset) = 0;
  // Reads up to len bytes at the current position; returns the count read,
  // 0 at the end of the file.
  virtual size_t Read(void* buf, size_t len) = 0;
  // Positional read that leaves the current position alone; safe to use
  // from several threads at once.
  virtual size_t ReadAt(uint64_t offset, void* buf, size_t len) = 0;
  virtual void Write(const void* buf, size_t len) = 0;
  // Flushes and closes; a failure to write the last data throws.
  virtual void Close() = 0;
};

// A registry key opened for writing. Every failure throws OsError.
class RegistryKey {
 public:
  virtual ~RegistryKey() = default;
  virtual void SetString(const std::string& name, const std::string& value) = 0;
  virtual void SetDword(const std::string& name, uint32_t value) = 0;
};

// A folder held open so that nobody can rename, delete or replace it (with
// a link, say) while the object lives: a path through held folders leads
// where it led when they were taken.
class FolderHold {
 public:
  virtual ~FolderHold() = default;
};

// The shell link object with its IShellLinkW and IPersistFile interfaces.
// The setters' and Save's results are not examined by the installer.
class ShellLink {
 public:
  virtual ~ShellLink() = default;
  virtual void SetPath(const std::string& path) = 0;
  virtual void SetWorkingDirectory(const std::string& dir) = 0;
  virtual void SetDescription(const std::string& text) = 0;
  virtual void SetIconLocation(const std::string& path, int index) = 0;
  virtual void Save(const std::string& link_path) = 0;
};

enum class ShellFolder {
  kCommonDesktop,  // CSIDL_COMMON_DESKTOPDIRECTORY
  kUserDesktop,    // CSIDL_DESKTOPDIRECTORY
  kAppData,        // CSIDL_APPDATA
};

// The machine-wide lock that one installer holds while it runs; released
// when the object goes.
class InstallerLock {
 public:
  virtual ~InstallerLock() = default;
};

// What kind of failure an error code of this platform stands for, where the
// installer acts on the kind rather than on the code: a full disk is not
// tried again, and is reported in the installer's own words.
enum class ErrorKind { kOther, kDiskFull };

// What accounts other than the trusted ones may do with a file or folder by
// its access list (its owner aside: HasTrustedOwner judges that). Trusted
// are Administrators, LocalSystem, TrustedInstaller (Windows' own files and
// folders) and the account this process runs as (the elevated one that
// runs the installer, which the owner check trusts too: an owner may
// rewrite the list anyway); entries for the placeholders CREATOR OWNER
// (it grants nobody anything on the object itself) and OWNER RIGHTS (the
// owner) are passed over.
struct OthersAccess {
  // Read the file's data or list the folder.
  bool may_read = true;
  // Add a file or folder to a folder (write or append data), set
  // attributes or extended attributes. On a file this writes its data, so
  // callers judging a file take it as a change; on a folder it changes
  // nothing already there, except that a folder still empty may be turned
  // into a junction (setting a reparse point needs only one of these
  // rights): only a folder above a path that exists may allow it.
  bool may_add = true;
  // Anything else beyond reading and running: delete or rename it or what
  // a folder holds, change its access list or owner, generic write or all.
  bool may_change = true;
  // The owner is the account this process runs as, or an entry grants that
  // account more than reading and running (neither counts above). Under
  // UAC an administrator's programs that were not elevated carry the same
  // account: a caller that is to run what lies there refuses it (a planted
  // program would be a silent elevation); LocalSystem is never this.
  bool this_account = false;
};

// The process that listens on a local TCP port: its id and its program's
// file name ("mysqld.exe"; empty when the system does not say).
struct PortListener {
  uint32_t pid = 0;
  std::string image;
};

enum class DriveType { kUnknown, kNoRoot, kRemovable, kFixed, kRemote, kCdRom, kRamDisk };

// The state of a Windows service as the service control manager gives it
// (SERVICE_STOPPED to SERVICE_PAUSED), plus two answers of our own: no
// service of that name, and a manager that could not be asked.
enum class ServiceState {
  kNotInstalled,
  kStopped,
  kStartPending,
  kStopPending,
  kRunning,
  kContinuePending,
  kPausePending,
  kPaused,
  kUnknown,
};

class Platform {
 public:
  virtual ~Platform() = default;

  // --- Processes -------------------------------------------------------
  // Starts a process from one command line (Windows quoting rules; the first
  // word names the program), hidden, without a console window, inheriting
  // no handles, in the folder cur_dir. On failure returns null and sets
  // *error to the system's error code.
  virtual std::unique_ptr<Process> StartProcess(const std::string& command_line,
                                                const std::string& cur_dir,
                                                uint32_t* error) = 0;
  // The same, but the program is the file `program` names by its full path
  // (the application name); the command line is passed on unchanged and
  // its first word is not used to find the program.
  virtual std::unique_ptr<Process> StartProgram(const std::string& program,
                                                const std::string& command_line,
                                                const std::string& cur_dir,
                                                uint32_t* error) = 0;
  // The same as StartProgram, but the child's standard output is a pipe
  // whose reading end *output gets: the caller reads what the child writes
  // while it runs, as much as it writes, without it ever being held here.
  // The child's standard input and standard error are the null device
  // (the POSIX platform's error goes where its children's output goes), and
  // the pipe's writing end is the only handle it inherits. A child whose
  // output nobody reads stops at its next write once the pipe is full.
  virtual std::unique_ptr<Process> StartProgramReadingOutput(const std::string& program,
                                                             const std::string& command_line,
                                                             const std::string& cur_dir,
                                                             std::unique_ptr<PipeReader>* output,
                                                             uint32_t* error) = 0;
  // The system's message for an error code, without trailing blanks,
  // control characters and full stops.
  virtual std::string ErrorText(uint32_t code) = 0;
  // The kind of an error code: kDiskFull for a volume (or a quota) with no
  // room left (ERROR_DISK_FULL, ERROR_HANDLE_DISK_FULL; ENOSPC, EDQUOT).
  virtual ErrorKind KindOfError(uint32_t code) = 0;
  // Blocks the calling thread; cannot be interrupted.
  virtual void Sleep(uint32_t ms) = 0;
  // Milliseconds on a clock that only goes forward (not the time of day),
  // for measuring how long a wait has lasted.
  virtual uint64_t MonotonicMs() = 0;
  // Some process whose program file has this name (ASCII case ignored,
  // "VelmorServer.exe") runs now.
  virtual bool ProcessRunning(const std::string& image_name) = 0;
  // A TCP connection to 127.0.0.1:port is accepted within timeout_ms; the
  // connection is closed again at once.
  virtual bool LocalPortAccepts(uint16_t port, uint32_t timeout_ms) = 0;
  // The process that listens on TCP port `port` for connections to
  // 127.0.0.1 (bound to it or to every address); nothing when no process
  // listens there or the system cannot tell which one does.
  virtual std::optional<PortListener> LocalPortListener(uint16_t port) = 0;
  // The names of the programs that hold a file open, as the system's
  // restart manager knows them; empty when none or when it cannot tell.
  virtual std::vector<std::string> ProgramsUsingFile(const std::string& path) = 0;

  // --- File system -----------------------------------------------------
  // Lists a folder (hidden and system entries included, "." and ".." left
  // out). Returns false when the folder cannot be listed.
  virtual bool ListDir(const std::string& dir, std::vector<DirEntry>* entries) = 0;
  // Creates a folder with its missing parents; the result is advisory.
  virtual bool CreateDirs(const std::string& dir) = 0;
  // Copies a file, replacing the destination. On failure sets *error.
  virtual bool CopyFile(const std::string& from, const std::string& to, uint32_t* error) = 0;
  virtual bool DeleteFile(const std::string& path) = 0;
  // Clears the read-only attribute of a file (never of a link's target), so
  // that it can be deleted. False when it cannot.
  virtual bool ClearReadOnly(const std::string& path) = 0;
  // Removes an empty folder, or a link to a folder.
  virtual bool RemoveDir(const std::string& path) = 0;
  // Renames a file or folder; never replaces an existing target.
  virtual bool Rename(const std::string& from, const std::string& to, uint32_t* error) = 0;
  virtual bool FileExists(const std::string& path) = 0;
  virtual bool DirExists(const std::string& path) = 0;
  // The path itself (not what it leads to) is a symbolic link, a junction
  // or another reparse point.
  virtual bool IsLink(const std::string& path) = 0;
  // Holds the folder itself, never what a link leads to; null when the
  // path is a link or another reparse point, or no folder that can be held.
  virtual std::unique_ptr<FolderHold> HoldFolder(const std::string& dir) = 0;
  // Opens an existing file for reading (others may read and write it).
  virtual std::unique_ptr<File> OpenRead(const std::string& path) = 0;
  // Creates a file anew for writing, replacing any file of that name.
  virtual std::unique_ptr<File> CreateWrite(const std::string& path) = 0;
  // Opens a plain file for writing at its end, creating it when missing
  // (only then when new_only); others may read it. Never creates a folder,
  // never follows a link: a link, a file with other names (hard links) or
  // anything but a disk file there throws OsError.
  virtual std::unique_ptr<File> OpenAppend(const std::string& path, bool new_only) = 0;
  // Appends text at the end of a file (created when missing) and returns
  // only when the text is on the disk, so that it survives a killed process
  // and a power cut. On failure sets *error.
  virtual bool AppendDurably(const std::string& path, const std::string& text,
                             uint32_t* error) = 0;
  // Waits until everything written to the volume that holds path (file
  // data, new names, renames) is on the disk. False when it cannot.
  virtual bool FlushVolume(const std::string& path) = 0;
  // Waits until one file's data and its entry are on the disk. False when
  // it cannot.
  virtual bool FlushFile(const std::string& path) = 0;

  // --- Access lists ----------------------------------------------------
  // Access lists are given as SDDL text ("D:P(A;OICI;FA;;;SY)...").
  // Creates a folder that is not there yet (its parent must be) with the
  // access list; fails with *error when the name exists, as anything.
  virtual bool CreateDirWithSecurity(const std::string& dir, const std::string& sddl,
                                     uint32_t* error) = 0;
  // Puts the access list on an existing file or folder, protected from what
  // its parent would pass down, and the same list on everything below a
  // folder, as inheritance would. Never through a link: a symbolic link,
  // junction or other reparse point, or a file with more than one name
  // (hard links), is left as it is below, and refused at the top (a user
  // may have planted it to have another file's list changed). Fails with
  // *error, also on a volume that keeps no access lists (FAT, exFAT).
  virtual bool SetSecurity(const std::string& path, const std::string& sddl, uint32_t* error) = 0;
  // The owner of the file or folder is the Administrators group,
  // LocalSystem, TrustedInstaller or the account this process runs as (the
  // elevated one that runs the installer): no standard user can have made
  // it. False when the owner cannot be read, unless the volume keeps no
  // owners at all.
  virtual bool HasTrustedOwner(const std::string& path) = 0;
  // What others may do with the file or folder. A volume that keeps no
  // access lists, a missing (null) list, one that cannot be read and a
  // missing path give everything. The link itself is not opened: the
  // callers refuse links first (platform/trusted_walk.h judges a whole path).
  virtual OthersAccess AccessOfOthers(const std::string& path) = 0;

  // --- Well-known places ----------------------------------------------
  // The full path of the running executable.
  virtual std::string ExePath() = 0;
  // The running executable, read through one handle that the first call
  // opens and the platform keeps until the process ends: others may read
  // the file but neither write, rename nor delete it meanwhile, so what is
  // read is what was started. Called first thing at start-up. Throws
  // OsError.
  virtual std::unique_ptr<File> OpenOwnExecutable() = 0;
  // The Authenticode signature of the running executable, checked through
  // the handle OpenOwnExecutable keeps (so that it is the signature of the
  // file that is read). *code is the system's answer when it is not kValid
  // or kUnsigned. When kValid, *signer_certificate (if given) is the DER
  // encoding of the certificate that signed it.
  virtual SignatureState VerifyOwnSignature(uint32_t* code, std::string* signer_certificate) = 0;
  // The same for another file, read through a handle that lets nobody
  // write it meanwhile.
  virtual SignatureState VerifyFileSignature(const std::string& path, uint32_t* code,
                                             std::string* signer_certificate) = 0;
  // The running executable as the system loaded it into memory (its
  // headers first, SizeOfImage bytes), to be compared with the file
  // OpenOwnExecutable reads; nothing where programs are no PE images.
  virtual std::optional<LoadedImage> OwnLoadedImage() = 0;
  // The user's temporary folder, with a trailing backslash.
  virtual std::string TempDir() = 0;
  // A shell folder, or nothing when the shell does not answer.
  virtual std::optional<std::string> GetShellFolder(ShellFolder which) = 0;
  // The local time as yyyymmddhhnnss.
  virtual std::string LocalTimestamp() = 0;
  // 16 lower-case hex digits from the system's cryptographic random source:
  // a name nobody can guess in advance.
  virtual std::string RandomHex() = 0;
  // The system folder (GetSystemDirectoryW), without a trailing backslash.
  virtual std::string SystemDir() = 0;

  // --- Shell, registry, drives ---------------------------------------
  virtual void ComInitialize() = 0;
  virtual void ComUninitialize() = 0;
  // Creates the shell link object; throws OsError (with the system's
  // message) when it or one of its two interfaces cannot be had.
  virtual std::unique_ptr<ShellLink> CreateShellLink() = 0;
  // Opens or creates a key under HKEY_LOCAL_MACHINE for writing in the
  // 32-bit view. Returns null (and sets *error) when it cannot.
  virtual std::unique_ptr<RegistryKey> CreateLocalMachineKey32(const std::string& path,
                                                               uint32_t* error) = 0;
  // The key exists under HKEY_LOCAL_MACHINE in the 32-bit view.
  virtual bool LocalMachineKeyExists32(const std::string& path) = 0;
  // A string value (REG_SZ) of a key under HKEY_LOCAL_MACHINE in the 32-bit
  // view; nothing when the key or the value is missing or not a string.
  virtual std::optional<std::string> ReadLocalMachineString32(const std::string& path,
                                                              const std::string& name) = 0;
  // Deletes a key without subkeys under HKEY_LOCAL_MACHINE in the 32-bit
  // view; a key that is not there counts as deleted. On failure sets *error.
  virtual bool DeleteLocalMachineKey32(const std::string& path, uint32_t* error) = 0;
  // The program a shell link file starts (COM initialised on this thread);
  // nothing when the file cannot be read as a shell link.
  virtual std::optional<std::string> ReadShellLinkTarget(const std::string& link_path) = 0;
  virtual DriveType GetDriveType(char letter) = 0;
  // Total free bytes of the drive's volume; nothing when the query fails.
  virtual std::optional<uint64_t> GetDiskFreeBytes(char letter) = 0;
  virtual bool IsUserAdmin() = 0;
  // Opens a program with the shell (verb "open", shown normally).
  virtual bool ShellOpen(const std::string& path, const std::string& work_dir) = 0;
  // Asks the shell of the signed-in user's desktop to open a program, so
  // that it runs as that user and not with this process's rights. False
  // when no desktop shell answers (nothing was started then).
  virtual bool ShellOpenAsDesktopUser(const std::string& path, const std::string& work_dir) = 0;

  // --- The installer's own process -------------------------------------
  // The process's command line as the system gives it, program name first.
  virtual std::string CommandLine() = 0;
  // Takes the machine-wide installer lock; null when another process holds
  // it (or it cannot be had).
  virtual std::unique_ptr<InstallerLock> TryLockInstaller() = 0;
  // The process runs as the LocalSystem account (as fleet tools start it).
  virtual bool IsLocalSystem() = 0;
  // Writes text to the console or standard output the program was started
  // from; nothing when it has none.
  virtual void PrintToConsole(const std::string& text) = 0;

  // --- Services ------------------------------------------------------
  // The service's current state through the service control manager.
  virtual ServiceState QueryServiceState(const std::string& name) = 0;
  // The id of the service's process while the service runs; 0 when it
  // does not run or the manager cannot be asked.
  virtual uint32_t ServiceProcessId(const std::string& name) = 0;
  // The service's account and program command line as registered
  // (QueryServiceConfigW); false when the service or its configuration
  // cannot be read.
  virtual bool ReadServiceConfig(const std::string& name, std::string* account,
                                  std::string* command_line) = 0;
  // Changes the account the service runs as and nothing else of its
  // configuration (ChangeServiceConfigW). A virtual account ("NT
  // SERVICE\<name>") and LocalSystem take no password. The running service
  // keeps its account until it is started again. On failure sets *error.
  virtual bool SetServiceAccount(const std::string& name, const std::string& account,
                                 uint32_t* error) = 0;
  // Asks the service control manager to start the service; a service that
  // runs already counts as started. On failure sets *error.
  virtual bool StartSystemService(const std::string& name, uint32_t* error) = 0;
  // Asks the service control manager to stop the service and returns at
  // once; a service that is stopped already counts as stopped. On failure
  // sets *error.
  virtual bool StopSystemService(const std::string& name, uint32_t* error) = 0;
  // Marks the service for deletion (it goes once stopped and no longer
  // open); a service that is not there counts as deleted. On failure sets
  // *error.
  virtual bool DeleteSystemService(const std::string& name, uint32_t* error) = 0;
  // Asks the system to delete a file or an empty folder when the machine
  // next starts (the running program's own file cannot go earlier).
  virtual bool DeleteAtReboot(const std::string& path) = 0;
};

// The platform of this build: Win32 on Windows, POSIX elsewhere.
Platform& SystemPlatform();

}  // namespace velmor
