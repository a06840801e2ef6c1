// The POSIX platform's well-known places, drives, rights and error texts,
// and the process-wide instance that reads its settings from the
// environment.
#include <errno.h>
#include <sys/statvfs.h>
#include <time.h>
#include <unistd.h>

#include "posix_fixture.h"

namespace velmor {
namespace {

namespace fs = std::filesystem;
using PosixPlaces = PosixFixture;

TEST_F(PosixPlaces, ExePathIsThisProgramAsAWindowsPath) {
  std::string exe = fs::read_symlink("/proc/self/exe").string();
  settings_.drives['X'] = fs::path(exe).parent_path().string();
  EXPECT_EQ(Platform().ExePath(), "X:\\" + fs::path(exe).filename().string());
  settings_.drives.clear();
  std::string expected = exe;
  for (char& c : expected) c = c == '/' ? '\\' : c;
  EXPECT_EQ(Platform().ExePath(), "Z:" + expected);
}

TEST_F(PosixPlaces, TempDirEndsInABackslash) {
  settings_.temp_dir = "C:\\Temp";
  EXPECT_EQ(Platform().TempDir(), "C:\\Temp\\");
  settings_.temp_dir = "D:\\T\\";
  EXPECT_EQ(Platform().TempDir(), "D:\\T\\");
  // With no setting, TMPDIR decides, and without that /tmp. Both are host paths that go back
  // through the drive map: root_/c/tmp/ lies on C:, while /tmp is on no mapped drive and so gets
  // Z:.
  settings_.temp_dir.clear();
  const char* old = getenv("TMPDIR");
  // Copied before setenv, which may invalidate the pointer getenv returned.
  std::string saved = old ? old : "";
  setenv("TMPDIR", (root_ + "/c/tmp/").c_str(), 1);
  std::string from_env = Platform().TempDir();
  unsetenv("TMPDIR");
  std::string fallback = Platform().TempDir();
  if (old) setenv("TMPDIR", saved.c_str(), 1);
  EXPECT_EQ(from_env, "C:\\tmp\\");
  EXPECT_EQ(fallback, "Z:\\tmp\\");
}

TEST_F(PosixPlaces, ShellFoldersComeFromTheSettings) {
  settings_.common_desktop = "C:\\Users\\Public\\Desktop";
  settings_.app_data = "C:\\Users\\kasa\\AppData\\Roaming";
  // The user desktop is left unset, so its lookup gives nullopt rather than an empty path.
  PosixPlatform p = Platform();
  EXPECT_EQ(p.GetShellFolder(ShellFolder::kCommonDesktop), "C:\\Users\\Public\\Desktop");
  EXPECT_EQ(p.GetShellFolder(ShellFolder::kUserDesktop), std::nullopt);
  EXPECT_EQ(p.GetShellFolder(ShellFolder::kAppData), "C:\\Users\\kasa\\AppData\\Roaming");
}

TEST_F(PosixPlaces, LocalTimestampIsTheLocalTimeNow) {
  time_t now = time(nullptr);
  std::string stamp = Platform().LocalTimestamp();
  ASSERT_EQ(stamp.size(), 14u);
  tm local{};
  ASSERT_NE(strptime(stamp.c_str(), "%Y%m%d%H%M%S", &local), nullptr);
  // Lets mktime work out daylight saving itself; the 0 from tm{} would put the result an hour off
  // in summer.
  local.tm_isdst = -1;
  EXPECT_LE(std::abs(difftime(mktime(&local), now)), 2.0);
}

TEST_F(PosixPlaces, DrivesAreFixedRemovableOrAbsent) {
  // Lower case on purpose: it has to match drive D all the same.
  settings_.removable = "d";
  PosixPlatform p = Platform();
  EXPECT_EQ(p.GetDriveType('C'), DriveType::kFixed);
  EXPECT_EQ(p.GetDriveType('c'), DriveType::kFixed);
  EXPECT_EQ(p.GetDriveType('D'), DriveType::kRemovable);
  EXPECT_EQ(p.GetDriveType('E'), DriveType::kNoRoot);

  struct statvfs info {};
  ASSERT_EQ(statvfs(root_.c_str(), &info), 0);
  std::optional<uint64_t> free_bytes = p.GetDiskFreeBytes('C');
  ASSERT_TRUE(free_bytes);
  // Free blocks are counted in units of f_frsize, so 1000 blocks of 4096 give 4096000 bytes.
  uint64_t expected = static_cast<uint64_t>(info.f_bfree) * info.f_frsize;
  // Other programs write to the same volume meanwhile.
  EXPECT_NEAR(static_cast<double>(*free_bytes), static_cast<double>(expected), 512.0 * 1024 * 1024);
  EXPECT_EQ(p.GetDiskFreeBytes('E'), std::nullopt);
  // G: is mapped but its folder does not exist, which gives nullopt just like the unmapped E:. A
  // new platform is made because p was built before this change.
  settings_.drives['G'] = root_ + "/gone";
  EXPECT_EQ(Platform().GetDiskFreeBytes('G'), std::nullopt);
}

TEST_F(PosixPlaces, ErrorTextsAreTrimmed) {
  PosixPlatform p = Platform();
  EXPECT_EQ(p.ErrorText(ENOENT), "No such file or directory");
  EXPECT_EQ(p.ErrorText(ENOTDIR), "Not a directory");
  EXPECT_EQ(p.ErrorText(99999), "Unknown error 99999");
}

// The process-wide instance reads the environment at each use.
TEST_F(PosixPlaces, SystemPlatformFollowsTheEnvironment) {
  fs::create_directory(OnC("marker"));
  setenv("VELMOR_DRIVES", ("Q=" + root_ + "/c").c_str(), 1);
  setenv("VELMOR_REMOVABLE", "q", 1);
  setenv("VELMOR_ADMIN", "0", 1);
  setenv("VELMOR_USER_DESKTOP", "Q:\\Desk", 1);
  // Qualified because the fixture's Platform() method hides the class name here.
  velmor::Platform& p = SystemPlatform();
  EXPECT_TRUE(p.DirExists("Q:\\marker"));
  EXPECT_EQ(p.GetDriveType('Q'), DriveType::kRemovable);
  EXPECT_FALSE(p.IsUserAdmin());
  EXPECT_EQ(p.GetShellFolder(ShellFolder::kUserDesktop), "Q:\\Desk");
  // The reference fetched earlier must see the change without another SystemPlatform() call.
  setenv("VELMOR_ADMIN", "1", 1);
  EXPECT_TRUE(p.IsUserAdmin());
  for (const char* name : {"VELMOR_DRIVES", "VELMOR_REMOVABLE", "VELMOR_ADMIN", "VELMOR_USER_DESKTOP"}) {
    unsetenv(name);
  }
  // With the variables gone Q: is unmapped again, and an unset VELMOR_ADMIN counts as admin.
  EXPECT_FALSE(p.DirExists("Q:\\marker"));
  EXPECT_TRUE(p.IsUserAdmin());
}

}  // namespace
}  // namespace velmor
