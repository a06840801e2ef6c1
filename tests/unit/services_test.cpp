// The shortcut and uninstall entry steps on the fake platform: exact log
// lines, shell links, COM pairing and registry values.
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

#include "engine_harness.h"

namespace velmor {
namespace {

using Lines = std::vector<std::string>;

const char kDesktop[] = "C:\\Users\\Public\\Desktop";

// An installation folder with the programs named.
void Prepare(EngineHarness& h, const Lines& programs) {
  h.engine.SetInstallDir("C:\\VelmorPay");
  h.fake.AddDir("C:\\VelmorPay");
  for (const std::string& p : programs) h.fake.AddFile("C:\\VelmorPay\\" + p, "exe");
  h.fake.shell_folders[ShellFolder::kCommonDesktop] = kDesktop;
  h.fake.AddDir(kDesktop);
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

// With no programs, the first missing-program line makes the log handler throw while COM is open.
// The exception must reach the caller, and the journal must still show exactly one release.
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
  // The last backslash of "D:\Baskio.exe" is at index 2, so the working folder is the first two
  // characters, "D:", without a trailing backslash.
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

// The uninstaller's path contains a blank, so it is quoted in both commands, and the silent
// switches stand outside the quotes. The icon is left out because it depends on whether the
// application exists.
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
