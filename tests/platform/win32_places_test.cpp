// The Win32 platform's well-known places, drives, rights and the shell's
// "open", as the real system (or Wine) answers them.
#include "win32_fixture.h"

namespace velmor {
namespace {

using Win32Places = Win32Fixture;

TEST_F(Win32Places, ExePathAndTempDirAreRealPlaces) {
  std::string exe = p_.ExePath();
  EXPECT_TRUE(SameTextAscii(FileNamePart(exe), "platform_win32_tests.exe")) << exe;
  EXPECT_TRUE(p_.FileExists(exe)) << exe;
  std::string temp = p_.TempDir();
  ASSERT_FALSE(temp.empty());
  EXPECT_EQ(temp.back(), '\\');
  EXPECT_TRUE(p_.DirExists(temp)) << temp;
}

TEST_F(Win32Places, ShellFoldersAreAnswered) {
  for (ShellFolder which : {ShellFolder::kCommonDesktop, ShellFolder::kUserDesktop, ShellFolder::kAppData}) {
    std::optional<std::string> dir = p_.GetShellFolder(which);
    ASSERT_TRUE(dir) << static_cast<int>(which);
    EXPECT_EQ((*dir)[1], ':') << *dir;
  }
  EXPECT_TRUE(p_.DirExists(*p_.GetShellFolder(ShellFolder::kAppData)));
}

TEST_F(Win32Places, LocalTimestampIsTheLocalTimeNow) {
  SYSTEMTIME before{};
  GetLocalTime(&before);
  std::string stamp = p_.LocalTimestamp();
  ASSERT_EQ(stamp.size(), 14u);
  EXPECT_EQ(stamp.find_first_not_of("0123456789"), std::string::npos);
  EXPECT_EQ(stamp.substr(0, 4), std::to_string(before.wYear));
}

TEST_F(Win32Places, DrivesAreTypedAndMeasured) {
  EXPECT_EQ(p_.GetDriveType('C'), DriveType::kFixed);
  std::optional<uint64_t> free_bytes = p_.GetDiskFreeBytes('C');
  ASSERT_TRUE(free_bytes);
  EXPECT_GT(*free_bytes, 0u);
  DWORD present = GetLogicalDrives();
  char absent = 0;
  for (char letter = 'Y'; letter > 'C' && !absent; --letter) {
    if (!(present & (1u << (letter - 'A')))) absent = letter;
  }
  ASSERT_NE(absent, 0);
  EXPECT_EQ(p_.GetDriveType(absent), DriveType::kNoRoot);
  EXPECT_EQ(p_.GetDiskFreeBytes(absent), std::nullopt);
  p_.IsUserAdmin();  // answers without failing; the value depends on the account
}

TEST_F(Win32Places, ShellOpenStartsAProgramInItsFolder) {
  std::string probe = FolderPart(p_.ExePath()) + "\\platform_probe.exe";
  EXPECT_TRUE(p_.ShellOpen(probe, dir_));
  for (int i = 0; i < 300 && !p_.FileExists(In("probe_started.txt")); ++i) p_.Sleep(50);
  EXPECT_TRUE(p_.FileExists(In("probe_started.txt")));
  EXPECT_FALSE(p_.ShellOpen(In("missing.exe"), dir_));
}

// The desktop shell either answers and starts the program, or does not and
// starts nothing (as under Wine, whose shell windows have no desktop view),
// so that the caller's fallback never starts it twice.
TEST_F(Win32Places, DesktopShellOpenStartsTheProgramExactlyWhenItAnswers) {
  std::string probe = FolderPart(p_.ExePath()) + "\\platform_probe.exe";
  bool answered = p_.ShellOpenAsDesktopUser(probe, dir_);
  for (int i = 0; i < (answered ? 300 : 40) && !p_.FileExists(In("probe_started.txt")); ++i) {
    p_.Sleep(50);
  }
  EXPECT_EQ(p_.FileExists(In("probe_started.txt")), answered);
}

TEST_F(Win32Places, AServiceThatIsNotThereReadsAsNotInstalled) {
  EXPECT_EQ(p_.QueryServiceState("VelmorNoSuchService"), ServiceState::kNotInstalled);
  // Nor can its account be changed (ERROR_SERVICE_DOES_NOT_EXIST).
  uint32_t error = 0;
  EXPECT_FALSE(p_.SetServiceAccount("VelmorNoSuchService", "NT SERVICE\\VelmorNoSuchService", &error));
  EXPECT_EQ(error, 1060u);
}

}  // namespace
}  // namespace velmor
