// File deployment on the real file system: the copy of the payload tree
// (file_deploy) and DeleteDirRecursive through the POSIX platform, on a
// temporary drive C.
#include "engine/file_deploy.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "engine/uSetupEngine.h"
#include "platform/posix_platform.h"

namespace velmor {
namespace {

namespace fs = std::filesystem;

struct RealDrive : ::testing::Test {
  fs::path root;
  std::unique_ptr<PosixPlatform> platform;
  std::vector<std::string> lines;
  // Called with each log line as the copy writes it.
  std::function<void(const std::string&)> on_line;
  TLogLine log = [this](const std::string& m) {
    lines.push_back(m);
    if (on_line) on_line(m);
  };
  std::string password = TSetupEngine::kDefaultPassword;

  void SetUp() override {
    char tmpl[] = "/tmp/velmor-deploy-XXXXXX";
    root = mkdtemp(tmpl);
    PosixSettings settings;
    settings.drives['C'] = root.string();
    platform = std::make_unique<PosixPlatform>(settings);
    fs::create_directories(root / "src");
  }
  void TearDown() override {
    fs::permissions(root, fs::perms::owner_all, fs::perm_options::add);
    fs::remove_all(root);
  }
  void Write(const std::string& rel, const std::string& content = "x") {
    fs::path p = root / rel;
    fs::create_directories(p.parent_path());
    std::ofstream(p) << content;
  }
  std::string Read(const std::string& rel) {
    std::ifstream in(root / rel);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // The copy of C:\\src into C:\\VelmorPay as a run in MODE makes it, with
  // the placer's undo off; returns the failure message, or "" on success.
  std::string Copy(TRunMode mode) {
    TCommandRunner runner(*platform, log, password);
    TFileDeploy deploy(*platform, log, runner, "C:\\VelmorPay", TFilePlacer(*platform, nullptr));
    try {
      deploy.CopyFiles("C:\\src", ModeRow(mode));
    } catch (const std::exception& e) {
      return e.what();
    }
    return "";
  }
};

TEST_F(RealDrive, NewInstallationCopiesTheTreeKeepsModesAndCountsLargeFolders) {
  for (int i = 0; i < 120; ++i) Write("src/locales/l" + std::to_string(i) + ".pak");
  Write("src/VelmorPay.exe", "#!/bin/sh\necho run\n");
  fs::permissions(root / "src/VelmorPay.exe", fs::perms::owner_exec, fs::perm_options::add);
  Write("src/Data/mysql/user.frm");
  Write("src/.hidden/inside.txt");
  ASSERT_EQ(Copy(TRunMode::kNewInstall), "");
  EXPECT_FALSE(fs::exists(root / "VelmorPay/Data"));
  EXPECT_TRUE(fs::exists(root / "VelmorPay/.hidden/inside.txt"));
  EXPECT_EQ(std::distance(fs::directory_iterator(root / "VelmorPay/locales"), {}), 120);
  EXPECT_NE(fs::status(root / "VelmorPay/VelmorPay.exe").permissions() & fs::perms::owner_exec,
            fs::perms::none);
  int counts = 0;
  for (auto& l : lines) counts += (l == "  ... 50 dosya kopyalandı" || l == "  ... 100 dosya kopyalandı");
  EXPECT_EQ(counts, 2);
}

TEST_F(RealDrive, FullUpdateLeavesProtectedNamesInAnyCaseAndKeepsExtraFiles) {
  for (const char* rel : {"src/data/new.db", "src/MARIADB/my.ini", "src/rapor/r.txt",
                          "src/velmorservis/VelmorServer.exe", "src/Db-Config.json",
                          "src/resources/Data/x.bin", "src/VelmorPay.exe"}) {
    Write(rel, "new");
  }
  Write("VelmorPay/Db-Config.json", "old");
  Write("VelmorPay/custom.txt", "mine");
  ASSERT_EQ(Copy(TRunMode::kFullUpdate), "");
  EXPECT_EQ(Read("VelmorPay/VelmorPay.exe"), "new");
  EXPECT_EQ(Read("VelmorPay/resources/Data/x.bin"), "new");
  EXPECT_EQ(Read("VelmorPay/Db-Config.json"), "old");
  EXPECT_EQ(Read("VelmorPay/custom.txt"), "mine");
  for (const char* rel : {"data", "MARIADB", "rapor", "velmorservis"}) {
    EXPECT_FALSE(fs::exists(root / "VelmorPay" / rel)) << rel;
  }
}

TEST_F(RealDrive, ACriticalFileBlockedOnceIsCopiedOnTheRetry) {
  Write("src/app/VelmorCore.dll", "new");
  // A folder of the file's name blocks the first copy; it goes away once
  // the copy has said it will try again.
  const std::string retry = "  ! VelmorCore.dll kilitli, tekrar deneniyor (1/5)...";
  fs::create_directories(root / "VelmorPay/app/VelmorCore.dll");
  on_line = [&](const std::string& line) {
    if (line == retry) fs::remove(root / "VelmorPay/app/VelmorCore.dll");
  };
  EXPECT_EQ(Copy(TRunMode::kNewInstall), "");
  EXPECT_EQ(Read("VelmorPay/app/VelmorCore.dll"), "new");
  EXPECT_NE(std::find(lines.begin(), lines.end(), retry), lines.end());
}

TEST_F(RealDrive, DeleteDirRecursiveLeavesReadOnlyFilesAndNeverFollowsLinks) {
  Write("tmp/x/a/b/readonly.txt");
  // POSIX lets a read-only file be unlinked when its folder is writable, so the file survives only
  // if the deletion code itself respects the mode. Its parents a and a/b then stay too, while c,
  // emptied completely, goes.
  fs::permissions(root / "tmp/x/a/b/readonly.txt", fs::perms::owner_read | fs::perms::group_read);
  Write("tmp/x/a/gone.txt");
  Write("tmp/x/c/d/gone.txt");
  Write("outside/precious.txt", "p");
  fs::create_directory_symlink(root / "outside", root / "tmp/x/link");
  TSetupEngine::DeleteDirRecursive(*platform, "C:\\tmp\\x");
  EXPECT_TRUE(fs::exists(root / "tmp/x/a/b/readonly.txt"));
  EXPECT_FALSE(fs::exists(root / "tmp/x/a/gone.txt"));
  EXPECT_FALSE(fs::exists(root / "tmp/x/c"));
  // symlink_status examines the link itself. A plain exists follows it and would also report false
  // for a link left dangling.
  EXPECT_FALSE(fs::exists(fs::symlink_status(root / "tmp/x/link")));
  EXPECT_EQ(Read("outside/precious.txt"), "p");
}

// A folder to delete that is itself a link (update.backup replaced by one)
// goes as a link; the folder it leads to keeps everything.
TEST_F(RealDrive, DeleteDirRecursiveRemovesALinkAtItsRootAsALink) {
  Write("outside/precious.txt", "p");
  // A second file one level down would reveal a deletion that went through the link into
  // subfolders.
  Write("outside/deep/more.txt", "m");
  fs::create_directories(root / "VelmorPay");
  fs::create_directory_symlink(root / "outside", root / "VelmorPay/update.backup");
  TSetupEngine::DeleteDirRecursive(*platform, "C:\\VelmorPay\\update.backup");
  EXPECT_FALSE(fs::exists(fs::symlink_status(root / "VelmorPay/update.backup")));
  EXPECT_EQ(Read("outside/precious.txt"), "p");
  EXPECT_EQ(Read("outside/deep/more.txt"), "m");
}

}  // namespace
}  // namespace velmor
