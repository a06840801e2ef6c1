// File deployment on the fake platform: what each mode copies and skips,
// retries and their pauses, counters, warnings and failures, with the
// placer's undo off (a new installation) and on (an update).
#include "engine/file_deploy.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "collaborator_harness.h"
#include "engine/update_transaction.h"
#include "engine_harness.h"

namespace velmor {
namespace {

using Lines = std::vector<std::string>;
// The expected log lines and messages below spell these two paths out again, so a change here has
// to be made there as well.
const char kSrc[] = "C:\\Temp\\src";
const char kDest[] = "C:\\VelmorPay";

// The copy of kSrc into kDest, as a run in MODE copies it; with undo
// through UPDATE, or off when it is null. Returns the failure message, or
// "" on success.
std::string CopyFiles(CollaboratorHarness& h, TRunMode mode, TUpdateTransaction* update = nullptr) {
  TFileDeploy deploy(h.fake, h.log, h.runner, kDest, TFilePlacer(h.fake, update));
  try {
    deploy.CopyFiles(kSrc, ModeRow(mode));
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

struct DeployTest : ::testing::Test {
  CollaboratorHarness h;
  void SetUp() override { h.fake.AddDir(kSrc); }
  void Src(const std::string& rel, const std::string& content = "x") {
    h.fake.AddFile(std::string(kSrc) + "\\" + rel, content);
  }
  bool Installed(const std::string& rel) { return h.fake.Exists(std::string(kDest) + "\\" + rel); }
  std::string Copy(TRunMode mode) { return CopyFiles(h, mode); }
};

TEST_F(DeployTest, FullUpdateLeavesTheProtectedTopLevelNamesAlone) {
  for (const char* rel : {"data\\a.db", "DATA\\b.db", "MariaDB\\bin\\mariadbd.exe", "Rapor\\r.txt",
                          "VelmorServis\\VelmorServer.exe", "DB-CONFIG.JSON", "db-config.json",
                          "resources\\Data\\kept.bin", "VelmorPay.exe"}) {
    Src(rel);
  }
  h.fake.AddFile("C:\\VelmorPay\\only-installed.txt", "old");
  EXPECT_EQ(Copy(TRunMode::kFullUpdate), "");
  EXPECT_TRUE(Installed("VelmorPay.exe"));
  EXPECT_TRUE(Installed("resources\\Data\\kept.bin"));
  EXPECT_TRUE(Installed("only-installed.txt"));
  for (const char* rel : {"data", "DATA", "MariaDB", "Rapor", "VelmorServis", "db-config.json"}) {
    EXPECT_FALSE(Installed(rel)) << rel;
  }
}

TEST_F(DeployTest, NewInstallationSkipsOnlyData) {
  for (const char* rel : {"Data\\a.db", "mariadb\\bin\\mariadbd.exe", "Rapor\\r.txt",
                          "VelmorServis\\VelmorServer.exe", "db-config.json"}) {
    Src(rel);
  }
  EXPECT_EQ(Copy(TRunMode::kNewInstall), "");
  EXPECT_FALSE(Installed("Data"));
  for (const char* rel : {"mariadb\\bin\\mariadbd.exe", "Rapor\\r.txt",
                          "VelmorServis\\VelmorServer.exe", "db-config.json"}) {
    EXPECT_TRUE(Installed(rel)) << rel;
  }
  EXPECT_EQ(h.lines, (Lines{"  Kaynak: C:\\Temp\\src", "  [klasor] mariadb", "  [klasor] Rapor",
                            "  [klasor] VelmorServis", "  OK"}));
}

TEST_F(DeployTest, ATopLevelNodeFileOnlyWarnsButInASubfolderItEndsTheRunAfterFiveTries) {
  Src("addon.node");
  Src("app\\addon.node");
  h.fake.on_copy = [](const std::string& from, const std::string&) {
    return from.find("addon.node") != std::string::npos ? 32u : 0u;
  };
  std::string error = Copy(TRunMode::kNewInstall);
  std::string reason = h.fake.ErrorText(32);
  EXPECT_EQ(error, "Kritik dosya kopyalanamadı: addon.node - " + reason);
  EXPECT_EQ(h.lines,
            (Lines{"  Kaynak: C:\\Temp\\src", "  ! addon.node: " + reason, "  [klasor] app",
                   "  ! addon.node kilitli, tekrar deneniyor (1/5)...",
                   "  ! addon.node kilitli, tekrar deneniyor (2/5)...",
                   "  ! addon.node kilitli, tekrar deneniyor (3/5)...",
                   "  ! addon.node kilitli, tekrar deneniyor (4/5)...",
                   "  ! addon.node: " + reason}));
  // No destination existed, so nothing was deleted and no half-second waits.
  EXPECT_EQ(h.fake.Sleeps(), (std::vector<uint32_t>{1000, 2000, 3000, 4000}));
}

TEST_F(DeployTest, TopLevelCriticalFilesFailAtOnce) {
  for (const char* name : {"VelmorPay.exe", "ffmpeg.DLL", "app.asar"}) {
    SCOPED_TRACE(name);
    CollaboratorHarness h2;
    h2.fake.AddFile(std::string(kSrc) + "\\" + name);
    h2.fake.on_copy = [](const std::string&, const std::string&) { return 5u; };
    EXPECT_EQ(CopyFiles(h2, TRunMode::kNewInstall),
              std::string("Kritik dosya kopyalanamadı: ") + name + " - " + h2.fake.ErrorText(5));
    EXPECT_TRUE(h2.fake.Sleeps().empty());
  }
}

TEST_F(DeployTest, ANonCriticalFileInASubfolderIsTriedOnceAndCounted) {
  Src("locales\\tr.pak");
  Src("locales\\en.pak");
  h.fake.on_copy = [](const std::string& from, const std::string&) {
    return from.find("tr.pak") != std::string::npos ? 32u : 0u;
  };
  EXPECT_EQ(Copy(TRunMode::kNewInstall), "");
  EXPECT_EQ(h.lines, (Lines{"  Kaynak: C:\\Temp\\src", "  [klasor] locales",
                            "  ! tr.pak: " + h.fake.ErrorText(32),
                            "  ! UYARI: 1 dosya kopyalanamadı", "  OK"}));
  EXPECT_TRUE(Installed("locales\\en.pak"));
}

TEST_F(DeployTest, ACriticalFileInUseOnceIsDeletedAndCopiedOnTheSecondTry) {
  Src("bin\\VelmorPay.dll", "new");
  h.fake.AddFile("C:\\VelmorPay\\bin\\VelmorPay.dll", "old");
  int calls = 0;
  h.fake.on_copy = [&](const std::string&, const std::string&) { return ++calls == 1 ? 32u : 0u; };
  EXPECT_EQ(Copy(TRunMode::kNewInstall), "");
  EXPECT_TRUE(Contains(h.lines, "  ! VelmorPay.dll kilitli, tekrar deneniyor (1/5)..."));
  EXPECT_EQ(h.fake.Sleeps(), (std::vector<uint32_t>{1000, 500}));
  EXPECT_EQ(h.fake.ReadFile("C:\\VelmorPay\\bin\\VelmorPay.dll"), "new");
}

TEST_F(DeployTest, CountLinesComeEveryFiftyFilesOfOneFolder) {
  for (int i = 0; i < 120; ++i) Src("big\\f" + std::to_string(1000 + i) + ".txt");
  for (int i = 0; i < 30; ++i) Src("small\\f" + std::to_string(i) + ".txt");
  for (int i = 0; i < 30; ++i) Src("small\\sub\\f" + std::to_string(i) + ".txt");
  EXPECT_EQ(Copy(TRunMode::kNewInstall), "");
  EXPECT_EQ(h.lines, (Lines{"  Kaynak: C:\\Temp\\src", "  [klasor] big", "  ... 50 dosya kopyalandı",
                            "  ... 100 dosya kopyalandı", "  [klasor] small", "  OK"}));
  EXPECT_EQ(h.fake.Tree("C:\\VelmorPay").size(), 120u + 60u + 3u);
}

struct FileUpdateTest : DeployTest {
  void SetUp() override {
    // The base set-up comes first because it gives the engine its two folders.
    DeployTest::SetUp();
    // The 2048 bytes are what the log later reports as "2 KB", and they give the size check
    // something to compare with.
    Src("resources\\app.asar", std::string(2048, 'n'));
    Src("VelmorPay.exe", "must not be copied");
  }
};

TEST_F(FileUpdateTest, ReplacesTheArchiveAndItsUnpackedFolderOnly) {
  Src("resources\\app.asar.unpacked\\node_modules\\x.node", "bin");
  EXPECT_EQ(Copy(TRunMode::kFileUpdate), "");
  EXPECT_EQ(h.lines,
            (Lines{"  Kaynak: C:\\Temp\\src", "  [GUNCELLEME] app.asar kopyalaniyor...",
                   "  Yeni app.asar kopyalandı",
                   "  app.asar doğrulandı (2 KB)", "  [klasor] app.asar.unpacked",
                   "  app.asar.unpacked OK", "  OK"}));
  EXPECT_TRUE(Installed("resources\\app.asar.unpacked\\node_modules\\x.node"));
  EXPECT_FALSE(Installed("VelmorPay.exe"));
}

TEST_F(FileUpdateTest, AnArchiveThatStaysInUseFailsAfterFiveTriesAndTwentySeconds) {
  h.fake.on_copy = [](const std::string&, const std::string&) { return 32u; };
  EXPECT_EQ(Copy(TRunMode::kFileUpdate), "app.asar kopyalanamadı (5 deneme): " + h.fake.ErrorText(32));
  Lines lines = h.lines;
  for (int i = 1; i <= 4; ++i) {
    EXPECT_TRUE(Contains(lines, "  ! app.asar kilitli, tekrar deneniyor (" + std::to_string(i) +
                                    "/5)..."));
  }
  EXPECT_EQ(h.fake.Sleeps(), (std::vector<uint32_t>{2000, 4000, 6000, 8000}));
  // The resources folder was created before the first attempt.
  EXPECT_TRUE(h.fake.DirExists("C:\\VelmorPay\\resources"));
}

TEST_F(FileUpdateTest, ACopyOfTheWrongSizeIsAFailure) {
  // The copy reports success but leaves a short file behind.
  h.fake.on_copied = [&](const std::string&, const std::string& to) {
    h.fake.AddFile(to, "short");
  };
  EXPECT_EQ(Copy(TRunMode::kFileUpdate), "app.asar boyut uyuşmazlığı!");
}

TEST_F(FileUpdateTest, AMissingSourceArchiveIsAFailure) {
  h.fake.DeleteFile("C:\\Temp\\src\\resources\\app.asar");
  EXPECT_EQ(Copy(TRunMode::kFileUpdate), "Kaynak app.asar bulunamadı: C:\\Temp\\src\\resources\\app.asar");
}

// In an update every file is required: one that cannot be placed ends the
// copy, at the top level or in a folder, critical or not, and the previous
// file stays (the transaction put it back). Nothing is cleared before a
// critical file's next attempt, so no half-second pauses come between.
TEST(DeployInAnUpdate, AFileThatCannotBePlacedEndsTheCopyAndThePreviousOneStays) {
  struct Case {
    const char* rel;
    std::string failure;  // before the reason
    int tries;
  } cases[] = {
      {"readme.txt", "Güncellemede dosya kopyalanamadı: readme.txt", 1},
      {"locales\\tr.pak", "Güncellemede dosya kopyalanamadı: tr.pak", 1},
      {"bin\\VelmorCore.dll", "Kritik dosya kopyalanamadı: VelmorCore.dll", 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rel);
    CollaboratorHarness h;
    const std::string src = std::string(kSrc) + "\\" + c.rel;
    const std::string dest = std::string(kDest) + "\\" + c.rel;
    h.fake.AddFile(src, "new");
    h.fake.AddFile(dest, "old");
    TUpdateTransaction update(h.fake, kDest);
    update.Begin();
    h.fake.on_copy = [&](const std::string& from, const std::string&) {
      return from == src ? 32u : 0u;
    };
    EXPECT_EQ(CopyFiles(h, TRunMode::kFullUpdate, &update),
              c.failure + " - " + h.fake.ErrorText(32));
    EXPECT_EQ(h.fake.ReadFile(dest), "old");
    std::vector<uint32_t> pauses;
    for (int n = 1; n < c.tries; ++n) pauses.push_back(1000u * n);
    EXPECT_EQ(h.fake.Sleeps(), pauses);
  }
}

// A read-only file stays, and with it the folders above it, since a folder that is not empty
// cannot be removed. So a, a\b and keep.txt remain, while c, both gone.txt files and the link
// disappear.
TEST(DeleteDirRecursive, RemovesEverythingButReadOnlyFilesAndNeverFollowsLinks) {
  FakePlatform fake;
  fake.AddFile("C:\\Temp\\x\\a\\b\\keep.txt", "ro");
  fake.SetReadOnly("C:\\Temp\\x\\a\\b\\keep.txt");
  fake.AddFile("C:\\Temp\\x\\a\\gone.txt");
  fake.AddFile("C:\\Temp\\x\\c\\gone.txt");
  fake.AddFile("C:\\Outside\\precious.txt", "p");
  fake.AddLink("C:\\Temp\\x\\link-to-outside", true);
  TSetupEngine::DeleteDirRecursive(fake, "C:\\Temp\\x");
  EXPECT_EQ(fake.Tree("C:\\Temp\\x"), (Lines{"C:\\Temp\\x\\a", "C:\\Temp\\x\\a\\b",
                                             "C:\\Temp\\x\\a\\b\\keep.txt"}));
  EXPECT_TRUE(fake.FileExists("C:\\Outside\\precious.txt"));
  TSetupEngine::DeleteDirRecursive(fake, "C:\\Nowhere");  // nothing to do, no failure
}

}  // namespace
}  // namespace velmor

namespace velmor {
namespace {

// A user who may write a folder being deleted swaps one of its folders for
// a junction after the listing: the junction is found when the folder is
// to be held, goes as a link, and nothing it leads to is deleted.
TEST(DeleteDirRecursive, AFolderSwappedForALinkBeforeItIsHeldGoesAsALink) {
  FakePlatform fake;
  fake.AddFile("C:\\VP\\Rapor\\a\\gunluk.txt", "user");
  // The hook runs at the moment a folder is about to be held, which is after it was listed as an
  // ordinary folder. That is the gap in which the swap has to happen.
  fake.on_hold = [&](const std::string& dir) {
    // Other folders pass through untouched, so the swap hits the one folder under test.
    if (dir != "C:\\VP\\Rapor\\a") return;
    // The file goes first so that the folder is empty when RemoveDir is called, and the link can
    // then take over the path.
    fake.DeleteFile("C:\\VP\\Rapor\\a\\gunluk.txt");
    fake.RemoveDir("C:\\VP\\Rapor\\a");
    fake.AddLink("C:\\VP\\Rapor\\a", true);
    fake.AddFile("C:\\VP\\Rapor\\a\\kernel32.dll", "system");  // what shows through it
  };
  TSetupEngine::DeleteDirRecursive(fake, "C:\\VP");
  EXPECT_FALSE(fake.IsLink("C:\\VP\\Rapor\\a"));
  // The planted file stands for the link's target. Had the deletion gone on through the link, this
  // path would have been emptied too.
  EXPECT_EQ(fake.ReadFile("C:\\VP\\Rapor\\a\\kernel32.dll"), "system");
}

}  // namespace
}  // namespace velmor
