// The sync service on the fake platform: the replacement of a new
// installation, the restart of a full update, the stop before a copy and
// the registration a roll-back makes again, with exact log lines, commands
// with their time-outs and the pauses of their waits.
#include "engine/sync_service.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "collaborator_harness.h"

namespace velmor {
namespace {

using Lines = std::vector<std::string>;
using Sleeps = std::vector<uint32_t>;

// The 100 ms polls of a wait that keeps its whole bound.
Sleeps Polls(uint32_t bound_ms) { return Sleeps(bound_ms / 100, 100u); }

// Every command fails here, so the running service neither stops nor is
// deleted: those two waits keep their bounds (the 2 s and 3 s the step once
// paused); the program is gone at once.
Sleeps StopPhasePauses() {
  Sleeps pauses = Polls(2000);
  for (uint32_t p : Polls(3000)) pauses.push_back(p);
  return pauses;
}

const char kServer[] = "C:\\VelmorPay\\VelmorServis\\VelmorServer.exe";

struct SyncHarness : CollaboratorHarness {
  TSyncService sync{fake, log, runner, install_dir};

  // The installation folder, with the sync program when `with_program`;
  // every command exits 1 except "sc query", which exits with query_code
  // (-1: cannot start).
  explicit SyncHarness(bool with_program, int64_t query_code = 0) {
    fake.AddDir(install_dir);
    if (with_program) fake.AddFile(kServer, "exe");
    fake.on_run = [query_code](const std::string& cmd, const std::string&) {
      if (cmd.find("sc query") == std::string::npos) return FakeOutcome{true, 0, 1};
      if (query_code < 0) return FakeOutcome{false, 2, 0};
      return FakeOutcome{true, 0, static_cast<uint32_t>(query_code)};
    };
  }
};

const Lines kStopLines = {
    "  Eski servis durduruluyor...",
    "  > net stop VelmorService",
    "    (çıkış: 1)",
    "  VelmorServer.exe zorla kapatılıyor...",
    "  > taskkill /F /IM VelmorServer.exe",
    "    (çıkış: 1)",
    "  > taskkill /F /IM VelmorServer.exe",
    "    (çıkış: 1)",
    "  > sc delete VelmorService",
    "    (çıkış: 1)",
};

const Lines kStopCommands = {
    "net stop VelmorService @10000",
    "taskkill /F /IM VelmorServer.exe @5000",
    "taskkill /F /IM VelmorServer.exe @3000",
    "sc delete VelmorService @10000",
};

TEST(SyncService, WithoutTheProgramRemovesTheOldServiceAndStops) {
  SyncHarness h(false);
  h.sync.Replace();
  Lines expected = kStopLines;
  expected.push_back("  ! VelmorServer.exe bulunamadı - atlandı");
  EXPECT_EQ(h.lines, expected);
  EXPECT_EQ(h.fake.CommandsWithTimeouts(), kStopCommands);
  EXPECT_EQ(h.fake.Sleeps(), StopPhasePauses());
}

// The port's rule goes with the service: the collaborator opens it
// whatever the database's firewall option says (it is not told it).
TEST(SyncService, WithTheProgramRegistersStartsOpensPortAndChecks) {
  SyncHarness h(true);
  h.sync.Replace();

  Lines commands = kStopCommands;
  for (const char* c :
       {"\"C:\\VelmorPay\\VelmorServis\\VelmorServer.exe\" /install @10000",
        "net start VelmorService @10000",
        "netsh advfirewall firewall delete rule name=\"VelmorSync\" @3000",
        "netsh advfirewall firewall add rule name=\"VelmorSync\" dir=in "
        "action=allow protocol=tcp localport=3001 remoteip=localsubnet profile=private,domain "
        "program=\"C:\\VelmorPay\\VelmorServis\\VelmorServer.exe\" @5000",
        "sc query VelmorService @5000"}) {
    commands.push_back(c);
  }
  EXPECT_EQ(h.fake.CommandsWithTimeouts(), commands);
  // The service, still registered and running, needs no wait after
  // "/install" and "net start".
  EXPECT_EQ(h.fake.Sleeps(), StopPhasePauses());

  // The program registers itself from its own folder.
  Lines journal = h.fake.Journal();
  EXPECT_NE(std::find(journal.begin(), journal.end(),
                      std::string("run \"") + kServer + "\" /install | C:\\VelmorPay\\VelmorServis"),
            journal.end());

  Lines expected = kStopLines;
  for (const char* l :
       {"  VelmorServer install...", "  > VelmorServer.exe /install", "    (çıkış: 1)",
        "  net start VelmorService...", "  > net start VelmorService", "    (çıkış: 1)",
        "  > netsh advfirewall firewall delete rule name=\"VelmorSync\"", "    (çıkış: 1)",
        "  > netsh advfirewall firewall add rule name=\"VelmorSync\" dir=in action=allow "
        "protocol=tcp localport=3001 remoteip=localsubnet profile=private,domain "
        "program=\"C:\\VelmorPay\\VelmorServis\\VelmorServer.exe\"",
        "    (çıkış: 1)", "  > sc query VelmorService", "  OK - VelmorSync çalışıyor, Port 3001"}) {
    expected.push_back(l);
  }
  EXPECT_EQ(h.lines, expected);
}

// The registration is read back after "/install": a sound one adds no
// line; an unquoted path with a blank or a program outside the installation
// folder is a warning right after the registration.
TEST(SyncService, TheRegistrationIsReadBack) {
  struct Case {
    const char* command_line;
    Lines warnings;
  } cases[] = {
      {"\"C:\\VelmorPay\\VelmorServis\\VelmorServer.exe\" --service", {}},
      {"C:\\VelmorPay\\VelmorServis\\VelmorServer.exe", {}},
      {"C:\\Velmor Pay\\VelmorServer.exe --service",
       {"  ! UYARI: VelmorService servisinin program yolu tırnaksız ve boşluk içeriyor: "
        "C:\\Velmor Pay\\VelmorServer.exe --service (hesap: LocalSystem)",
        "  ! UYARI: VelmorService servisinin programı kurulum klasörü dışında: "
        "C:\\Velmor Pay\\VelmorServer.exe (hesap: LocalSystem)"}},
      {"\"C:\\Users\\kasa\\VelmorServer.exe\"",
       {"  ! UYARI: VelmorService servisinin programı kurulum klasörü dışında: "
        "C:\\Users\\kasa\\VelmorServer.exe (hesap: LocalSystem)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command_line);
    SyncHarness h(true);
    h.fake.service_configs["VelmorService"] = {"LocalSystem", c.command_line};
    h.sync.Replace();
    const Lines& lines = h.lines;
    auto install = std::find(lines.begin(), lines.end(), "  > VelmorServer.exe /install");
    ASSERT_NE(install, lines.end());
    Lines warnings;
    for (auto it = install; it != lines.end(); ++it) {
      if (it->rfind("  ! UYARI: VelmorService servisinin", 0) == 0) warnings.push_back(*it);
    }
    EXPECT_EQ(warnings, c.warnings);
    // The registration is logged as the manager holds it.
    EXPECT_NE(std::find(install, lines.end(), std::string("  Servis kaydı: VelmorService (hesap: ") +
                                                  "LocalSystem, komut: " + c.command_line + ")"),
              lines.end());
    EXPECT_EQ(std::count_if(lines.begin(), install, [](const std::string& l) {
                return l.find("servisinin") != std::string::npos;
              }), 0);
  }
}

// The full update's restart: deleted, registered and started anew, each
// wait ending as soon as its state holds.
TEST(SyncService, TheRestartRegistersTheServiceAnewAndChecksThatItRuns) {
  SyncHarness h(true);
  h.fake.on_run = [](const std::string&, const std::string&) { return FakeOutcome{true, 0, 0}; };
  h.sync.Restart();
  EXPECT_EQ(h.fake.CommandsWithTimeouts(),
            (Lines{"sc delete VelmorService @10000",
                   "\"C:\\VelmorPay\\VelmorServis\\VelmorServer.exe\" /install @10000",
                   "net start VelmorService @10000"}));
  EXPECT_EQ(h.lines, (Lines{"  > sc delete VelmorService", "  > VelmorServer.exe /install",
                            "  > net start VelmorService", "  OK"}));
  EXPECT_TRUE(h.fake.Sleeps().empty());
}

// Before a copy: "net stop", then the wait until the service has stopped
// and its program has ended, at most the bound given.
TEST(SyncService, TheStopWaitsForTheServiceAndItsProgram) {
  SyncHarness h(true);
  h.fake.on_run = [](const std::string&, const std::string&) { return FakeOutcome{true, 0, 0}; };
  h.fake.processes_running["VelmorServer.exe"] = {true, true, false};
  h.sync.Stop(1000);
  EXPECT_EQ(h.fake.CommandsWithTimeouts(), (Lines{"net stop VelmorService @10000"}));
  EXPECT_EQ(h.fake.Sleeps(), (Sleeps{100, 100}));

  SyncHarness never(true);
  never.fake.processes_running["VelmorServer.exe"] = {true};
  never.sync.Stop(1000);
  EXPECT_EQ(never.fake.Sleeps(), Polls(1000));
}

// A roll-back registers the service again only when its program is there
// and the service is not; the registration is not read back.
TEST(SyncService, RegisterIfMissingRegistersOnlyAMissingServiceWithItsProgram) {
  struct Case {
    bool program;
    ServiceState state;
    bool registers;
  } cases[] = {
      {true, ServiceState::kNotInstalled, true},
      {true, ServiceState::kStopped, false},
      {false, ServiceState::kNotInstalled, false},
  };
  for (const Case& c : cases) {
    SyncHarness h(c.program);
    h.fake.on_run = [](const std::string&, const std::string&) { return FakeOutcome{true, 0, 0}; };
    h.fake.service_states["VelmorService"] = {c.state};
    h.fake.service_configs["VelmorService"] = {"LocalSystem", "C:\\Elsewhere\\VelmorServer.exe"};
    h.sync.RegisterIfMissing();
    EXPECT_EQ(h.fake.CommandsWithTimeouts(),
              c.registers ? Lines{"\"C:\\VelmorPay\\VelmorServis\\VelmorServer.exe\" /install @10000"}
                          : Lines{})
        << c.program << " " << static_cast<int>(c.state);
    // The service still reads as not installed: the wait keeps its 3 s.
    EXPECT_EQ(h.fake.Sleeps(), c.registers ? Polls(3000) : Sleeps{});
    EXPECT_EQ(std::count_if(h.lines.begin(), h.lines.end(), [](const std::string& l) {
                return l.find("Servis kaydı") != std::string::npos;
              }), 0);
  }
}

}  // namespace
}  // namespace velmor
