// The sync service, shortcut and uninstall entry steps on the fake platform:
// exact log lines, commands with their time-outs, pauses, shell links, COM
// pairing and registry values.
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

#include "engine_harness.h"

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
const char kDesktop[] = "C:\\Users\\Public\\Desktop";

// An installation folder with the programs named; every command exits 1
// except "sc query", which exits with query_code (-1: cannot start).
void Prepare(EngineHarness& h, const Lines& programs, int64_t query_code = 0) {
  h.engine.SetInstallDir("C:\\VelmorPay");
  h.fake.AddDir("C:\\VelmorPay");
  for (const std::string& p : programs) h.fake.AddFile("C:\\VelmorPay\\" + p, "exe");
  h.fake.on_run = [query_code](const std::string& cmd, const std::string&) {
    if (cmd.find("sc query") == std::string::npos) return FakeOutcome{true, 0, 1};
    if (query_code < 0) return FakeOutcome{false, 2, 0};
    return FakeOutcome{true, 0, static_cast<uint32_t>(query_code)};
  };
  h.fake.shell_folders[ShellFolder::kCommonDesktop] = kDesktop;
  h.fake.AddDir(kDesktop);
}

const Lines kSyncStopLines = {
    Header(TStepId::kSyncService),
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

const Lines kSyncStopCommands = {
    "net stop VelmorService @10000",
    "taskkill /F /IM VelmorServer.exe @5000",
    "taskkill /F /IM VelmorServer.exe @3000",
    "sc delete VelmorService @10000",
};

TEST(SyncService, WithoutTheProgramRemovesTheOldServiceAndStops) {
  EngineHarness h;
  Prepare(h, {});
  h.peer().StepSyncService();
  Lines expected = kSyncStopLines;
  expected.push_back("  ! VelmorServer.exe bulunamadı - atlandı");
  EXPECT_EQ(h.Lines(), expected);
  EXPECT_EQ(h.fake.CommandsWithTimeouts(), kSyncStopCommands);
  EXPECT_EQ(h.fake.Sleeps(), StopPhasePauses());
}

TEST(SyncService, WithTheProgramRegistersStartsOpensPortAndChecks) {
  EngineHarness h;
  Prepare(h, {"VelmorServis\\VelmorServer.exe"});
  // The port's rule does not depend on the database firewall option.
  h.engine.SetOption(TOptionId::kFirewall, false);
  h.peer().StepSyncService();

  Lines commands = kSyncStopCommands;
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

  Lines expected = kSyncStopLines;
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
  EXPECT_EQ(h.Lines(), expected);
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
    EngineHarness h;
    Prepare(h, {"VelmorServis\\VelmorServer.exe"});
    h.fake.service_configs["VelmorService"] = {"LocalSystem", c.command_line};
    h.peer().StepSyncService();
    Lines lines = h.Lines();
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

TEST(Shortcuts, BothProgramsGiveTwoLinksUnderCom) {
  EngineHarness h;
  Prepare(h, {"VelmorPay.exe", "Baskio.exe"});
  h.peer().StepShortcuts();
  EXPECT_EQ(h.Lines(), (Lines{Header(TStepId::kShortcuts), "  Desktop yolu: C:\\Users\\Public\\Desktop",
                              "  VelmorPay.lnk OK", "  Baskio.lnk OK", "  OK"}));
  ASSERT_EQ(h.fake.shortcuts.size(), 2u);
  for (const char* name : {"VelmorPay", "Baskio"}) {
    const FakeShortcut& s = h.fake.shortcuts[std::string(kDesktop) + "\\" + name + ".lnk"];
    std::string target = std::string("C:\\VelmorPay\\") + name + ".exe";
    EXPECT_EQ(s.path, target);
    EXPECT_EQ(s.work_dir, "C:\\VelmorPay");
    EXPECT_EQ(s.description, name);
    EXPECT_EQ(s.icon, target);
    EXPECT_EQ(s.icon_index, 0);
  }
  EXPECT_EQ(h.fake.Journal(), (Lines{"com init", "com uninit"}));
}

TEST(Shortcuts, AMissingProgramSkipsOnlyItsOwnLink) {
  struct Case {
    Lines programs;
    Lines details;
  } cases[] = {
      {{"VelmorPay.exe"},
       {"  VelmorPay.lnk OK", "  ! Baskio.exe bulunamadı: C:\\VelmorPay\\Baskio.exe"}},
      {{"Baskio.exe"},
       {"  ! VelmorPay.exe bulunamadı: C:\\VelmorPay\\VelmorPay.exe", "  Baskio.lnk OK"}},
      {{},
       {"  ! VelmorPay.exe bulunamadı: C:\\VelmorPay\\VelmorPay.exe",
        "  ! Baskio.exe bulunamadı: C:\\VelmorPay\\Baskio.exe"}},
  };
  for (const Case& c : cases) {
    EngineHarness h;
    Prepare(h, c.programs);
    h.peer().StepShortcuts();
    Lines expected = {Header(TStepId::kShortcuts), "  Desktop yolu: C:\\Users\\Public\\Desktop"};
    expected.insert(expected.end(), c.details.begin(), c.details.end());
    expected.push_back("  OK");
    EXPECT_EQ(h.Lines(), expected);
    EXPECT_EQ(h.fake.shortcuts.size(), c.programs.size());
    EXPECT_EQ(h.fake.Journal(), (Lines{"com init", "com uninit"}));
  }
}

TEST(Shortcuts, AFailingLinkObjectIsReportedForEachAndComIsReleased) {
  EngineHarness h;
  Prepare(h, {"VelmorPay.exe", "Baskio.exe"});
  h.fake.shell_link_error = 0x80040154;  // REGDB_E_CLASSNOTREG
  h.peer().StepShortcuts();
  std::string reason = h.fake.ErrorText(0x80040154);
  EXPECT_EQ(h.Lines(), (Lines{Header(TStepId::kShortcuts), "  Desktop yolu: C:\\Users\\Public\\Desktop",
                              "  ! VelmorPay.lnk: " + reason, "  ! Baskio.lnk: " + reason, "  OK"}));
  EXPECT_TRUE(h.fake.shortcuts.empty());
  EXPECT_EQ(h.fake.Journal(), (Lines{"com init", "com uninit"}));
}

TEST(Shortcuts, ComIsReleasedWhenTheStepIsLeftByAnException) {
  EngineHarness h;
  Prepare(h, {});
  h.engine.SetOnLog([](const std::string& line) {
    if (line.find("bulunamadı") != std::string::npos) throw std::runtime_error("handler");
  });
  EXPECT_THROW(h.peer().StepShortcuts(), std::runtime_error);
  EXPECT_EQ(h.fake.Journal(), (Lines{"com init", "com uninit"}));
}

TEST(Shortcuts, CreateShortcutTakesTheWorkingFolderBeforeTheLastBackslash) {
  EngineHarness h;
  h.peer().CreateShortcut("D:\\Baskio.exe", "D:\\b.lnk", "B");
  EXPECT_EQ(h.fake.shortcuts["D:\\b.lnk"].work_dir, "D:");
  EXPECT_EQ(h.fake.ReadFile("D:\\b.lnk"), "lnk D:\\Baskio.exe");
}

Lines ValueList(EngineHarness& h) {
  Lines out;
  for (const FakeRegValue& v : h.fake.registry[kUninstallEntryKey]) {
    out.push_back(v.name + " " + v.type + " " + v.data);
  }
  return out;
}

const Lines kValuesWithoutIcon = {
    "DisplayName REG_SZ VelmorPay",
    "DisplayVersion REG_SZ 3.2.0",
    "Publisher REG_SZ VelmorPay",
    "InstallLocation REG_SZ C:\\VelmorPay",
    "UninstallString REG_SZ \"C:\\VelmorPay\\Uninstall VelmorPay.exe\"",
    "QuietUninstallString REG_SZ \"C:\\VelmorPay\\Uninstall VelmorPay.exe\" /VERYSILENT "
    "/SUPPRESSMSGBOXES",
    "NoModify REG_DWORD 1",
    "NoRepair REG_DWORD 1",
};

TEST(UninstallEntry, WritesTheValuesInOrderWithTheIconWhenTheAppExists) {
  EngineHarness h;
  Prepare(h, {"VelmorPay.exe", "Uninstall VelmorPay.exe"});
  h.peer().StepUninstallEntry();
  EXPECT_EQ(h.Lines(),
            (Lines{Header(TStepId::kUninstallEntry),
                   "  Uninstaller EXE OK: C:\\VelmorPay\\Uninstall VelmorPay.exe", "  Registry OK",
                   "  OK"}));
  Lines expected = kValuesWithoutIcon;
  expected.push_back("DisplayIcon REG_SZ C:\\VelmorPay\\VelmorPay.exe,0");
  EXPECT_EQ(ValueList(h), expected);
  EXPECT_EQ(h.fake.registry.size(), 1u);
}

TEST(UninstallEntry, WithoutTheProgramsTheValuesStillPointToTheUninstaller) {
  EngineHarness h;
  Prepare(h, {});
  h.peer().StepUninstallEntry();
  EXPECT_EQ(h.Lines(),
            (Lines{Header(TStepId::kUninstallEntry),
                   "  ! Uninstaller EXE bulunamadı: C:\\VelmorPay\\Uninstall VelmorPay.exe",
                   "  Registry OK", "  OK"}));
  EXPECT_EQ(ValueList(h), kValuesWithoutIcon);
}

TEST(UninstallEntry, RegistryFailuresAreWarningsAndTheStepEndsOk) {
  struct Case {
    uint32_t open_error, write_error;
    std::string warning;
  } cases[] = {
      {5, 0, "  ! Registry anahtarı açılamadı"},
      {0, 5, "  ! Registry hatası: Sistem hatası 5"},
  };
  for (const Case& c : cases) {
    EngineHarness h;
    Prepare(h, {"VelmorPay.exe", "Uninstall VelmorPay.exe"});
    h.fake.registry_open_error = c.open_error;
    h.fake.registry_write_error = c.write_error;
    h.peer().StepUninstallEntry();
    EXPECT_EQ(h.Lines(),
              (Lines{Header(TStepId::kUninstallEntry),
                     "  Uninstaller EXE OK: C:\\VelmorPay\\Uninstall VelmorPay.exe", c.warning,
                     "  OK"}));
    EXPECT_TRUE(ValueList(h).empty());
  }
}

}  // namespace
}  // namespace velmor
