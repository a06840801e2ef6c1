// The POSIX platform's access lists (modes) on real host folders: the list
// passed down below a folder as inheritance would, never through a link nor
// onto a file with other names that a user may have planted there to have
// another file's rights changed.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "posix_fixture.h"

namespace velmor {
namespace {

namespace fs = std::filesystem;
using PosixSecurity = PosixFixture;

constexpr char kUsersModify[] = "D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1301bf;;;BU)";

mode_t ModeOf(const std::string& host) {
  struct stat st {};
  EXPECT_EQ(lstat(host.c_str(), &st), 0) << host;
  return st.st_mode & 0777;
}

TEST_F(PosixSecurity, TheListGoesDownButNeverThroughALinkNorOntoAFileWithOtherNames) {
  fs::create_directories(OnC("VelmorPay/Rapor/gun"));
  WriteHost(OnC("VelmorPay/Rapor/ozet.txt"), "rapor");
  WriteHost(OnC("VelmorPay/Rapor/gun/1.txt"), "rapor");
  chmod(OnC("VelmorPay/Rapor/ozet.txt").c_str(), 0666);
  chmod(OnC("VelmorPay/Rapor/gun").c_str(), 0777);
  // Files of someone else's, reached from Rapor by a symbolic link and by
  // a hard link.
  fs::create_directories(OnC("Windows/klasor"));
  WriteHost(OnC("Windows/hedef1.dll"), "system");
  WriteHost(OnC("Windows/hedef2.dll"), "system");
  for (const char* rel : {"Windows/hedef1.dll", "Windows/hedef2.dll", "Windows/klasor"}) {
    chmod(OnC(rel).c_str(), 0700);
  }
  fs::create_symlink(OnC("Windows/hedef1.dll"), OnC("VelmorPay/Rapor/bag.dll"));
  fs::create_directory_symlink(OnC("Windows/klasor"), OnC("VelmorPay/Rapor/gun/bag"));
  ASSERT_EQ(link(OnC("Windows/hedef2.dll").c_str(), OnC("VelmorPay/Rapor/ikinci.dll").c_str()), 0)
      << strerror(errno);

  PosixPlatform p = Platform();
  uint32_t error = 1;
  EXPECT_TRUE(p.SetSecurity("C:\\VelmorPay\\Rapor", kUsersModify, &error)) << error;
  EXPECT_EQ(error, 0u);
  EXPECT_EQ(ModeOf(OnC("VelmorPay/Rapor")), 0755u);
  EXPECT_EQ(ModeOf(OnC("VelmorPay/Rapor/gun")), 0755u);
  EXPECT_EQ(ModeOf(OnC("VelmorPay/Rapor/ozet.txt")), 0644u);
  EXPECT_EQ(ModeOf(OnC("VelmorPay/Rapor/gun/1.txt")), 0644u);
  for (const char* rel : {"Windows/hedef1.dll", "Windows/hedef2.dll", "Windows/klasor"}) {
    EXPECT_EQ(ModeOf(OnC(rel)), 0700u) << rel;
  }

  // At the top, a link or a file with other names is refused.
  struct Case {
    const char* path;
    uint32_t error;
  } cases[] = {
      {"C:\\VelmorPay\\Rapor\\bag.dll", ELOOP},
      {"C:\\VelmorPay\\Rapor\\gun\\bag", ELOOP},
      {"C:\\VelmorPay\\Rapor\\ikinci.dll", EMLINK},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(p.SetSecurity(c.path, kUsersModify, &error)) << c.path;
    EXPECT_EQ(error, c.error) << c.path;
  }
  for (const char* rel : {"Windows/hedef1.dll", "Windows/hedef2.dll", "Windows/klasor"}) {
    EXPECT_EQ(ModeOf(OnC(rel)), 0700u) << rel;
  }
}

}  // namespace
}  // namespace velmor
