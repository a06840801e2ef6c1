// The POSIX platform's processes. A Windows command line is split by the
// Windows rules; its program is found through the drive map or, given
// without a folder, in the host folders of VELMOR_PATH. The child gets the
// whole command line in VELMOR_CMDLINE, no descriptor beyond 0-2, and no
// console: its input is /dev/null, its output goes to /dev/null or to the
// file VELMOR_CHILD_OUTPUT names (its standard output to a pipe instead
// when the caller reads it). glibc's posix_spawn reports a failed
// change of folder or exec synchronously, as CreateProcessW does.
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstring>
#include <thread>

#include "platform/posix_platform.h"
#include "platform/winpath.h"

extern char** environ;

namespace velmor {
namespace {

constexpr uint32_t kInfinite = 0xFFFFFFFF;

// Collects the exit status of a child nobody waits for any more, so that it
// does not stay a zombie once it ends.
void ReapLater(pid_t pid) {
  try {
    std::thread([pid] {
      int status = 0;
      while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
    }).detach();
  } catch (const std::system_error&) {
    // Without a thread the child stays a zombie until this process ends.
  }
}

// A descriptor that becomes readable when the child ends, or -1 where the
// kernel has none. Called through syscall(): glibc's own wrapper is declared
// without C linkage in some versions of <sys/pidfd.h>, which a C++ file then
// cannot link against.
int OpenPidfd(pid_t pid) {
#ifdef SYS_pidfd_open
  return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
#else
  (void)pid;
  return -1;
#endif
}

// A started child. Its exit status is collected once and kept.
class PosixProcess : public Process {
 public:
  explicit PosixProcess(pid_t pid) : pid_(pid), pidfd_(OpenPidfd(pid)) {}
  ~PosixProcess() override {
    if (pidfd_ >= 0) close(pidfd_);
    if (!ended_) ReapLater(pid_);
  }

  // Polls the child's pidfd until it ends or the time is up (poll may wake
  // a little early, so the deadline is checked again); without a pidfd,
  // looks at the child every few milliseconds.
  void Wait(uint32_t timeout_ms) override {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (!ended_) {
      int left = timeout_ms == kInfinite ? -1 : MillisecondsUntil(deadline);
      if (left == 0) return;
      if (pidfd_ < 0) {
        if (ExitCode() != kStillActive) return;
        usleep(static_cast<useconds_t>(left < 0 || left > 5 ? 5000 : left * 1000));
        continue;
      }
      pollfd item{pidfd_, POLLIN, 0};
      int ready = poll(&item, 1, left);
      if (ready > 0 || (ready < 0 && errno != EINTR)) return;
    }
  }

  // The exit status, or 128 + the signal's number for a child a signal
  // ended; 259 while it runs.
  uint32_t ExitCode() override {
    if (ended_) return code_;
    int status = 0;
    pid_t result;
    do {
      result = waitpid(pid_, &status, WNOHANG);
    } while (result < 0 && errno == EINTR);
    if (result != pid_) return kStillActive;
    ended_ = true;
    code_ = WIFEXITED(status) ? static_cast<uint32_t>(WEXITSTATUS(status))
                              : 128u + static_cast<uint32_t>(WTERMSIG(status));
    return code_;
  }

  // SIGKILL to the child's process group, as the Win32 platform ends the
  // child's job: the child and whatever it started and left in the group
  // (a service leaves it for a session of its own). Only while the child
  // is not reaped: until then its pid, and so the group's id, is nobody
  // else's.
  void End() override {
    if (ended_) return;
    kill(-pid_, SIGKILL);
    Wait(10000);
    ExitCode();
  }

 private:
  static int MillisecondsUntil(std::chrono::steady_clock::time_point deadline) {
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline -
                                                             std::chrono::steady_clock::now());
    return static_cast<int>(std::max<int64_t>(0, std::min<int64_t>(left.count(), INT_MAX)));
  }

  pid_t pid_;
  int pidfd_;
  bool ended_ = false;
  uint32_t code_ = kStillActive;
};

// What a child is started with; all paths are host paths.
struct ChildLaunch {
  std::string program;
  std::vector<std::string> argv;
  std::string cur_dir;  // empty: this process's folder
  std::string command_line;
  std::string output;  // empty: /dev/null
  // The writing end of a pipe that becomes the child's standard output;
  // -1: its output goes where its error goes.
  int stdout_pipe = -1;
  bool new_session = false;
};

// This process's folder; Windows paths without a drive are taken from it.
std::string HostCurrentDir() {
  char buffer[4096];
  return getcwd(buffer, sizeof buffer) ? std::string(buffer) : std::string();
}

// A program must exist and not be a folder; exec decides the rest.
bool IsHostDir(const std::string& host) {
  struct stat st;
  return stat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsRunnableFile(const std::string& host) {
  struct stat st {};
  return stat(host.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

// The host file of the program a command line names: a Windows path
// through the drive map, a bare name in the search folders. As Windows
// does, a name without an extension may also stand for name + ".exe".
int FindProgram(const PosixSettings& s, const std::string& word, std::string* host) {
  std::vector<std::string> names = {word};
  if (ExtensionOf(FileNamePart(word)).empty()) names.push_back(word + ".exe");
  std::string cwd = HostCurrentDir();
  bool has_folder = word.find_first_of("\\/:") != std::string::npos;
  for (const std::string& name : names) {
    std::vector<std::string> candidates;
    if (has_folder) {
      if (auto mapped = WinToHost(s.drives, name, cwd)) candidates.push_back(*mapped);
    } else {
      for (const std::string& dir : s.search_path) {
        candidates.push_back((dir[0] == '/' ? dir : cwd + "/" + dir) + "/" + name);
      }
    }
    for (const std::string& candidate : candidates) {
      if (!IsRunnableFile(candidate)) continue;
      *host = candidate;
      return 0;
    }
  }
  return ENOENT;
}

// This process's environment with VELMOR_CMDLINE set to the command line
// and NoDefaultCurrentDirectoryInExePath set, as the Win32 platform gives
// every child.
std::vector<std::string> ChildEnvironment(const std::string& command_line) {
  static const char kNoCurrentDir[] = "NoDefaultCurrentDirectoryInExePath=";
  std::vector<std::string> env;
  for (char** item = environ; item && *item; ++item) {
    if (std::strncmp(*item, "VELMOR_CMDLINE=", 15) == 0) continue;
    if (strncasecmp(*item, kNoCurrentDir, sizeof kNoCurrentDir - 1) == 0) continue;
    env.push_back(*item);
  }
  env.push_back("VELMOR_CMDLINE=" + command_line);
  env.push_back(std::string(kNoCurrentDir) + "1");
  return env;
}

// The null-terminated pointer list that posix_spawn wants.
std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> result;
  for (std::string& text : texts) result.push_back(text.data());
  result.push_back(nullptr);
  return result;
}

// Descriptors 0-2 and the folder of the child; everything else is closed.
// A pipe for its output lies above 2 (see OpenOutputPipe), so that neither
// the opening of 2 nor closefrom touches it before it is moved to 1.
void SetUpChildFiles(posix_spawn_file_actions_t* actions, const ChildLaunch& launch) {
  const char* output = launch.output.empty() ? "/dev/null" : launch.output.c_str();
  posix_spawn_file_actions_addopen(actions, 0, "/dev/null", O_RDONLY, 0);
  if (launch.stdout_pipe >= 0) {
    posix_spawn_file_actions_addopen(actions, 2, output, O_WRONLY | O_APPEND | O_CREAT, 0644);
    posix_spawn_file_actions_adddup2(actions, launch.stdout_pipe, 1);
  } else {
    posix_spawn_file_actions_addopen(actions, 1, output, O_WRONLY | O_APPEND | O_CREAT, 0644);
    posix_spawn_file_actions_adddup2(actions, 1, 2);
  }
  posix_spawn_file_actions_addclosefrom_np(actions, 3);
  if (!launch.cur_dir.empty()) posix_spawn_file_actions_addchdir_np(actions, launch.cur_dir.c_str());
}

// The child starts with no signal blocked and every signal at its default,
// in a session of its own or else in a process group of its own, which
// End() ends as a whole.
void SetUpChildSignals(posix_spawnattr_t* attr, bool new_session) {
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(attr, &none);
  posix_spawnattr_setsigdefault(attr, &all);
  short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
  if (new_session) {
    flags |= POSIX_SPAWN_SETSID;
  } else {
    flags |= POSIX_SPAWN_SETPGROUP;
    posix_spawnattr_setpgroup(attr, 0);
  }
  posix_spawnattr_setflags(attr, flags);
}

// Starts the child; returns 0 or the errno of the failed start.
int Spawn(const ChildLaunch& launch, pid_t* pid) {
  std::vector<std::string> argv = launch.argv;
  std::vector<std::string> env = ChildEnvironment(launch.command_line);
  std::vector<char*> argv_ptrs = Pointers(argv), env_ptrs = Pointers(env);
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attr);
  SetUpChildFiles(&actions, launch);
  SetUpChildSignals(&attr, launch.new_session);
  int result = posix_spawn(pid, launch.program.c_str(), &actions, &attr, argv_ptrs.data(),
                           env_ptrs.data());
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  return result;
}

// Fills in the program and the folder of a child from their Windows
// forms; returns 0 or an errno.
int ResolveChild(const PosixSettings& s, const std::string& program, const std::string& cur_dir,
                 ChildLaunch* launch, bool resolved = false) {
  if (!resolved) {
    if (int error = FindProgram(s, program, &launch->program)) return error;
  }
  if (!cur_dir.empty()) {
    std::optional<std::string> dir = WinToHost(s.drives, cur_dir, HostCurrentDir());
    // The system folder is there on every Windows: where the drive map
    // holds none, the folder of the system's stand-ins takes its place.
    if (SameTextAscii(cur_dir, s.system_dir) && (!dir || !IsHostDir(*dir)) &&
        !s.search_path.empty()) {
      const std::string& first = s.search_path.front();
      dir = first[0] == '/' ? first : HostCurrentDir() + "/" + first;
    }
    if (!dir) return ENOENT;
    launch->cur_dir = *dir;
  }
  launch->output = s.child_output;
  return 0;
}

// The host file of a program given by its full Windows path: through the
// drive map, or, for a program of the system folder that the map does not
// hold, its file name in the search folders (where the stand-ins of the
// system's programs are).
int FindFullPathProgram(const PosixSettings& s, const std::string& program, std::string* host) {
  if (auto mapped = WinToHost(s.drives, program, HostCurrentDir())) {
    if (IsRunnableFile(*mapped)) {
      *host = *mapped;
      return 0;
    }
  }
  if (!SameTextAscii(FolderPart(program), s.system_dir)) return ENOENT;
  return FindProgram(s, FileNamePart(program), host);
}

// The launch of a program named by its full path, with the command line
// passed on as it is; returns 0 or an errno.
int PrepareProgram(const PosixSettings& s, const std::string& program,
                   const std::string& command_line, const std::string& cur_dir,
                   ChildLaunch* launch) {
  launch->argv = SplitCommandLine(command_line);
  launch->command_line = command_line;
  if (launch->argv.empty()) launch->argv.push_back(program);
  int code = FindFullPathProgram(s, program, &launch->program);
  if (code == 0) code = ResolveChild(s, launch->program, cur_dir, launch, /*resolved=*/true);
  return code;
}

// Starts a resolved child; returns 0 or an errno.
std::unique_ptr<Process> StartResolved(ChildLaunch& launch, int code, uint32_t* error) {
  pid_t pid = 0;
  if (code == 0) {
    launch.argv[0] = launch.program;
    code = Spawn(launch, &pid);
  }
  if (error) *error = static_cast<uint32_t>(code);
  if (code != 0) return nullptr;
  return std::make_unique<PosixProcess>(pid);
}

// The installer's end of a child's output pipe.
class PosixPipeReader : public PipeReader {
 public:
  explicit PosixPipeReader(int fd) : fd_(fd) {}
  ~PosixPipeReader() override { close(fd_); }
  PosixPipeReader(const PosixPipeReader&) = delete;
  PosixPipeReader& operator=(const PosixPipeReader&) = delete;

  // read(2), again after a signal; 0 once every writer has closed its end.
  size_t Read(void* buf, size_t len) override {
    ssize_t n;
    do {
      n = read(fd_, buf, len);
    } while (n < 0 && errno == EINTR);
    if (n < 0) throw OsError(static_cast<uint32_t>(errno), std::strerror(errno));
    return static_cast<size_t>(n);
  }

 private:
  int fd_;
};

// A pipe whose two ends are closed at exec and lie above 2, so that the
// writing end survives the child's set-up of 0-2 (see SetUpChildFiles);
// returns 0 or an errno.
int OpenOutputPipe(int ends[2]) {
  int raw[2];
  if (pipe2(raw, O_CLOEXEC) != 0) return errno;
  for (int i = 0; i < 2; ++i) {
    ends[i] = raw[i] > 2 ? raw[i] : fcntl(raw[i], F_DUPFD_CLOEXEC, 3);
    if (ends[i] != raw[i]) close(raw[i]);
  }
  if (ends[0] >= 0 && ends[1] >= 0) return 0;
  int code = errno;
  for (int i = 0; i < 2; ++i) {
    if (ends[i] >= 0) close(ends[i]);
  }
  return code;
}

}  // namespace

std::unique_ptr<Process> PosixPlatform::StartProgram(const std::string& program,
                                                     const std::string& command_line,
                                                     const std::string& cur_dir, uint32_t* error) {
  ChildLaunch launch;
  int code = PrepareProgram(Settings(), program, command_line, cur_dir, &launch);
  return StartResolved(launch, code, error);
}

// StartProgram with a pipe for the child's standard output: the child gets
// the writing end as its descriptor 1, and this process keeps only the
// reading end, so that the reader sees the end of the output once the child
// (and whatever it started with that descriptor) has ended.
std::unique_ptr<Process> PosixPlatform::StartProgramReadingOutput(
    const std::string& program, const std::string& command_line, const std::string& cur_dir,
    std::unique_ptr<PipeReader>* output, uint32_t* error) {
  ChildLaunch launch;
  int ends[2] = {-1, -1};
  int code = PrepareProgram(Settings(), program, command_line, cur_dir, &launch);
  if (code == 0) code = OpenOutputPipe(ends);
  launch.stdout_pipe = ends[1];
  std::unique_ptr<Process> child = StartResolved(launch, code, error);
  if (ends[1] >= 0) close(ends[1]);
  if (child) {
    *output = std::make_unique<PosixPipeReader>(ends[0]);
  } else if (ends[0] >= 0) {
    close(ends[0]);
  }
  return child;
}

// The POSIX host has no desktop shell to ask.
bool PosixPlatform::ShellOpenAsDesktopUser(const std::string&, const std::string&) { return false; }

std::unique_ptr<Process> PosixPlatform::StartProcess(const std::string& command_line,
                                                     const std::string& cur_dir, uint32_t* error) {
  ChildLaunch launch;
  launch.argv = SplitCommandLine(command_line);
  launch.command_line = command_line;
  int code = launch.argv.empty() ? ENOENT : ResolveChild(Settings(), launch.argv[0], cur_dir, &launch);
  return StartResolved(launch, code, error);
}

// Starts the program in a session of its own and lets it go.
bool PosixPlatform::ShellOpen(const std::string& path, const std::string& work_dir) {
  ChildLaunch launch;
  launch.command_line = QuoteArgument(path);
  launch.new_session = true;
  pid_t pid = 0;
  if (ResolveChild(Settings(), path, work_dir, &launch) != 0) return false;
  launch.argv = {launch.program};
  if (Spawn(launch, &pid) != 0) return false;
  ReapLater(pid);
  return true;
}

// No restart manager here: the installer's programs on POSIX hosts are
// stand-ins that hold nothing open.
std::vector<std::string> PosixPlatform::ProgramsUsingFile(const std::string&) { return {}; }

}  // namespace velmor
