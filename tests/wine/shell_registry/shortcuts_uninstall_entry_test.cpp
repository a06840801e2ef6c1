// The engine's shortcuts and uninstall entry through the real Windows
// platform: the desktop links read back through the shell, and the uninstall
// key's values in the 32-bit view, none in the 64-bit one. The key is left
// in place for the script that runs this program, which queries it with
// reg.exe afterwards.
#include "platform/win32_windows.h"

#include <gtest/gtest.h>
#include <objbase.h>

#include "engine/shortcuts.h"
#include "engine/uninstall_entry.h"
#include "uninstall_entry_fixture.h"
#include "win32_read_back.h"

namespace velmor {
namespace {

const char kInstallDir[] = "C:\\VelmorPay";

// The shortcuts and the entry on the system's platform, for kInstallDir,
// whose log lines are collected.
struct SystemCollaborators {
  std::vector<std::string> lines;
  TLogLine log = [this](const std::string& line) { lines.push_back(line); };
  std::string install_dir = kInstallDir;
  std::string version = "3.2.0";
  TShortcuts shortcuts{SystemPlatform(), log, install_dir};
  TUninstallEntry entry{SystemPlatform(), log, install_dir, version};
};

void InstallPrograms() {
  CreateDirectoryW(L"C:\\VelmorPay", nullptr);
  for (const char* exe : {"VelmorPay.exe", "Baskio.exe", "Uninstall VelmorPay.exe"}) {
    WriteTestFile(std::string(kInstallDir) + "\\" + exe, "MZ");
  }
}

TEST(EngineOnWindows, ShortcutsOnTheDesktopPointAtThePrograms) {
  InstallPrograms();
  SystemCollaborators s;
  std::string desktop = s.shortcuts.DesktopPath();
  // An older file of that name is replaced.
  WriteTestFile(desktop + "\\VelmorPay.lnk", "old");
  s.shortcuts.Place();
  EXPECT_EQ(s.lines, (std::vector<std::string>{"  Desktop yolu: " + desktop, "  VelmorPay.lnk OK",
                                               "  Baskio.lnk OK", "  OK"}));

  CoInitialize(nullptr);
  for (const char* name : {"VelmorPay", "Baskio"}) {
    std::string target = std::string(kInstallDir) + "\\" + name + ".exe";
    LinkProperties props = LoadLink(desktop + "\\" + name + ".lnk");
    EXPECT_EQ(props.target, target) << name;
    EXPECT_EQ(props.work_dir, kInstallDir) << name;
    EXPECT_EQ(props.description, name) << name;
    EXPECT_EQ(props.icon, target) << name;
    EXPECT_EQ(props.icon_index, 0) << name;
  }
  CoUninitialize();
}

TEST(EngineOnWindows, TheUninstallEntryHasItsValuesInThe32BitView) {
  InstallPrograms();
  DeleteKey(kUninstallEntryKey, KEY_WOW64_32KEY);
  // An older entry: its values are overwritten, foreign ones stay.
  uint32_t error = 0;
  {
    std::unique_ptr<RegistryKey> old =
        SystemPlatform().CreateLocalMachineKey32(kUninstallEntryKey, &error);
    ASSERT_TRUE(old);
    old->SetString("DisplayVersion", "3.1.0");
    old->SetString("HelpLink", "https://example.invalid/");
  }
  SystemCollaborators s;
  s.entry.Write();
  EXPECT_EQ(s.lines,
            (std::vector<std::string>{"  Uninstaller EXE OK: C:\\VelmorPay\\Uninstall VelmorPay.exe",
                                      "  Registry OK", "  OK"}));

  struct Expected {
    const char* name;
    const char* text;  // null for a number
    DWORD number;
  } expected[] = {
      {"DisplayName", "VelmorPay", 0},
      {"DisplayVersion", "3.2.0", 0},
      {"Publisher", "VelmorPay", 0},
      {"InstallLocation", "C:\\VelmorPay", 0},
      {"UninstallString", "\"C:\\VelmorPay\\Uninstall VelmorPay.exe\"", 0},
      {"QuietUninstallString",
       "\"C:\\VelmorPay\\Uninstall VelmorPay.exe\" /VERYSILENT /SUPPRESSMSGBOXES", 0},
      {"NoModify", nullptr, 1},
      {"NoRepair", nullptr, 1},
      {"DisplayIcon", "C:\\VelmorPay\\VelmorPay.exe,0", 0},
      {"HelpLink", "https://example.invalid/", 0},
  };
  for (const Expected& e : expected) {
    std::optional<RegValue> v = ReadValue(kUninstallEntryKey, e.name, KEY_WOW64_32KEY);
    ASSERT_TRUE(v) << e.name;
    if (e.text) {
      EXPECT_EQ(v->type, static_cast<DWORD>(REG_SZ)) << e.name;
      EXPECT_EQ(v->text, e.text) << e.name;
      EXPECT_EQ(v->size, (Wide(e.text).size() + 1) * sizeof(wchar_t)) << e.name;
    } else {
      EXPECT_EQ(v->type, static_cast<DWORD>(REG_DWORD)) << e.name;
      EXPECT_EQ(v->number, e.number) << e.name;
    }
  }
  EXPECT_EQ(CountValues(kUninstallEntryKey, KEY_WOW64_32KEY), 10);
  EXPECT_EQ(CountValues(kUninstallEntryKey, KEY_WOW64_64KEY), -1);
}

}  // namespace
}  // namespace velmor
