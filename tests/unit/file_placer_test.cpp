// The file placer on the fake platform, alone: with undo off it writes over
// the installation and leaves nothing to roll back; with undo on every
// change goes through the update's transaction, so that a roll-back puts
// the folder back byte for byte, and a previous file is never deleted.
#include <gtest/gtest.h>

#include <map>

#include "engine/file_placer.h"
#include "engine/update_journal.h"
#include "engine/update_transaction.h"
#include "fake_platform.h"

namespace velmor {
namespace {

const char kInstall[] = "C:\\VelmorPay";
const std::string kI = std::string(kInstall) + "\\";
const std::string kS = "C:\\Temp\\src\\";

// Every path below the installation folder with its content.
std::map<std::string, std::string> Snapshot(FakePlatform& fake) {
  std::map<std::string, std::string> out;
  for (const std::string& path : fake.Tree(kInstall)) {
    out[path] = fake.DirExists(path) ? "<dir>" : fake.ReadFile(path);
  }
  return out;
}

struct PlacerTest : ::testing::Test {
  FakePlatform fake;
  void SetUp() override {
    fake.AddFile(kI + "VelmorPay.exe", "old exe");
    fake.AddFile(kI + "resources\\app.asar", "old asar");
    fake.AddFile(kS + "VelmorPay.exe", "new exe");
    fake.AddFile(kS + "locales\\tr.pak", "new tr");
    fake.AddFile(kS + "app.asar", "new asar");
  }
  // The same work for either placer: a new folder, a file over an
  // installed one, a new file, and app.asar staged and published.
  void PlaceEverything(TFilePlacer& placer) {
    uint32_t error = 0;
    placer.MakeFolder(kI + "locales\\tr");
    EXPECT_TRUE(placer.PlaceFile(kS + "VelmorPay.exe", kI + "VelmorPay.exe", &error));
    EXPECT_TRUE(placer.PlaceFile(kS + "locales\\tr.pak", kI + "locales\\tr\\tr.pak", &error));
    std::string staged = placer.StagingPath(kI + "resources\\app.asar");
    EXPECT_TRUE(fake.CopyFile(kS + "app.asar", staged, &error));
    EXPECT_TRUE(placer.ClearTarget(kI + "resources\\app.asar", &error));
    EXPECT_TRUE(placer.Publish(staged, kI + "resources\\app.asar", &error));
  }
  void ExpectNewFilesInPlace() {
    EXPECT_EQ(fake.ReadFile(kI + "VelmorPay.exe"), "new exe");
    EXPECT_EQ(fake.ReadFile(kI + "locales\\tr\\tr.pak"), "new tr");
    EXPECT_EQ(fake.ReadFile(kI + "resources\\app.asar"), "new asar");
    EXPECT_FALSE(fake.Exists(kI + "resources\\app.asar.new"));
  }
};

TEST_F(PlacerTest, UndoOffWritesOverTheInstallationAndLeavesNothingToRollBack) {
  TFilePlacer placer(fake, nullptr);
  EXPECT_FALSE(placer.EveryFileRequired());
  EXPECT_EQ(placer.StagingPath(kI + "resources\\app.asar"), kI + "resources\\app.asar");
  PlaceEverything(placer);
  ExpectNewFilesInPlace();
  EXPECT_FALSE(fake.Exists(kI + TUpdateJournal::kFileName));
  EXPECT_FALSE(fake.Exists(kI + TUpdateJournal::kBackupName));
  EXPECT_FALSE(RollBackUpdate(fake, kInstall).found);
}

TEST_F(PlacerTest, UndoOnKeepsThePreviousVersionForTheRollBack) {
  auto before = Snapshot(fake);
  TUpdateTransaction update(fake, kInstall);
  update.Begin();
  TFilePlacer placer(fake, &update);
  EXPECT_TRUE(placer.EveryFileRequired());
  PlaceEverything(placer);
  ExpectNewFilesInPlace();
  EXPECT_EQ(fake.ReadFile(kI + "update.backup\\VelmorPay.exe"), "old exe");
  EXPECT_EQ(fake.ReadFile(kI + "update.backup\\resources\\app.asar"), "old asar");
  RollBackResult result = RollBackUpdate(fake, kInstall);
  EXPECT_TRUE(result.complete);
  EXPECT_EQ(Snapshot(fake), before);
}

// An archive in use cannot be moved aside: the staged copy waits beside it
// and the installed one stays until it can be.
TEST_F(PlacerTest, UndoOnAnInstalledArchiveInUseIsNotClearedAndTheStagedCopyIsRolledBack) {
  auto before = Snapshot(fake);
  TUpdateTransaction update(fake, kInstall);
  update.Begin();
  TFilePlacer placer(fake, &update);
  fake.on_rename = [](const std::string& from, const std::string&) {
    return from.find("app.asar") != std::string::npos && from.find(".new") == std::string::npos
               ? 32u : 0u;
  };
  uint32_t error = 0;
  std::string staged = placer.StagingPath(kI + "resources\\app.asar");
  EXPECT_EQ(staged, kI + "resources\\app.asar.new");
  EXPECT_TRUE(fake.CopyFile(kS + "app.asar", staged, &error));
  EXPECT_FALSE(placer.ClearTarget(kI + "resources\\app.asar", &error));
  EXPECT_EQ(error, 32u);
  EXPECT_EQ(fake.ReadFile(kI + "resources\\app.asar"), "old asar");
  fake.on_rename = nullptr;
  EXPECT_TRUE(RollBackUpdate(fake, kInstall).complete);
  EXPECT_EQ(Snapshot(fake), before);
}

// Before another attempt: undo off deletes what a failed copy left; undo on
// never deletes dest, which a failed attempt has put back as the previous
// file.
TEST_F(PlacerTest, ClearForRetryDeletesOnlyWithUndoOff) {
  TUpdateTransaction update(fake, kInstall);
  update.Begin();
  TFilePlacer with_undo(fake, &update);
  int copies = 0;
  fake.on_copy = [&](const std::string&, const std::string&) { return ++copies == 1 ? 32u : 0u; };
  uint32_t error = 0;
  EXPECT_FALSE(with_undo.PlaceFile(kS + "VelmorPay.exe", kI + "VelmorPay.exe", &error));
  EXPECT_EQ(fake.ReadFile(kI + "VelmorPay.exe"), "old exe");
  EXPECT_FALSE(with_undo.ClearForRetry(kI + "VelmorPay.exe"));
  EXPECT_EQ(fake.ReadFile(kI + "VelmorPay.exe"), "old exe");

  TFilePlacer without_undo(fake, nullptr);
  EXPECT_TRUE(without_undo.ClearForRetry(kI + "VelmorPay.exe"));
  EXPECT_FALSE(fake.Exists(kI + "VelmorPay.exe"));
  EXPECT_FALSE(without_undo.ClearForRetry(kI + "VelmorPay.exe"));
}

}  // namespace
}  // namespace velmor
