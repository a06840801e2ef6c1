// The command runner on the fake platform: the command lines as the
// programs get them, the folders they run in, exit codes, a
// program that cannot start, and the password masked in the log.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/uCommands.h"
#include "engine_harness.h"

namespace velmor {
namespace {

using Lines = std::vector<std::string>;

TEST(CommandRunner, RunCmdRunsTheSystemFoldersToolInTheSystemFolder) {
  EngineHarness h;
  h.engine.SetInstallDir("C:\\VelmorPay");
  h.fake.AddDir("C:\\VelmorPay");
  h.fake.on_run = [](const std::string&, const std::string&) { return FakeOutcome{true, 0, 0}; };
  auto peer = h.peer();
  EXPECT_EQ(peer.RunCmd("netsh advfirewall firewall delete rule name=\"ZuvevuVI\"", 3000), 0);
  EXPECT_EQ(h.fake.Journal(),
            (Lines{"run netsh advfirewall firewall delete rule name=\"ZuvevuVI\" | "
                   "C:\\Windows\\system32",
                   "wait 3000"}));
  // The program is the system folder's, named by its full path: never one
  // found through PATH, beside the installer or in the installation folder.
  EXPECT_EQ(h.fake.Programs(), (Lines{"C:\\Windows\\system32\\netsh.exe"}));
  EXPECT_EQ(h.Lines(), (Lines{"  > netsh advfirewall firewall delete rule name=\"ZuvevuVI\""}));
}

// Each of the system's tools by its full path in the system folder, with
// the command line as given.
TEST(CommandRunner, EveryToolIsTheSystemFolders) {
  struct Case {
    std::string command_line;
    const char* program;
  } cases[] = {
      {commands::NetStart("ZuvevuVI"), "C:\\Windows\\system32\\net.exe"},
      {commands::NetStop("VelmorService"), "C:\\Windows\\system32\\net.exe"},
      {commands::ScQuery("ZuvevuVI"), "C:\\Windows\\system32\\sc.exe"},
      {commands::ScStartAuto("ZuvevuVI"), "C:\\Windows\\system32\\sc.exe"},
      {commands::TaskKill("VelmorPay.exe"), "C:\\Windows\\system32\\taskkill.exe"},
      {commands::AddFirewallRule("VelmorSync", 3001, "C:\\VelmorPay\\VelmorServis\\VelmorServer.exe"),
       "C:\\Windows\\system32\\netsh.exe"},
  };
  for (const Case& c : cases) {
    EngineHarness h;
    h.engine.SetInstallDir("C:\\VelmorPay");
    h.fake.AddDir("C:\\VelmorPay");
    h.fake.on_run = [](const std::string&, const std::string&) { return FakeOutcome{true, 0, 0}; };
    EXPECT_EQ(h.peer().RunCmd(c.command_line, 3000), 0);
    EXPECT_EQ(h.fake.Programs(), (Lines{c.program})) << c.command_line;
    EXPECT_EQ(h.fake.Commands(), (Lines{c.command_line}));
  }
}

TEST(CommandRunner, ExitCodesAreLoggedUnsignedAndReturnedSigned) {
  struct Case {
    uint32_t code;
    int32_t result;
    const char* line;
  } cases[] = {
      {1, 1, "    (çıkış: 1)"},
      {259, 259, "    (çıkış: 259)"},
      {2147483648u, INT32_MIN, "    (çıkış: 2147483648)"},
      {4294967295u, -1, "    (çıkış: 4294967295)"},
  };
  for (const Case& c : cases) {
    EngineHarness h;
    h.engine.SetInstallDir("C:\\VelmorPay");
    h.fake.AddDir("C:\\VelmorPay");
    h.fake.on_run = [&](const std::string&, const std::string&) {
      return FakeOutcome{true, 0, c.code};
    };
    EXPECT_EQ(h.peer().RunCmd("sc query VelmorService", 5000), c.result);
    EXPECT_EQ(h.Lines(), (Lines{"  > sc query VelmorService", c.line}));
    // Still running at the time-out (259): ended before the next command,
    // so that it cannot act on what comes after it.
    Lines journal = h.fake.Journal();
    EXPECT_EQ(journal.back() == "end", c.code == kStillActive);
    EXPECT_EQ(journal[1], "wait 5000");
  }
}

TEST(CommandRunner, AProgramThatCannotStartGivesMinusOneAndTheSystemsReason) {
  EngineHarness h;
  h.engine.SetInstallDir("C:\\VelmorPay");
  h.fake.on_run = [](const std::string&, const std::string&) { return FakeOutcome{false, 2, 0}; };
  EXPECT_EQ(h.peer().RunCmd("net stop VelmorService", 10000), -1);
  EXPECT_EQ(h.Lines(), (Lines{"  > net stop VelmorService",
                              "  ! Çalıştırılamadı: " + h.fake.ErrorText(2)}));
  EXPECT_EQ(h.fake.Journal().size(), 1u);  // nothing waited for
}

// A new installation's first step stops what runs before the installation
// folder exists: its commands start all the same, in the system folder.
TEST(CommandRunner, CommandsRunOnACleanTillWhereTheInstallFolderIsNotThereYet) {
  EngineHarness h;
  h.engine.SetInstallDir("D:\\VelmorPay");  // does not exist yet
  EXPECT_EQ(h.peer().RunCmd("taskkill /F /IM VelmorPay.exe", 3000), 0);
  EXPECT_EQ(h.Lines(), (Lines{"  > taskkill /F /IM VelmorPay.exe"}));
  EXPECT_EQ(h.fake.Journal()[0], "run taskkill /F /IM VelmorPay.exe | "
                                 "C:\\Windows\\system32");
}

TEST(CommandRunner, RunExeQuotesThePathMasksThePasswordAndRunsInTheProgramsFolder) {
  EngineHarness h;
  h.fake.AddDir("C:\\Program Files\\Velmor Pay\\mariadb\\bin");
  auto peer = h.peer();
  std::string exe = "C:\\Program Files\\Velmor Pay\\mariadb\\bin\\mariadb.exe";
  peer.RunExe(exe, "-h 127.0.0.1 -u root -P 3307 -phguqjz639 -e \"SELECT 1\"", 10000);
  peer.RunExe(exe, "", 1000);
  h.engine.SetDbRootPassword("");
  peer.RunExe(exe, "--password=x", 1000);
  EXPECT_EQ(h.Lines(), (Lines{"  > mariadb.exe -h 127.0.0.1 -u root -P 3307 -p*** -e \"SELECT 1\"",
                              "  > mariadb.exe ", "  > mariadb.exe --password=x"}));
  EXPECT_EQ(h.fake.Journal()[0],
            "run \"" + exe + "\" -h 127.0.0.1 -u root -P 3307 -phguqjz639 -e \"SELECT 1\" | "
            "C:\\Program Files\\Velmor Pay\\mariadb\\bin");
  EXPECT_EQ(h.fake.Journal()[2], "run \"" + exe + "\"  | C:\\Program Files\\Velmor Pay\\mariadb\\bin");
}

}  // namespace
}  // namespace velmor
