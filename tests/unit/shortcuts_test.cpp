// The desktop shortcuts on the fake platform: the desktop chosen, exact log
// lines, shell links and COM pairing.
#include "engine/shortcuts.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "collaborator_harness.h"

namespace velmor {
namespace {

using Lines = std::vector<std::string>;

const char kDesktop[] = "C:\\Users\\Public\\Desktop";

// An installation folder with the programs named, and the all-users desktop.
struct ShortcutsHarness : CollaboratorHarness {
  TShortcuts shortcuts{fake, log, install_dir};

  explicit ShortcutsHarness(const Lines& programs = {}) {
    fake.AddDir(install_dir);
    for (const std::string& p : programs) fake.AddFile(install_dir + "\\" + p, "exe");
    fake.shell_folders[ShellFolder::kCommonDesktop] = kDesktop;
    fake.AddDir(kDesktop);
  }
};

TEST(Shortcuts, DesktopPathPrefersTheAllUsersDesktop) {
  FakePlatform fake;
  const std::string install_dir = "C:\\VelmorPay";
  TShortcuts shortcuts(fake, [](const std::string&) {}, install_dir);
  fake.shell_folders[ShellFolder::kAppData] = "C:\\Users\\kasa\\AppData\\Roaming";
  EXPECT_EQ(shortcuts.DesktopPath(), "C:\\Users\\kasa\\AppData\\Roaming\\Desktop");
  fake.shell_folders[ShellFolder::kUserDesktop] = "C:\\Users\\kasa\\Desktop";
  fake.shell_folders[ShellFolder::kCommonDesktop] = "C:\\Users\\Public\\Desktop";
  // Folders the shell names but that do not exist are passed over.
  EXPECT_EQ(shortcuts.DesktopPath(), "C:\\Users\\kasa\\AppData\\Roaming\\Desktop");
  fake.AddDir("C:\\Users\\kasa\\Desktop");
  EXPECT_EQ(shortcuts.DesktopPath(), "C:\\Users\\kasa\\Desktop");
  fake.AddDir("C:\\Users\\Public\\Desktop");
  EXPECT_EQ(shortcuts.DesktopPath(), "C:\\Users\\Public\\Desktop");
  fake.shell_folders.clear();
  EXPECT_EQ(shortcuts.DesktopPath(), "\\Desktop");
}

TEST(Shortcuts, BothProgramsGiveTwoLinksUnderCom) {
  ShortcutsHarness h({"VelmorPay.exe", "Baskio.exe"});
  h.shortcuts.Place();
  EXPECT_EQ(h.lines, (Lines{"  Desktop yolu: C:\\Users\\Public\\Desktop", "  VelmorPay.lnk OK",
                            "  Baskio.lnk OK", "  OK"}));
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
    ShortcutsHarness h(c.programs);
    h.shortcuts.Place();
    Lines expected = {"  Desktop yolu: C:\\Users\\Public\\Desktop"};
    expected.insert(expected.end(), c.details.begin(), c.details.end());
    expected.push_back("  OK");
    EXPECT_EQ(h.lines, expected);
    EXPECT_EQ(h.fake.shortcuts.size(), c.programs.size());
    EXPECT_EQ(h.fake.Journal(), (Lines{"com init", "com uninit"}));
  }
}

TEST(Shortcuts, AFailingLinkObjectIsReportedForEachAndComIsReleased) {
  ShortcutsHarness h({"VelmorPay.exe", "Baskio.exe"});
  h.fake.shell_link_error = 0x80040154;  // REGDB_E_CLASSNOTREG
  h.shortcuts.Place();
  std::string reason = h.fake.ErrorText(0x80040154);
  EXPECT_EQ(h.lines, (Lines{"  Desktop yolu: C:\\Users\\Public\\Desktop",
                            "  ! VelmorPay.lnk: " + reason, "  ! Baskio.lnk: " + reason, "  OK"}));
  EXPECT_TRUE(h.fake.shortcuts.empty());
  EXPECT_EQ(h.fake.Journal(), (Lines{"com init", "com uninit"}));
}

TEST(Shortcuts, ComIsReleasedWhenPlacingIsLeftByAnException) {
  FakePlatform fake;
  const std::string install_dir = "C:\\VelmorPay";
  TShortcuts shortcuts(
      fake,
      [](const std::string& line) {
        if (line.find("bulunamadı") != std::string::npos) throw std::runtime_error("handler");
      },
      install_dir);
  EXPECT_THROW(shortcuts.Place(), std::runtime_error);
  EXPECT_EQ(fake.Journal(), (Lines{"com init", "com uninit"}));
}

TEST(Shortcuts, CreateTakesTheWorkingFolderBeforeTheLastBackslash) {
  ShortcutsHarness h;
  h.shortcuts.Create("D:\\Baskio.exe", "D:\\b.lnk", "B");
  EXPECT_EQ(h.fake.shortcuts["D:\\b.lnk"].work_dir, "D:");
  EXPECT_EQ(h.fake.ReadFile("D:\\b.lnk"), "lnk D:\\Baskio.exe");
}

}  // namespace
}  // namespace velmor
