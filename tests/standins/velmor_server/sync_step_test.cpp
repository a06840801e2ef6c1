// The sync service step end to end on POSIX: the engine through the POSIX
// platform, the cmd.exe stand-in for net, sc, taskkill and netsh, and the
// VelmorServer.exe stand-in, which registers itself and then listens on
// 127.0.0.1:3001. Every service started here is stopped again.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "engine/step_plan.h"
#include "engine_harness.h"
#include "platform/posix_platform.h"

namespace velmor {
namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

const char kProgram[] = "C:\\VelmorPay\\VelmorServis\\VelmorServer.exe";

// The process has not ended: it exists and is no zombie (an ended process
// stays one until whoever adopted it reaps it).
bool Runs(pid_t pid) {
  // Signal 0 delivers nothing; it only asks whether the pid exists.
  if (kill(pid, 0) != 0) return false;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  // The line reads like "812 (VelmorServer.ex) Z 1". The name may itself hold spaces or brackets,
  // so the last ")" is the one that ends it, and the state letter stands two characters further
  // on.
  size_t paren = text.rfind(')');
  // Text that cannot be parsed counts as running, so a failed read is not taken for an ended
  // process.
  return paren == std::string::npos || text.size() < paren + 3 || text[paren + 2] != 'Z';
}

bool PortAccepts(int port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Connecting is the whole check: no data is sent, and the service closes each connection it
  // accepts.
  bool ok = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  close(fd);
  return ok;
}

std::string Read(const std::string& host) {
  std::ifstream in(host, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The log without the runner's exit-code lines, whose values are the
// stand-ins' business.
Lines WithoutExitCodes(const Lines& lines) {
  Lines out;
  for (const std::string& l : lines) {
    // rfind with position 0 tests only the start of the line.
    if (l.rfind("    (çıkış: ", 0) != 0) out.push_back(l);
  }
  return out;
}

// The exit-code line right after a command line, or "" when it ended with 0.
std::string ExitLineAfter(const Lines& lines, const std::string& command) {
  // Looks at the first occurrence only, which matters for a command logged twice such as taskkill.
  // A command on the very last line has no line after it and counts as not found.
  for (size_t i = 0; i + 1 < lines.size(); ++i) {
    if (lines[i] == command) return lines[i + 1].rfind("    (", 0) == 0 ? lines[i + 1] : "";
  }
  // This text is not empty, so a test that expects "" fails and names the missing command.
  return "command not found: " + command;
}

class SyncStep : public ::testing::Test {
 protected:
  void SetUp() override {
    // Checked before anything is set up: with a foreign listener on the port, PortAccepts would
    // report success without our service.
    ASSERT_FALSE(PortAccepts(3001)) << "port 3001 is in use";
    std::string pattern = fs::temp_directory_path().string() + "/velmor-sync-XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    fs::create_directories(root_ + "/c/VelmorPay");
    fs::create_directories(root_ + "/state");
    // platform_ and engine_ are members and so are built before SetUp runs; the platform has to
    // read these variables when it is used, not when it is built.
    setenv("VELMOR_DRIVES", ("C=" + root_ + "/c").c_str(), 1);
    setenv("VELMOR_PATH", VELMOR_STANDINS_DIR, 1);
    setenv("VELMOR_STANDINS", VELMOR_STANDINS_DIR, 1);
    setenv("VELMOR_STATE", (root_ + "/state").c_str(), 1);
    engine_.SetOnLog([this](const std::string& line) { lines_.push_back(line); });
    engine_.SetInstallDir("C:\\VelmorPay");
  }

  void TearDown() override {
    uint32_t error = 0;
    if (auto p = platform_.StartProcess("cmd.exe /C \"net stop VelmorService\"", "C:\\VelmorPay",
                                        &error)) {
      p->Wait(20000);
    }
    for (const char* var : {"VELMOR_DRIVES", "VELMOR_PATH", "VELMOR_STANDINS", "VELMOR_STATE"}) {
      unsetenv(var);
    }
    std::error_code ec;
    fs::remove_all(root_, ec);
  }

  void InstallProgram() {
    fs::create_directories(root_ + "/c/VelmorPay/VelmorServis");
    // copy_file keeps the permission bits, so the copy can be executed; it throws when the target
    // exists, so call this once a test.
    fs::copy_file(VELMOR_SERVER_EXE, root_ + "/c/VelmorPay/VelmorServis/VelmorServer.exe");
  }

  // The pid of the running service, from the cmd.exe stand-in's state.
  pid_t ServicePid() {
    std::istringstream in(Read(root_ + "/state/services/VelmorService.pid"));
    // Stays 0 when the pid file is missing or holds no number. Check for that before using it with
    // kill, where pid 0 means the caller's whole process group.
    pid_t pid = 0;
    in >> pid;
    return pid;
  }

  std::string Service() { return root_ + "/state/services/VelmorService.service"; }

  std::string root_;
  // Must stay above engine_, which is built from it: members are constructed in this order and
  // destroyed in reverse.
  PosixPlatform platform_;
  TSetupEngine engine_{platform_};
  Lines lines_;
};

const Lines kStopPart = {
    StepHeaderLine(TStepId::kSyncService), "  Eski servis durduruluyor...",
    "  > net stop VelmorService",          "  VelmorServer.exe zorla kapatılıyor...",
    "  > taskkill /F /IM VelmorServer.exe", "  > taskkill /F /IM VelmorServer.exe",
    "  > sc delete VelmorService",
};

TEST_F(SyncStep, RegistersStartsOpensThePortAndReplacesARunningService) {
  InstallProgram();
  EngineTestPeer(engine_).StepSyncService();

  Lines expected = kStopPart;
  for (const char* l :
       {"  VelmorServer install...", "  > VelmorServer.exe /install",
        "  Servis kaydı: VelmorService (hesap: LocalSystem, komut: "
        "\"C:\\VelmorPay\\VelmorServis\\VelmorServer.exe\" /service)",
        "  net start VelmorService...",
        "  > net start VelmorService",
        "  > netsh advfirewall firewall delete rule name=\"VelmorSync\"",
        "  > netsh advfirewall firewall add rule name=\"VelmorSync\" dir=in action=allow "
        "protocol=tcp localport=3001 remoteip=localsubnet profile=private,domain "
        "program=\"C:\\VelmorPay\\VelmorServis\\VelmorServer.exe\"",
        "  > sc query VelmorService", "  OK - VelmorSync çalışıyor, Port 3001"}) {
    expected.push_back(l);
  }
  // On a first run there is no service to stop or delete, so those commands may fail; their exit
  // codes are left out here, and the ones that must succeed are checked below.
  EXPECT_EQ(WithoutExitCodes(lines_), expected);
  for (const char* ok : {"  > VelmorServer.exe /install", "  > net start VelmorService",
                         "  > netsh advfirewall firewall add rule name=\"VelmorSync\" dir=in "
                         "action=allow protocol=tcp localport=3001 remoteip=localsubnet "
                         "profile=private,domain "
                         "program=\"C:\\VelmorPay\\VelmorServis\\VelmorServer.exe\""}) {
    EXPECT_EQ(ExitLineAfter(lines_, ok), "") << ok;
  }

  // Written by the program's own /install: the quoted path with its switch, then the start type.
  EXPECT_EQ(Read(Service()), "\"" + std::string(kProgram) + "\" /service\nauto\n");
  EXPECT_TRUE(PortAccepts(3001));
  EXPECT_NE(Read(root_ + "/state/firewall/VelmorSync.rule")
                .find("dir=in action=allow protocol=tcp localport=3001"),
            std::string::npos);
  std::string journal = Read(root_ + "/state/journal.log");
  // The journal holds the folder as the child sees it, a host path. Finding it shows that both
  // calls ran in the program's folder, and by its full quoted path although the log shows the
  // short name.
  std::string folder = " | " + root_ + "/c/VelmorPay/VelmorServis\n";
  EXPECT_NE(journal.find("\"" + std::string(kProgram) + "\" /install" + folder), std::string::npos);
  EXPECT_NE(journal.find("\"" + std::string(kProgram) + "\" /service" + folder), std::string::npos);

  // A second run stops the running service and starts a fresh one.
  pid_t first = ServicePid();
  // Without this check a missing pid file would give 0, and Runs(0) would ask about this test's
  // own process group.
  ASSERT_GT(first, 0);
  // Emptied so that the last line below can only come from the second run.
  lines_.clear();
  EngineTestPeer(engine_).StepSyncService();
  EXPECT_EQ(lines_.back(), "  OK - VelmorSync çalışıyor, Port 3001");
  // A new pid alone would not show that the old process ended, and an open port would not tell
  // which process holds it, so all three are checked.
  EXPECT_NE(ServicePid(), first);
  EXPECT_FALSE(Runs(first)) << "the first service still runs";
  EXPECT_TRUE(PortAccepts(3001));
}

TEST_F(SyncStep, WithoutTheProgramAnOldServiceIsRemovedAndNotReplaced) {
  fs::create_directories(root_ + "/state/services");
  // Only the registration is planted, with no pid file and no process, so there is something to
  // delete but nothing running.
  std::ofstream(Service()) << "\"" << kProgram << "\" /service\n";
  EngineTestPeer(engine_).StepSyncService();
  Lines expected = kStopPart;
  expected.push_back("  ! VelmorServer.exe bulunamadı - atlandı");
  EXPECT_EQ(WithoutExitCodes(lines_), expected);
  // The planted registration lets sc delete succeed, so no exit-code line follows it.
  EXPECT_EQ(ExitLineAfter(lines_, "  > sc delete VelmorService"), "");
  EXPECT_FALSE(fs::exists(Service()));
  // The step leaves before its netsh commands when the program is missing, so no port is opened
  // for it.
  EXPECT_FALSE(fs::exists(root_ + "/state/firewall/VelmorSync.rule"));
}

}  // namespace
}  // namespace velmor
