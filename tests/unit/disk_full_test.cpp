// A full disk on the fake platform: the copy ends at once (no "kilitli,
// tekrar deneniyor" tries) with the drive and the room needed, nothing
// half-written stays, and an update the disk has no room for leaves no
// journal and the installation as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "collaborator_harness.h"
#include "engine/file_deploy.h"
#include "engine/text_file.h"
#include "engine_harness.h"
#include "platform/disk_full.h"

namespace velmor {
namespace {

using Lines = std::vector<std::string>;
const char kSrc[] = "C:\\Temp\\src";
const char kInstall[] = "C:\\VelmorPay";
constexpr uint32_t kDiskFull = 112;        // ERROR_DISK_FULL
constexpr uint32_t kHandleDiskFull = 39;   // ERROR_HANDLE_DISK_FULL

bool AnyTry(const Lines& lines) {
  return std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
    return line.find("tekrar deneniyor") != std::string::npos;
  });
}

std::map<std::string, std::string> Snapshot(FakePlatform& fake, const std::string& dir) {
  std::map<std::string, std::string> out;
  for (const std::string& path : fake.Tree(dir)) {
    out[path] = fake.DirExists(path) ? "<dir>" : fake.ReadFile(path);
  }
  return out;
}

TEST(DiskFull, ThePlatformTellsAFullDiskFromOtherErrors) {
  FakePlatform fake;
  EXPECT_TRUE(IsDiskFull(fake, kDiskFull));
  EXPECT_TRUE(IsDiskFull(fake, kHandleDiskFull));
  EXPECT_FALSE(IsDiskFull(fake, 32));  // ERROR_SHARING_VIOLATION
  EXPECT_FALSE(IsDiskFull(fake, 0));
  fake.drives['D'] = {DriveType::kFixed, 5u << 20};
  EXPECT_EQ(DiskFullText(fake, "D:\\VelmorPay\\x.dll", (2u << 20) + 1),
            "Diskte yer kalmadı: D: sürücüsünde 3 MB boş yer gerekiyor (boş: 5 MB) - "
            "D:\\VelmorPay\\x.dll");
  // A drive that cannot be asked: the free room is left out.
  EXPECT_EQ(DiskFullText(fake, "E:\\a", 10),
            "Diskte yer kalmadı: E: sürücüsünde 1 MB boş yer gerekiyor - E:\\a");
}

// A new installation's copy that fills the disk: the file in the tree
// (app.asar, with its five tries for a locked file) and the top-level
// program. The partly written file is deleted, and nothing is tried again.
TEST(DiskFull, ANewInstallationsCopyEndsAtOnceAndLeavesNoPartOfAFile) {
  struct Case {
    const char* rel;
    uint32_t code;
  } cases[] = {{"resources\\app.asar", kDiskFull}, {"VelmorPay.exe", kHandleDiskFull}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rel);
    CollaboratorHarness h;
    h.fake.drives['C'] = {DriveType::kFixed, 0};
    h.fake.AddFile(std::string(kSrc) + "\\" + c.rel, std::string(3000, 'a'));
    const std::string dest = std::string(kInstall) + "\\" + c.rel;
    h.fake.on_copy = [&](const std::string&, const std::string& to) {
      if (to != dest) return 0u;
      h.fake.AddFileLocked(to, "part");
      return c.code;
    };
    TFileDeploy deploy(h.fake, h.log, h.runner, kInstall, TFilePlacer(h.fake, nullptr));
    EXPECT_EQ(StepFailure([&] { deploy.CopyFiles(kSrc, ModeRow(TRunMode::kNewInstall)); }),
              "Diskte yer kalmadı: C: sürücüsünde 1 MB boş yer gerekiyor (boş: 0 MB) - " + dest);
    EXPECT_FALSE(h.fake.Exists(dest));
    EXPECT_FALSE(AnyTry(h.lines));
    EXPECT_EQ(h.fake.clock_ms, 0u);
  }
}

// A settings file the disk has no room for (it may hold the database
// password) is not left half written, and the message says why.
TEST(DiskFull, ATextFileThatDoesNotFitIsNotLeftHalfWritten) {
  FakePlatform fake;
  fake.AddDir(kInstall);
  fake.drives['C'] = {DriveType::kFixed, 0};
  fake.on_write = [](const std::string&) { return kDiskFull; };
  const std::string path = std::string(kInstall) + "\\db-config.json";
  EXPECT_EQ(StepFailure([&] { SaveTextLines(fake, path, {"{", "}"}); }),
            "Dosya yazılamadı: Diskte yer kalmadı: C: sürücüsünde 1 MB boş yer gerekiyor (boş: 0 "
            "MB) - " + path);
  EXPECT_FALSE(fake.Exists(path));
}

// An installed tree and a payload for the updates below.
void LayOut(EngineHarness& h, const char* exe) {
  h.fake.exe_path = std::string("C:\\Downloads\\") + exe;
  h.fake.drives['C'] = {DriveType::kFixed, 0};
  const std::string i = std::string(kInstall) + "\\";
  h.fake.AddFile(i + "VelmorPay.exe", "old exe");
  h.fake.AddFile(i + "resources\\app.asar", "old asar");
  h.fake.AddFile(i + "resources\\old_app.asar", "older asar");
  h.fake.AddFile(i + "Data\\zuvevuvi\\urun.ibd", "db");
  h.fake.AddFile(i + "VelmorServis\\VelmorServer.exe", "srv");
  const std::string s = std::string(kSrc) + "\\";
  h.fake.AddFile(s + "VelmorPay.exe", "new exe");
  h.fake.AddFile(s + "resources\\app.asar", "new asar");
  h.engine.SetInstallDir(kInstall);
  h.engine.SetSourceDir(kSrc);
  h.engine.SetOption(TOptionId::kDesktopShortcut, false);
  h.engine.DetectExistingInstall();
  ASSERT_TRUE(h.engine.Mode() == TRunMode::kFullUpdate || h.engine.Mode() == TRunMode::kFileUpdate);
}

// Both updates: a disk that is full when the journal is begun (nothing is
// left, not even an empty update.journal), and one that fills with the new
// app.asar (the copy is not tried again and the roll-back puts the previous
// version back). Either way the installation is as it was and the last
// line is the failure.
TEST(DiskFull, AnUpdateOnAFullDiskLeavesTheInstallationAsItWas) {
  const std::string journal = std::string(kInstall) + "\\update.journal";
  for (const char* exe : {"VelmorPayUpdate-3.3.0.exe", "VelmorPayDosyaUpdate-3.3.0.exe"}) {
    for (bool at_start : {true, false}) {
      SCOPED_TRACE(std::string(exe) + (at_start ? ": journal" : ": app.asar"));
      EngineHarness h;
      LayOut(h, exe);
      auto before = Snapshot(h.fake, kInstall);
      if (at_start) {
        h.fake.on_append = [&](const std::string& path, const std::string&) {
          return path == journal ? kDiskFull : 0u;
        };
      } else {
        h.fake.on_copy = [&](const std::string& from, const std::string& to) {
          if (from != std::string(kSrc) + "\\resources\\app.asar") return 0u;
          h.fake.AddFileLocked(to, "part");
          return kDiskFull;
        };
      }
      h.Run();
      EXPECT_FALSE(h.success);
      Lines lines = h.Lines();
      EXPECT_EQ(lines.back(), "!!! HATA: " + h.error);
      EXPECT_FALSE(AnyTry(lines));
      EXPECT_EQ(Snapshot(h.fake, kInstall), before);
      EXPECT_FALSE(h.fake.Exists(journal));
      if (at_start) {
        EXPECT_EQ(h.error,
                  "Güncelleme kaydı yazılamadı: Diskte yer kalmadı: C: sürücüsünde 1 MB boş yer "
                  "gerekiyor (boş: 0 MB) - " + journal);
      } else {
        EXPECT_EQ(h.error, "Diskte yer kalmadı: C: sürücüsünde 1 MB boş yer gerekiyor (boş: 0 MB) - "
                           "C:\\VelmorPay\\resources\\app.asar");
        EXPECT_NE(std::find(lines.begin(), lines.end(), "  OK - önceki sürüm geri yüklendi"),
                  lines.end());
      }
    }
  }
}

}  // namespace
}  // namespace velmor
