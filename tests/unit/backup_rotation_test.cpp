// The backup folder's names on the fake platform: a new backup's name after
// the local time, never that of a file already there; which entries are
// backups, newest first; and pruning to the newest N, oldest first, where
// nothing but a backup is ever deleted and a backup that will not go is
// reported and left.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/backup_rotation.h"
#include "fake_platform.h"

namespace velmor {
namespace {

using Names = std::vector<std::string>;
const char kInstall[] = "C:\\VelmorPay";
const char kFolder[] = "C:\\VelmorPay\\Yedekler";

std::string In(const std::string& name) { return std::string(kFolder) + "\\" + name; }

// A fake whose backup folder holds these files.
void Fill(FakePlatform& fake, const Names& files) {
  fake.AddDir(kFolder);
  for (const std::string& name : files) fake.AddFile(In(name), "gz");
}

// What is left in the backup folder, by name, sorted.
Names Left(FakePlatform& fake) {
  Names out;
  for (const std::string& path : fake.Tree(kFolder)) out.push_back(path.substr(sizeof(kFolder)));
  return out;
}

TEST(BackupRotation, TheFolderAndTheNameForALocalTime) {
  EXPECT_EQ(BackupFolder(kInstall), kFolder);
  EXPECT_EQ(BackupFileName("20261214103000"), "zuvevuvi_20261214_103000.sql.gz");
  EXPECT_EQ(BackupFileName("20270105053107", 2), "zuvevuvi_20270105_053107_2.sql.gz");
  for (const char* bad : {"", "2026121410300", "202612141030000", "2026121410300x"}) {
    EXPECT_EQ(BackupFileName(bad), "") << bad;
  }
}

TEST(BackupRotation, ANewBackupNeverTakesTheNameOfWhatIsThere) {
  struct Case {
    const char* name;
    Names files;
    std::string timestamp;
    std::optional<std::string> path;
  };
  const Case cases[] = {
      {"an empty folder", {}, "20261214103000", In("zuvevuvi_20261214_103000.sql.gz")},
      {"another second's backup", {"zuvevuvi_20261214_102959.sql.gz"}, "20261214103000",
       In("zuvevuvi_20261214_103000.sql.gz")},
      {"a backup of the same second", {"zuvevuvi_20261214_103000.sql.gz"}, "20261214103000",
       In("zuvevuvi_20261214_103000_2.sql.gz")},
      {"the same name in capitals",
       {"ZUVEVUVI_20261214_103000.SQL.GZ", "zuvevuvi_20261214_103000_2.sql.gz"},
       "20261214103000", In("zuvevuvi_20261214_103000_3.sql.gz")},
      {"a malformed local time", {}, "2026-12-14", std::nullopt},
  };
  for (const Case& c : cases) {
    FakePlatform fake;
    Fill(fake, c.files);
    fake.timestamp = c.timestamp;
    EXPECT_EQ(NewBackupPath(fake, kFolder), c.path) << c.name;
  }
  FakePlatform fake;
  fake.AddDir(In("zuvevuvi_20261214_103000.sql.gz"));
  EXPECT_EQ(NewBackupPath(fake, kFolder), In("zuvevuvi_20261214_103000_2.sql.gz"))
      << "a folder of that name";
  Names full = {"zuvevuvi_20261214_103000.sql.gz"};
  for (int nth = 2; nth <= 99; ++nth) full.push_back(BackupFileName("20261214103000", nth));
  Fill(fake, full);
  EXPECT_EQ(NewBackupPath(fake, kFolder), std::nullopt) << "every suffix taken";
}

TEST(BackupRotation, OnlyNamesOfThePatternAreBackupsNewestFirst) {
  FakePlatform fake;
  Fill(fake, {
                 "zuvevuvi_20261214_103000.sql.gz",
                 "zuvevuvi_20261214_103000_2.sql.gz",
                 "zuvevuvi_20261214_103000_10.sql.gz",
                 "zuvevuvi_20250101_000000.sql.gz",
                 "ZUVEVUVI_20270105_053107.SQL.GZ",
                 // none of these is a backup
                 "zuvevuvi_20261214_103000.sql",
                 "zuvevuvi_20261214_103000.sql.gz.tmp",
                 "zuvevuvi_2026121_4103000.sql.gz",
                 "zuvevuvi_20261214_10300.sql.gz",
                 "zuvevuvi_2026121x_103000.sql.gz",
                 "zuvevuvi_20261214-103000.sql.gz",
                 "zuvevuvi_20261214_103000_1.sql.gz",
                 "zuvevuvi_20261214_103000_02.sql.gz",
                 "zuvevuvi_20261214_103000_100.sql.gz",
                 "zuvevuvi_20261214_103000_.sql.gz",
                 "zuvevuvi_20261214_103000x.sql.gz",
                 "other_20261214_103000.sql.gz",
                 "xzuvevuvi_20261214_103000.sql.gz",
                 "notlar.txt",
             });
  fake.AddDir(In("zuvevuvi_20280101_000000.sql.gz"));  // a folder, not a backup
  EXPECT_EQ(ListBackups(fake, kFolder), (Names{
                                            "ZUVEVUVI_20270105_053107.SQL.GZ",
                                            "zuvevuvi_20261214_103000_10.sql.gz",
                                            "zuvevuvi_20261214_103000_2.sql.gz",
                                            "zuvevuvi_20261214_103000.sql.gz",
                                            "zuvevuvi_20250101_000000.sql.gz",
                                        }));
  FakePlatform none;
  EXPECT_TRUE(ListBackups(none, kFolder).empty()) << "no folder";
}

TEST(BackupRotation, PruningKeepsTheNewestNAndDeletesOnlyBackupsOldestFirst) {
  const Names seven = {
      "zuvevuvi_20260101_090000.sql.gz", "zuvevuvi_20260102_090000.sql.gz",
      "zuvevuvi_20260103_090000.sql.gz", "zuvevuvi_20260104_090000.sql.gz",
      "zuvevuvi_20260104_090000_2.sql.gz", "zuvevuvi_20260105_090000.sql.gz",
      "zuvevuvi_20260106_090000.sql.gz",
  };
  struct Case {
    const char* name;
    Names files;
    size_t keep;
    Names left;
  };
  const Case cases[] = {
      {"seven, five kept", seven, 5,
       {"zuvevuvi_20260103_090000.sql.gz", "zuvevuvi_20260104_090000.sql.gz",
        "zuvevuvi_20260104_090000_2.sql.gz", "zuvevuvi_20260105_090000.sql.gz",
        "zuvevuvi_20260106_090000.sql.gz"}},
      {"seven, one kept", seven, 1, {"zuvevuvi_20260106_090000.sql.gz"}},
      {"seven, none asked: one kept", seven, 0, {"zuvevuvi_20260106_090000.sql.gz"}},
      {"a suffix is newer than its second", seven, 3,
       {"zuvevuvi_20260104_090000_2.sql.gz", "zuvevuvi_20260105_090000.sql.gz",
        "zuvevuvi_20260106_090000.sql.gz"}},
      {"fewer than kept", {seven[0], seven[1]}, 5, {seven[0], seven[1]}},
      {"exactly as many as kept", seven, 7, seven},
      {"other files stay",
       {seven[0], seven[1], seven[2], "notlar.txt", "zuvevuvi_20200101_000000.sql"}, 1,
       {"notlar.txt", "zuvevuvi_20200101_000000.sql", seven[2]}},
      {"an empty folder", {}, 5, {}},
  };
  for (const Case& c : cases) {
    FakePlatform fake;
    Fill(fake, c.files);
    Names deleted;
    fake.before_change = [&](const std::string& op, const std::string& path) {
      if (op == "delete") deleted.push_back(path.substr(sizeof(kFolder)));
    };
    Names logged;
    EXPECT_TRUE(PruneBackups(fake, kFolder, c.keep, [&](const std::string& l) {
                  logged.push_back(l);
                }).empty())
        << c.name;
    EXPECT_EQ(Left(fake), c.left) << c.name;
    EXPECT_TRUE(std::is_sorted(deleted.begin(), deleted.end())) << c.name << ": oldest first";
    EXPECT_TRUE(logged.empty()) << c.name;
  }
}

TEST(BackupRotation, ABackupThatWillNotGoIsReportedAndTheRestStillGo) {
  FakePlatform fake;
  Fill(fake, {"zuvevuvi_20260101_090000.sql.gz", "zuvevuvi_20260102_090000.sql.gz",
              "zuvevuvi_20260103_090000.sql.gz", "zuvevuvi_20260104_090000.sql.gz"});
  fake.on_delete = [](const std::string& path) {
    return path.find("20260102") == std::string::npos;  // held open by another program
  };
  Names logged;
  Names left = PruneBackups(fake, kFolder, 1, [&](const std::string& l) { logged.push_back(l); });
  const std::string stuck = In("zuvevuvi_20260102_090000.sql.gz");
  EXPECT_EQ(left, Names{stuck});
  EXPECT_EQ(logged, Names{"  ! UYARI: Eski yedek silinemedi: " + stuck});
  EXPECT_EQ(Left(fake),
            (Names{"zuvevuvi_20260102_090000.sql.gz", "zuvevuvi_20260104_090000.sql.gz"}));
}

}  // namespace
}  // namespace velmor
