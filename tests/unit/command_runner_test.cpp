// The command runner on the fake platform: the command lines as the
// programs get them, the folders they run in, exit codes, a program that
// cannot start, a program still running at its time-out, the password
// masked in the log, and the waits: what each kind of condition takes as
// holding, the order the conditions are looked at in and the bound.
#include "engine/command_runner.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/commands.h"
#include "engine_harness.h"

namespace velmor {
namespace {

using Lines = std::vector<std::string>;
using Pauses = std::vector<uint32_t>;

// A runner on the fake platform whose log lines are collected.
struct RunnerHarness {
  FakePlatform fake;
  Lines lines;
  std::string password = "hguqjz639";
  TCommandRunner runner{fake, [this](const std::string& m) { lines.push_back(m); }, password};
};

TEST(CommandRunner, RunCmdRunsTheSystemFoldersToolInTheSystemFolder) {
  RunnerHarness h;
  h.fake.on_run = [](const std::string&, const std::string&) { return FakeOutcome{true, 0, 0}; };
  EXPECT_EQ(h.runner.RunCmd("netsh advfirewall firewall delete rule name=\"ZuvevuVI\"", 3000), 0);
  EXPECT_EQ(h.fake.Journal(),
            (Lines{"run netsh advfirewall firewall delete rule name=\"ZuvevuVI\" | "
                   "C:\\Windows\\system32",
                   "wait 3000"}));
  // The program is the system folder's, named by its full path: never one
  // found through PATH, beside the installer or in the installation folder.
  EXPECT_EQ(h.fake.Programs(), (Lines{"C:\\Windows\\system32\\netsh.exe"}));
  EXPECT_EQ(h.lines, (Lines{"  > netsh advfirewall firewall delete rule name=\"ZuvevuVI\""}));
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
    RunnerHarness h;
    h.fake.on_run = [](const std::string&, const std::string&) { return FakeOutcome{true, 0, 0}; };
    EXPECT_EQ(h.runner.RunCmd(c.command_line, 3000), 0);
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
    RunnerHarness h;
    h.fake.on_run = [&](const std::string&, const std::string&) {
      return FakeOutcome{true, 0, c.code};
    };
    EXPECT_EQ(h.runner.RunCmd("sc query VelmorService", 5000), c.result);
    EXPECT_EQ(h.lines, (Lines{"  > sc query VelmorService", c.line}));
    // Still running at the time-out (259): ended before the next command,
    // so that it cannot act on what comes after it.
    Lines journal = h.fake.Journal();
    EXPECT_EQ(journal.back() == "end", c.code == kStillActive);
    EXPECT_EQ(journal[1], "wait 5000");
  }
}

TEST(CommandRunner, AProgramThatCannotStartGivesMinusOneAndTheSystemsReason) {
  RunnerHarness h;
  h.fake.on_run = [](const std::string&, const std::string&) { return FakeOutcome{false, 2, 0}; };
  EXPECT_EQ(h.runner.RunCmd("net stop VelmorService", 10000), -1);
  EXPECT_EQ(h.lines, (Lines{"  > net stop VelmorService",
                              "  ! Çalıştırılamadı: " + h.fake.ErrorText(2)}));
  EXPECT_EQ(h.fake.Journal().size(), 1u);  // nothing waited for
}

// A new installation's first step stops what runs before the installation
// folder exists: its commands start all the same, in the system folder,
// which is the only folder there is.
TEST(CommandRunner, CommandsRunOnACleanTillWhereTheInstallFolderIsNotThereYet) {
  RunnerHarness h;
  EXPECT_EQ(h.runner.RunCmd("taskkill /F /IM VelmorPay.exe", 3000), 0);
  EXPECT_EQ(h.lines, (Lines{"  > taskkill /F /IM VelmorPay.exe"}));
  EXPECT_EQ(h.fake.Journal()[0], "run taskkill /F /IM VelmorPay.exe | "
                                 "C:\\Windows\\system32");
}

TEST(CommandRunner, RunExeQuotesThePathMasksThePasswordAndRunsInTheProgramsFolder) {
  RunnerHarness h;
  h.fake.AddDir("C:\\Program Files\\Velmor Pay\\mariadb\\bin");
  std::string exe = "C:\\Program Files\\Velmor Pay\\mariadb\\bin\\mariadb.exe";
  h.runner.RunExe(exe, "-h 127.0.0.1 -u root -P 3307 -phguqjz639 -e \"SELECT 1\"", 10000);
  h.runner.RunExe(exe, "", 1000);
  h.password = "";
  h.runner.RunExe(exe, "--password=x", 1000);
  EXPECT_EQ(h.lines, (Lines{"  > mariadb.exe -h 127.0.0.1 -u root -P 3307 -p*** -e \"SELECT 1\"",
                              "  > mariadb.exe ", "  > mariadb.exe --password=x"}));
  EXPECT_EQ(h.fake.Journal()[0],
            "run \"" + exe + "\" -h 127.0.0.1 -u root -P 3307 -phguqjz639 -e \"SELECT 1\" | "
            "C:\\Program Files\\Velmor Pay\\mariadb\\bin");
  EXPECT_EQ(h.fake.Journal()[2], "run \"" + exe + "\"  | C:\\Program Files\\Velmor Pay\\mariadb\\bin");
}

// A program still running at its time-out: a client command is ended before
// the next one; a database tool is given more time, never ended, and its
// later exit code is the result.
TEST(CommandRunner, AProgramPastItsTimeOutIsEndedOrGivenTimeToFinish) {
  struct Case {
    TAtTimeout at_timeout;
    Lines journal_tail;
    int32_t result;
  } cases[] = {
      {TAtTimeout::kEnd, {"wait 10000", "end"}, 259},
      {TAtTimeout::kLetFinish, {"wait 10000", "wait 300000"}, 259},
  };
  for (const Case& c : cases) {
    RunnerHarness h;
    h.fake.AddDir("D:\\VelmorPay\\mariadb\\bin");
    h.fake.on_run = [](const std::string&, const std::string&) {
      return FakeOutcome{true, 0, kStillActive};
    };
    EXPECT_EQ(h.runner.RunExe("D:\\VelmorPay\\mariadb\\bin\\mariadb.exe", "-e x", 10000,
                              c.at_timeout),
              c.result);
    Lines journal = h.fake.Journal();
    EXPECT_EQ(Lines(journal.begin() + 1, journal.end()), c.journal_tail);
    EXPECT_EQ(h.lines.back(), "    (çıkış: 259)");
  }
}

using K = TWaitCondition::TKind;
using S = ServiceState;

// What each kind of condition takes as holding, looked at once (bound 0:
// no pause). A manager that cannot be asked (kUnknown) holds none of the
// service conditions.
TEST(CommandRunnerWaits, EachKindOfConditionHoldsForItsAnswersOnly) {
  struct Case {
    K kind;
    S state;
    bool holds;
  } cases[] = {
      {K::kServiceStopped, S::kStopped, true},      {K::kServiceStopped, S::kNotInstalled, true},
      {K::kServiceStopped, S::kStopPending, false}, {K::kServiceStopped, S::kRunning, false},
      {K::kServiceStopped, S::kUnknown, false},     {K::kServiceGone, S::kNotInstalled, true},
      {K::kServiceGone, S::kStopped, false},        {K::kServiceGone, S::kUnknown, false},
      {K::kServiceRegistered, S::kStopped, true},   {K::kServiceRegistered, S::kRunning, true},
      {K::kServiceRegistered, S::kNotInstalled, false},
      {K::kServiceRegistered, S::kUnknown, false},  {K::kServiceRunning, S::kRunning, true},
      {K::kServiceRunning, S::kStartPending, false}, {K::kServiceRunning, S::kUnknown, false},
  };
  for (const Case& c : cases) {
    RunnerHarness h;
    h.fake.service_states["ZuvevuVI"] = {c.state};
    EXPECT_EQ(h.runner.WaitUntil({{c.kind, "ZuvevuVI"}}, 0), c.holds)
        << static_cast<int>(c.kind) << " " << static_cast<int>(c.state);
    EXPECT_TRUE(h.fake.Sleeps().empty());
  }
  for (bool running : {false, true}) {
    RunnerHarness h;
    h.fake.processes_running["mariadb.exe"] = {running};
    EXPECT_EQ(h.runner.WaitUntil({{K::kProcessGone, "mariadb.exe"}}, 0), !running);
  }
  for (bool accepting : {false, true}) {
    RunnerHarness h;
    h.fake.ports_accepting[3307] = {accepting};
    EXPECT_EQ(h.runner.WaitUntil({{K::kPortAccepting, "", 3307}}, 0), accepting);
  }
}

// The port is held by the service's own process, or the system cannot tell
// who holds it (the step then asks the server itself); another program's
// listener never satisfies the wait.
TEST(CommandRunnerWaits, APortHeldByAnotherProgramIsNotTheServices) {
  struct Case {
    const char* what;
    std::optional<PortListener> listener;
    bool holds;
  } cases[] = {
      {"the service's own process", PortListener{4242, "mariadbd.exe"}, true},
      {"another program", PortListener{77, "mysqld.exe"}, false},
      {"the system cannot tell", std::nullopt, true},
  };
  for (const Case& c : cases) {
    RunnerHarness h;
    h.fake.service_pids["ZuvevuVI"] = 4242;
    h.fake.port_listeners[3307] = c.listener;
    EXPECT_EQ(h.runner.WaitUntil({{K::kPortHeldByService, "ZuvevuVI", 3307}}, 0), c.holds)
        << c.what;
  }
}

// The conditions are looked at in order, one that has held is not looked at
// again, and a poll of 100 ms separates two looks; the last pause is cut to
// what is left of the bound.
TEST(CommandRunnerWaits, ConditionsAreLookedAtInOrderUntilAllHoldOrTheBoundPasses) {
  struct Case {
    const char* what;
    std::vector<bool> first, second;  // a process that runs: true
    uint32_t bound_ms;
    bool held;
    Pauses pauses;
    int first_looks, second_looks;
  } cases[] = {
      {"both at once", {false}, {false}, 1000, true, {}, 1, 1},
      {"the second after the first", {true, true, false}, {true, false}, 1000, true,
       {100, 100, 100}, 3, 2},
      {"never, a bound of whole polls", {true}, {false}, 300, false, {100, 100, 100}, 4, 0},
      {"never, the last pause cut short", {true}, {false}, 250, false, {100, 100, 50}, 4, 0},
  };
  for (const Case& c : cases) {
    RunnerHarness h;
    h.fake.processes_running["a.exe"] = c.first;
    h.fake.processes_running["b.exe"] = c.second;
    EXPECT_EQ(h.runner.WaitUntil(waits::ProcessesGone({"a.exe", "b.exe"}), c.bound_ms), c.held)
        << c.what;
    EXPECT_EQ(h.fake.Sleeps(), c.pauses) << c.what;
    EXPECT_EQ(h.fake.process_queries["a.exe"], c.first_looks) << c.what;
    EXPECT_EQ(h.fake.process_queries["b.exe"], c.second_looks) << c.what;
  }
}

}  // namespace
}  // namespace velmor
