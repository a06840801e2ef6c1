// The POSIX platform's processes against real children: the probe program
// (VELMOR_PROBE) and shell scripts standing in for Windows tools.
#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/winpath.h"
#include "output_pipe_checks.h"
#include "posix_fixture.h"

namespace velmor {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The probe's folder is drive P:, and the search path for bare names.
class PosixProcesses : public PosixFixture {
 protected:
  void SetUp() override {
    PosixFixture::SetUp();
    std::string probe_dir = fs::path(VELMOR_PROBE).parent_path().string();
    settings_.drives['P'] = probe_dir;
    settings_.search_path = {root_ + "/bin", probe_dir};
    fs::create_directory(root_ + "/bin");
    fs::create_directory(OnC("work"));
    probe_ = "P:\\" + fs::path(VELMOR_PROBE).filename().string();
  }

  // Starts a command line and waits for it; the exit code, or the start's
  // error code + 1000000 when it did not start.
  uint32_t Run(const std::string& line, const std::string& dir = "C:\\work",
               uint32_t timeout_ms = 10000) {
    PosixPlatform p = Platform();
    uint32_t error = 0;
    std::unique_ptr<Process> child = p.StartProcess(line, dir, &error);
    if (!child) return 1000000 + error;
    child->Wait(timeout_ms);
    return child->ExitCode();
  }

  // Lines "key=value" of a probe's report with the given key.
  std::vector<std::string> ReportValues(const std::string& host_file, const std::string& key) {
    std::vector<std::string> values;
    std::istringstream in(ReadHost(host_file));
    for (std::string line; std::getline(in, line);) {
      if (line.rfind(key + "=", 0) == 0) values.push_back(line.substr(key.size() + 1));
    }
    return values;
  }

  // Looks at a condition every 10 ms until it holds or the time is up.
  template <typename Condition>
  static bool WaitUntil(Condition holds, int ms) {
    for (int i = 0; i < ms / 10 && !holds(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return holds();
  }

  static bool WaitForFile(const std::string& host, int ms) {
    return WaitUntil([&] { return fs::exists(host); }, ms);
  }

  // No process of that pid runs: none is there, or only its zombie.
  static bool ProcessGone(const std::string& pid) {
    std::string stat = ReadHost("/proc/" + pid + "/stat");
    size_t paren = stat.rfind(')');
    return paren == std::string::npos || stat.compare(paren + 1, 3, " Z ") == 0;
  }

  void WriteScript(const std::string& host, const std::string& body) {
    WriteHost(host, "#!/bin/sh\n" + body);
    fs::permissions(host, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
  }

  std::string probe_;
};

TEST_F(PosixProcesses, GivesExitCodes) {
  EXPECT_EQ(Run(probe_ + " exit 0"), 0u);
  EXPECT_EQ(Run(probe_ + " exit 3"), 3u);
  EXPECT_EQ(Run(probe_ + " exit 255"), 255u);
  EXPECT_EQ(Run(probe_ + " signal"), 128u + SIGTERM);
  EXPECT_EQ(Run("platform_probe exit 4"), 4u);  // found in the search path
  EXPECT_EQ(Run(probe_ + " exit 5", ""), 5u);   // no folder: this process's
}

TEST_F(PosixProcesses, ATimeOutGives259AndTheChildGoesOn) {
  PosixPlatform p = Platform();
  uint32_t error = 0;
  std::unique_ptr<Process> child =
      p.StartProcess(probe_ + " sleep 600 touch done.txt exit 6", "C:\\work", &error);
  ASSERT_TRUE(child);
  auto start = Clock::now();
  child->Wait(100);
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(100));
  EXPECT_EQ(child->ExitCode(), kStillActive);
  child->Wait(10000);
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(5));  // returns when it ends
  EXPECT_EQ(child->ExitCode(), 6u);
  EXPECT_EQ(child->ExitCode(), 6u);
  EXPECT_TRUE(fs::exists(OnC("work/done.txt")));
}

// End stops a child at once and returns when it has ended: what it would
// have done later never happens.
TEST_F(PosixProcesses, AnEndedChildDoesNothingMore) {
  PosixPlatform p = Platform();
  uint32_t error = 0;
  std::unique_ptr<Process> child =
      p.StartProcess(probe_ + " sleep 300 touch late.txt exit 6", "C:\\work", &error);
  ASSERT_TRUE(child);
  child->Wait(50);
  ASSERT_EQ(child->ExitCode(), kStillActive);
  auto start = Clock::now();
  child->End();
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(5));
  EXPECT_NE(child->ExitCode(), kStillActive);
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  EXPECT_FALSE(fs::exists(OnC("work/late.txt")));
}

TEST_F(PosixProcesses, AReleasedChildRunsOnAndIsReapedWhenItEnds) {
  PosixPlatform p = Platform();
  uint32_t error = 0;
  std::unique_ptr<Process> child =
      p.StartProcess(probe_ + " pid pid.txt sleep 300 touch done.txt", "C:\\work", &error);
  ASSERT_TRUE(child);
  ASSERT_TRUE(WaitForFile(OnC("work/pid.txt"), 5000));
  child.reset();
  EXPECT_TRUE(WaitForFile(OnC("work/done.txt"), 5000));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  std::string pid = ReadHost(OnC("work/pid.txt"));
  pid.pop_back();
  // Once reaped, the process is gone from /proc (a zombie would stay).
  EXPECT_TRUE(WaitUntil([&] { return !fs::exists("/proc/" + pid); }, 5000))
      << "process " << pid << " was not reaped";
}

// End ends what the child started as well, as the Win32 platform ends the
// child's job: a client command cut off at its time-out leaves nothing of
// its own running beside the next command.
TEST_F(PosixProcesses, EndingAChildEndsWhatItStarted) {
  PosixPlatform p = Platform();
  WriteScript(OnC("work/starter.sh"),
              "sleep 300 &\necho $! > grandchild.tmp\nmv grandchild.tmp grandchild.txt\nwait\n");
  uint32_t error = 0;
  std::unique_ptr<Process> child = p.StartProcess("C:\\work\\starter.sh", "C:\\work", &error);
  ASSERT_TRUE(child) << error;
  ASSERT_TRUE(WaitForFile(OnC("work/grandchild.txt"), 5000));
  std::string grandchild = ReadHost(OnC("work/grandchild.txt"));
  grandchild.pop_back();
  ASSERT_FALSE(ProcessGone(grandchild));
  child->End();
  EXPECT_NE(child->ExitCode(), kStillActive);
  EXPECT_TRUE(WaitUntil([&] { return ProcessGone(grandchild); }, 5000))
      << "process " << grandchild << " outlived End()";
}

TEST_F(PosixProcesses, StartFailuresAreReportedAtOnceWithTheirReason) {
  WriteHost(OnC("work/not_executable"), "#!/bin/sh\nexit 0\n");
  struct Case {
    std::string line, dir;
    int error;
  } cases[] = {
      {"C:\\work\\missing.exe", "C:\\work", ENOENT},
      {"missing_tool.exe /C x", "C:\\work", ENOENT},       // not in the search path
      {"F:\\tool.exe", "C:\\work", ENOENT},                // no such drive
      {probe_ + " exit 0", "C:\\missing", ENOENT},         // no such folder
      {probe_ + " exit 0", "F:\\", ENOENT},
      {"C:\\work\\not_executable", "C:\\work", EACCES},
      {"", "C:\\work", ENOENT},
  };
  PosixPlatform p = Platform();
  for (const Case& c : cases) {
    uint32_t error = 0;
    EXPECT_EQ(p.StartProcess(c.line, c.dir, &error), nullptr) << c.line;
    EXPECT_EQ(error, static_cast<uint32_t>(c.error)) << c.line << " in " << c.dir;
  }
  EXPECT_EQ(p.ErrorText(ENOENT), "No such file or directory");
  EXPECT_EQ(p.ErrorText(EACCES), "Permission denied");
}

// The child gets its arguments as split by the Windows rules, the whole
// command line in VELMOR_CMDLINE, its folder, /dev/null for 0-2 and no
// other descriptor of ours.
TEST_F(PosixProcesses, ChildSeesItsArgumentsFolderAndNoInheritedFiles) {
  int leak = open(OnC("leak.txt").c_str(), O_CREAT | O_WRONLY, 0644);  // no O_CLOEXEC
  ASSERT_GE(leak, 3);
  std::vector<std::string> args = {"plain", "with space", "quote\"in", "trail\\",
                                   "\\\\\"x\"", "", "ünï ş"};
  std::string line = probe_ + " report report.txt";
  for (const std::string& arg : args) line += " " + QuoteArgument(arg);
  fs::create_directories(OnC("work/sub dir"));
  EXPECT_EQ(Run(line, "C:\\work\\sub dir"), 0u);
  close(leak);

  std::string report = OnC("work/sub dir/report.txt");
  EXPECT_EQ(ReportValues(report, "arg"), args);
  EXPECT_EQ(ReportValues(report, "cwd"), std::vector<std::string>{OnC("work/sub dir")});
  EXPECT_EQ(ReportValues(report, "cmdline"), std::vector<std::string>{line});
  std::vector<std::string> fds = ReportValues(report, "fd");
  ASSERT_GE(fds.size(), 3u);
  EXPECT_EQ(fds[0], "0>/dev/null");
  EXPECT_EQ(fds[1], "1>/dev/null");
  EXPECT_EQ(fds[2], "2>/dev/null");
  // Beyond 0-2 only the listing's own descriptor and the report file.
  for (size_t i = 3; i < fds.size(); ++i) {
    EXPECT_EQ(fds[i].find("leak.txt"), std::string::npos) << fds[i];
    EXPECT_TRUE(fds[i].find("/proc/") != std::string::npos ||
                fds[i].find("report.txt") != std::string::npos)
        << fds[i];
  }
}

// A stand-in for cmd.exe: a script of that exact name in the search path,
// which reads the command line as cmd.exe would from VELMOR_CMDLINE.
TEST_F(PosixProcesses, StandInsAreFoundByTheirExactName) {
  WriteScript(root_ + "/bin/cmd.exe",
              "printf '%s' \"$VELMOR_CMDLINE\" > cmdline.txt\n"
              "printf '%s' \"$VELMOR_MARK\" > mark.txt\nexit 7\n");
  setenv("VELMOR_MARK", "inherited", 1);
  uint32_t code = Run("cmd.exe /C \"net stop \"VelmorService\"\"");
  unsetenv("VELMOR_MARK");
  EXPECT_EQ(code, 7u);
  EXPECT_EQ(ReadHost(OnC("work/cmdline.txt")), "cmd.exe /C \"net stop \"VelmorService\"\"");
  EXPECT_EQ(ReadHost(OnC("work/mark.txt")), "inherited");
  EXPECT_EQ(Run("CMD.EXE /C x"), 1000000u + ENOENT);  // host names are case-sensitive
  EXPECT_EQ(Run("cmd /C x"), 7u);                     // ".exe" may be left out
}

// A program named by its full path runs whatever the command line's first
// word says: the system folder's cmd.exe, not one in the current folder.
// Every child gets NoDefaultCurrentDirectoryInExePath.
TEST_F(PosixProcesses, StartProgramRunsTheNamedProgramAndChildrenSkipTheCurrentFolder) {
  const std::string report =
      "printf '%s|%s' \"$VELMOR_CMDLINE\" \"$NoDefaultCurrentDirectoryInExePath\" > ";
  WriteScript(root_ + "/bin/cmd.exe", report + "ran-system.txt\n");
  WriteScript(OnC("work/cmd.exe"), report + "planted.txt\n");
  PosixPlatform p = Platform();
  uint32_t error = 0;
  std::unique_ptr<Process> child =
      p.StartProgram(p.SystemDir() + "\\cmd.exe", "cmd.exe /C \"net stop x\"", "C:\\work", &error);
  ASSERT_NE(child, nullptr) << error;
  child->Wait(10000);
  EXPECT_EQ(child->ExitCode(), 0u);
  EXPECT_EQ(ReadHost(OnC("work/ran-system.txt")), "cmd.exe /C \"net stop x\"|1");
  EXPECT_FALSE(fs::exists(OnC("work/planted.txt")));
  // A full path outside the system folder must exist as it is named.
  EXPECT_EQ(p.StartProgram("C:\\other\\cmd.exe", "cmd.exe /C x", "C:\\work", &error), nullptr);
  EXPECT_EQ(error, static_cast<uint32_t>(ENOENT));
}

// The system folder is there on every Windows: where the drive map holds
// none, a program started in it runs in the first search folder, where the
// stand-ins of the system's programs are; another missing folder is an
// error.
TEST_F(PosixProcesses, TheSystemFolderAsCurrentFolderIsTheStandInsFolderWhereTheMapHasNone) {
  WriteScript(root_ + "/bin/cmd.exe", "pwd > \"$VELMOR_TEST_OUT\"\n");
  setenv("VELMOR_TEST_OUT", OnC("work/pwd.txt").c_str(), 1);
  PosixPlatform p = Platform();
  uint32_t error = 0;
  std::unique_ptr<Process> child =
      p.StartProgram(p.SystemDir() + "\\cmd.exe", "cmd.exe /C x", p.SystemDir(), &error);
  ASSERT_NE(child, nullptr) << error;
  child->Wait(10000);
  EXPECT_EQ(ReadHost(OnC("work/pwd.txt")), fs::canonical(root_ + "/bin").string() + "\n");
  EXPECT_EQ(p.StartProgram(p.SystemDir() + "\\cmd.exe", "cmd.exe /C x", "C:\\VelmorPay", &error),
            nullptr);
  unsetenv("VELMOR_TEST_OUT");
}

// The service states the stand-ins' state folder gives: registered or not,
// and running while the recorded process (pid and start time) lives, whose
// id is the service's process id meanwhile.
TEST_F(PosixProcesses, ServiceStatesComeFromTheStandInsStateFolder) {
  std::string services = root_ + "/state/services";
  fs::create_directories(services);
  PosixPlatform without = Platform();
  EXPECT_EQ(without.QueryServiceState("A"), ServiceState::kUnknown);
  settings_.state_dir = root_ + "/state";
  PosixPlatform p = Platform();
  EXPECT_EQ(p.QueryServiceState("A"), ServiceState::kNotInstalled);
  WriteHost(services + "/A.service", "\"C:\\a.exe\"\n");
  EXPECT_EQ(p.QueryServiceState("A"), ServiceState::kStopped);
  std::string stat = ReadHost("/proc/self/stat");
  std::istringstream fields(stat.substr(stat.rfind(')') + 2));
  std::string field;
  for (int i = 0; i < 20; ++i) fields >> field;  // fields 3 to 22
  EXPECT_EQ(p.ServiceProcessId("A"), 0u);
  WriteHost(services + "/A.pid", std::to_string(getpid()) + " " + field + "\n");
  EXPECT_EQ(p.QueryServiceState("A"), ServiceState::kRunning);
  EXPECT_EQ(p.ServiceProcessId("A"), static_cast<uint32_t>(getpid()));
  WriteHost(services + "/A.pid", std::to_string(getpid()) + " 1\n");  // a reused pid
  EXPECT_EQ(p.QueryServiceState("A"), ServiceState::kStopped);
  EXPECT_EQ(p.ServiceProcessId("A"), 0u);
}

TEST_F(PosixProcesses, ChildOutputCanBeKeptInAFile) {
  settings_.child_output = root_ + "/child.log";
  EXPECT_EQ(Run(probe_ + " print first"), 0u);
  EXPECT_EQ(Run(probe_ + " print second"), 0u);
  EXPECT_EQ(ReadHost(root_ + "/child.log"), "first\nfirst\nsecond\nsecond\n");
}

// Children whose standard output this process reads through a pipe.
class PosixOutputPipes : public PosixProcesses {
 protected:
  // Starts the probe with args on the platform as set now, its output read
  // into *output.
  std::unique_ptr<Process> StartProbe(const std::string& args,
                                      std::unique_ptr<PipeReader>* output) {
    uint32_t error = 0;
    std::unique_ptr<Process> child = Platform().StartProgramReadingOutput(
        probe_, probe_ + " " + args, "C:\\work", output, &error);
    EXPECT_NE(child, nullptr) << error;
    EXPECT_NE(*output, nullptr);
    return child;
  }
  // StartProbe for the checks all platforms share.
  StartReadingProbe Starter() {
    return [this](const std::string& args, std::unique_ptr<PipeReader>* output) {
      return StartProbe(args, output);
    };
  }
};

TEST_F(PosixOutputPipes, ALargeOutputIsReadWholeAndInOrderWhileTheChildRuns) {
  CheckLargeOutputIsReadWhileTheChildRuns(Starter());
}

// The child's standard error goes where the children's output goes.
TEST_F(PosixOutputPipes, AChildThatEndsGivesTheEndOfItsOutput) {
  settings_.child_output = root_ + "/child.log";
  CheckAnEndedChildEndsItsOutput(Starter());
  EXPECT_EQ(ReadHost(root_ + "/child.log"), "hello\n");
}

TEST_F(PosixOutputPipes, EndingAChildInTheMiddleOfItsOutputEndsTheOutput) {
  CheckEndingAChildEndsItsOutput(Starter());
}

// The child's descriptor 1 is the pipe and no other descriptor of ours
// comes along: not a file opened without O_CLOEXEC, not the pipe's
// reading end. A program that cannot start gives no pipe.
TEST_F(PosixOutputPipes, OnlyThePipesWritingEndGoesIntoTheChild) {
  int leak = open(OnC("leak.txt").c_str(), O_CREAT | O_WRONLY, 0644);  // no O_CLOEXEC
  ASSERT_GE(leak, 3);
  std::unique_ptr<PipeReader> output;
  std::unique_ptr<Process> child = StartProbe("report report.txt", &output);
  close(leak);
  ASSERT_TRUE(child && output);
  EXPECT_EQ(ReadToEnd(*output), "");
  child->Wait(10000);
  std::vector<std::string> fds = ReportValues(OnC("work/report.txt"), "fd");
  ASSERT_GE(fds.size(), 3u);
  EXPECT_EQ(fds[0], "0>/dev/null");
  EXPECT_EQ(fds[1].rfind("1>pipe:", 0), 0u) << fds[1];
  EXPECT_EQ(fds[2], "2>/dev/null");
  for (size_t i = 3; i < fds.size(); ++i) {
    EXPECT_TRUE(fds[i].find("/proc/") != std::string::npos ||
                fds[i].find("report.txt") != std::string::npos)
        << fds[i];
  }
  std::unique_ptr<PipeReader> none;
  uint32_t error = 0;
  EXPECT_EQ(Platform().StartProgramReadingOutput("C:\\work\\missing.exe", "missing.exe", "C:\\work",
                                        &none, &error),
            nullptr);
  EXPECT_EQ(error, static_cast<uint32_t>(ENOENT));
  EXPECT_EQ(none, nullptr);
}

TEST_F(PosixProcesses, ShellOpenStartsTheProgramInItsFolderAndLetsItGo) {
  PosixPlatform p = Platform();
  WriteScript(OnC("work/app.sh"), "sleep 0.2\necho started > opened.txt\n");
  EXPECT_TRUE(p.ShellOpen("C:\\work\\app.sh", "C:\\work"));
  EXPECT_TRUE(WaitForFile(OnC("work/opened.txt"), 5000));
  EXPECT_FALSE(p.ShellOpen("C:\\work\\missing.exe", "C:\\work"));
  EXPECT_FALSE(p.ShellOpen("C:\\work\\app.sh", "C:\\missing"));
}

// A process is found by the name of the program it runs, in any ASCII
// case: a script by its own file name (comm, cut to 15 characters), a
// program started through a loader by its first argument; not once it has
// ended, even before it is reaped.
TEST_F(PosixProcesses, ProcessesAreFoundByTheirProgramsName) {
  // Names no other program on the machine has.
  const std::string script_name = "VelmorProbeLongScript.exe";
  PosixPlatform p = Platform();
  WriteScript(root_ + "/bin/" + script_name, "sleep 30\n");
  EXPECT_FALSE(p.ProcessRunning(script_name));
  // In a group of its own, which is ended as a whole with its shell's sleep.
  pid_t loaded = fork();
  if (loaded == 0) {
    setpgid(0, 0);
    execl("/bin/sh", "C:\\VelmorPay\\VelmorProbeLoaded.exe", "-c", "sleep 30",
          static_cast<char*>(nullptr));
    _exit(127);
  }
  setpgid(loaded, loaded);  // either side may be first
  // The script runs on this machine: it has its state folder.
  setenv("VELMOR_STATE", (root_ + "/state").c_str(), 1);
  uint32_t error = 0;
  std::unique_ptr<Process> script = p.StartProcess(script_name, "C:\\work", &error);
  unsetenv("VELMOR_STATE");
  ASSERT_NE(script, nullptr) << error;
  for (int i = 0; i < 200 && !p.ProcessRunning("velmorprobelongSCRIPT.EXE"); ++i) usleep(10000);
  EXPECT_TRUE(p.ProcessRunning("velmorprobelongSCRIPT.EXE"));
  EXPECT_TRUE(p.ProcessRunning("VelmorProbeLoaded.exe"));
  EXPECT_FALSE(p.ProcessRunning("VelmorProbeAbsent.exe"));
  EXPECT_FALSE(p.ProcessRunning("VelmorProbeLoaded"));
  // With a state folder, only the processes started with it count: not the
  // loaded one, like another test run's stand-ins on the same host.
  settings_.state_dir = root_ + "/state";
  EXPECT_TRUE(Platform().ProcessRunning(script_name));
  EXPECT_FALSE(Platform().ProcessRunning("VelmorProbeLoaded.exe"));
  script->End();
  kill(-loaded, SIGKILL);
  for (int i = 0; i < 200 && p.ProcessRunning("VelmorProbeLoaded.exe"); ++i) usleep(10000);
  EXPECT_FALSE(p.ProcessRunning("VelmorProbeLoaded.exe"));  // a zombie until reaped below
  EXPECT_FALSE(p.ProcessRunning(script_name));
  waitpid(loaded, nullptr, 0);
}

// Processes that end while the list is looked at (a busy till, a build
// beside the tests): a file of /proc whose process ended after it was
// opened fails to read (ESRCH). The look goes on without it and never
// throws, which would end a roll-back in its wait before anything is undone.
TEST_F(PosixProcesses, ProcessesEndingWhileTheListIsReadAreNoError) {
  PosixPlatform p = Platform();
  std::atomic<bool> stop{false};
  std::thread churn([&stop] {
    while (!stop.load()) {
      pid_t child = fork();
      if (child == 0) _exit(0);
      if (child > 0) waitpid(child, nullptr, 0);
    }
  });
  int thrown = 0;
  for (int i = 0; i < 300; ++i) {
    try {
      EXPECT_FALSE(p.ProcessRunning("VelmorProbeAbsent.exe"));
    } catch (const std::exception& e) {
      if (++thrown == 1) ADD_FAILURE() << e.what();
    }
  }
  stop.store(true);
  churn.join();
  EXPECT_EQ(thrown, 0);
}

// Whether 127.0.0.1:port takes a connection: yes while a socket listens
// there, no once it is closed.
TEST_F(PosixProcesses, ALocalPortAcceptsWhileSomethingListens) {
  PosixPlatform p = Platform();
  int listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(listener, 4), 0);
  socklen_t len = sizeof address;
  getsockname(listener, reinterpret_cast<sockaddr*>(&address), &len);
  uint16_t port = ntohs(address.sin_port);
  EXPECT_TRUE(p.LocalPortAccepts(port, 200));
  close(listener);
  EXPECT_FALSE(p.LocalPortAccepts(port, 200));
}

// Who listens on a local port: this process while its socket listens
// (on 127.0.0.1 or on every address), nobody once it is closed.
TEST_F(PosixProcesses, TheListenerOfALocalPortIsItsProcess) {
  PosixPlatform p = Platform();
  for (in_addr_t bound : {htonl(INADDR_LOOPBACK), htonl(INADDR_ANY)}) {
    int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = bound;
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(listener, 4), 0);
    socklen_t len = sizeof address;
    getsockname(listener, reinterpret_cast<sockaddr*>(&address), &len);
    uint16_t port = ntohs(address.sin_port);
    std::optional<PortListener> found = p.LocalPortListener(port);
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->pid, static_cast<uint32_t>(getpid()));
    EXPECT_FALSE(found->image.empty());
    close(listener);
    EXPECT_FALSE(p.LocalPortListener(port).has_value());
  }
}

TEST_F(PosixProcesses, SleepPausesTheWholeTime) {
  PosixPlatform p = Platform();
  auto start = Clock::now();
  p.Sleep(120);
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(120));
}

}  // namespace
}  // namespace velmor
