// A committed update whose backup cannot be emptied (a program still runs
// from the previous VelmorPay.exe that was moved into it) on the fake
// platform: the commit says so and marks the file for deletion at the next
// start, under a name of its own; the next updates go on instead of being
// refused, and delete the leftover once it can go. A backup with a journal
// (a roll-back still owed) is never taken for a leftover.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/backup_leftovers.h"
#include "engine_harness.h"

namespace velmor {
namespace {

using Lines = std::vector<std::string>;
const char kInstall[] = "C:\\VelmorPay";
const char kSrc[] = "C:\\Temp\\src";

// The folders in the installation folder whose names start "update.backup".
std::vector<std::string> BackupFolders(FakePlatform& fake) {
  std::vector<std::string> out;
  std::vector<DirEntry> entries;
  fake.ListDir(kInstall, &entries);
  for (const DirEntry& e : entries) {
    if (Lower(e.name).rfind("update.backup", 0) == 0) out.push_back(e.name);
  }
  std::sort(out.begin(), out.end());
  return out;
}

// While *running, a VelmorPay.exe in a backup folder cannot be deleted, and
// a folder holding it cannot be renamed, as Windows has it for a program
// that runs.
void ProgramRunsFromTheBackup(FakePlatform& fake, const bool* running) {
  auto in_backup = [](const std::string& path) {
    return Lower(path).rfind("c:\\velmorpay\\update.backup", 0) == 0;
  };
  fake.on_delete = [=](const std::string& path) {
    return !(*running && in_backup(path) && Lower(path).size() > 13 &&
             Lower(path).compare(Lower(path).size() - 14, 14, "\\velmorpay.exe") == 0);
  };
  fake.on_rename = [=](const std::string& from, const std::string&) {
    return *running && Lower(from) == "c:\\velmorpay\\update.backup" ? 5u : 0u;
  };
}

// One full update of version `version` over what `installed` holds (or a
// fresh tree), with the program running from the backup while *running.
struct UpdateRun {
  EngineHarness h;
  UpdateRun(FakePlatform* installed, const std::string& version, const bool* running,
            std::vector<std::string> hex) {
    h.fake.exe_path = "C:\\Downloads\\VelmorPayUpdate-" + version + ".exe";
    h.fake.random_hex = std::move(hex);
    if (installed) {
      h.fake.AddDir(kInstall);
      for (const std::string& path : installed->Tree(kInstall)) {
        if (installed->DirExists(path)) h.fake.AddDir(path);
        else h.fake.AddFile(path, installed->ReadFile(path));
      }
    } else {
      h.fake.AddFile(std::string(kInstall) + "\\VelmorPay.exe", "exe 1");
      h.fake.AddFile(std::string(kInstall) + "\\resources\\app.asar", "asar 1");
      h.fake.AddFile(std::string(kInstall) + "\\VelmorServis\\VelmorServer.exe", "srv");
    }
    h.fake.AddFile(std::string(kSrc) + "\\VelmorPay.exe", "exe " + version);
    h.fake.AddFile(std::string(kSrc) + "\\resources\\app.asar", "asar " + version);
    ProgramRunsFromTheBackup(h.fake, running);
    h.engine.SetInstallDir(kInstall);
    h.engine.SetSourceDir(kSrc);
    h.engine.SetOption(TOptionId::kDesktopShortcut, false);
    h.engine.DetectExistingInstall();
    h.Run();
  }
};

TEST(BackupLeftovers, AnUndeletableBackupNeitherHidesNorBlocksTheNextUpdate) {
  bool running = true;
  const std::string aside1 = "C:\\VelmorPay\\update.backup-00000000000000a1";
  const std::string aside2 = "C:\\VelmorPay\\update.backup-00000000000000b2";
  // The update commits; what it could not delete is named, moved aside and
  // marked for deletion at the next start.
  UpdateRun first(nullptr, "2.0.0", &running, {"00000000000000a1"});
  ASSERT_TRUE(first.h.success) << first.h.error;
  Lines lines = first.h.Lines();
  EXPECT_TRUE(Contains(lines, "  ! UYARI: Önceki sürümün dosyası silinemedi (kullanımda): " + aside1 +
                                  "\\VelmorPay.exe - bilgisayar yeniden başlatıldığında silinecek"));
  Lines journal = first.h.fake.Journal();
  auto mark1 = std::find(journal.begin(), journal.end(), "delete at reboot " + aside1 + "\\VelmorPay.exe");
  auto mark2 = std::find(journal.begin(), journal.end(), "delete at reboot " + aside1);
  EXPECT_NE(mark1, journal.end());
  EXPECT_NE(mark2, journal.end());
  EXPECT_LT(mark1, mark2);  // the file before its folder
  for (const std::string& line : journal) {
    EXPECT_EQ(Lower(line).find("delete at reboot c:\\velmorpay\\update.backup\\"), std::string::npos);
  }
  EXPECT_EQ(BackupFolders(first.h.fake), (std::vector<std::string>{"update.backup-00000000000000a1"}));
  EXPECT_EQ(first.h.fake.ReadFile(aside1 + "\\VelmorPay.exe"), "exe 1");

  // The next update, the program still running: it is not refused.
  UpdateRun second(&first.h.fake, "3.0.0", &running, {"00000000000000a1", "00000000000000b2"});
  ASSERT_TRUE(second.h.success) << second.h.error;
  EXPECT_EQ(second.h.fake.ReadFile("C:\\VelmorPay\\VelmorPay.exe"), "exe 3.0.0");
  EXPECT_EQ(BackupFolders(second.h.fake),
            (std::vector<std::string>{"update.backup-00000000000000a1", "update.backup-00000000000000b2"}));
  EXPECT_EQ(second.h.fake.ReadFile(aside2 + "\\VelmorPay.exe"), "exe 2.0.0");

  // Once the program has ended the next update sweeps every leftover.
  running = false;
  UpdateRun third(&second.h.fake, "4.0.0", &running, {});
  ASSERT_TRUE(third.h.success) << third.h.error;
  EXPECT_EQ(BackupFolders(third.h.fake), std::vector<std::string>{});
  EXPECT_EQ(third.h.fake.ReadFile("C:\\VelmorPay\\VelmorPay.exe"), "exe 4.0.0");
}

// Only folders of the leftover's exact name an administrator owns are
// swept; a backup with a journal is a roll-back still owed, and neither it
// nor the journal is touched by an update, which is refused.
TEST(BackupLeftovers, OnlyCommittedLeftoversAreMovedOrSwept) {
  FakePlatform fake;
  const std::string i = std::string(kInstall) + "\\";
  fake.AddFile(i + "update.backup-0123456789abcdef\\a.dll", "ours");
  fake.AddFile(i + "update.backup-0123456789abcde\\a.dll", "15 digits");
  fake.AddFile(i + "update.backup-1123456789abcdef\\a.dll", "planted");
  fake.owners[i + "update.backup-1123456789abcdef"] = "S-1-5-21-1-2-3-1001";
  fake.AddFile("C:\\Outside\\keep.txt", "keep");
  fake.AddLink(i + "update.backup-2123456789abcdef", true);
  SweepLeftovers(fake, kInstall);
  EXPECT_FALSE(fake.Exists(i + "update.backup-0123456789abcdef"));
  EXPECT_TRUE(fake.Exists(i + "update.backup-0123456789abcde\\a.dll"));
  EXPECT_TRUE(fake.Exists(i + "update.backup-1123456789abcdef\\a.dll"));
  EXPECT_TRUE(fake.Exists("C:\\Outside\\keep.txt"));

  bool running = true;
  EngineHarness h;
  h.fake.exe_path = "C:\\Downloads\\VelmorPayUpdate-2.0.0.exe";
  h.fake.AddFile(i + "VelmorPay.exe", "exe 1");
  h.fake.AddFile(i + "update.backup\\VelmorPay.exe", "exe 0");
  h.fake.AddFile(i + "update.journal", "VELMORPAY-UPDATE 1\r\nR VelmorPay.exe\r\n");
  h.fake.AddFile(std::string(kSrc) + "\\VelmorPay.exe", "exe 2");
  ProgramRunsFromTheBackup(h.fake, &running);
  // The roll-back cannot put the previous file back while it is in use.
  h.fake.on_rename = [](const std::string& from, const std::string&) {
    return Lower(from).find("update.backup") != std::string::npos ? 32u : 0u;
  };
  h.engine.SetInstallDir(kInstall);
  h.engine.SetSourceDir(kSrc);
  h.engine.DetectExistingInstall();
  h.Run();
  EXPECT_FALSE(h.success);
  EXPECT_EQ(h.fake.ReadFile(i + "update.backup\\VelmorPay.exe"), "exe 0");
  EXPECT_TRUE(h.fake.Exists(i + "update.journal"));
  EXPECT_EQ(BackupFolders(h.fake), std::vector<std::string>{"update.backup"});
}

}  // namespace
}  // namespace velmor
