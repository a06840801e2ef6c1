// The POSIX platform's access lists (modes) on real host folders: the list
// passed down below a folder as inheritance would, never through a link nor
// onto a file with other names that a user may have planted there to have
// another file's rights changed.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iterator>
#include <vector>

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

// A standard user may change Rapor while the list goes down it, and swap a
// folder of it for a link to the service's folder at any moment of the
// walk: after the folder was opened and before it is listed, after its
// parent was listed and before it is opened, or a folder above an entry
// just before that entry is opened. The walk goes on in the folders it
// holds; nothing of the service's folder is touched.
TEST_F(PosixSecurity, AFolderSwappedForALinkDuringTheWalkIsNeverEntered) {
  struct Case {
    const char* folder;  // below Rapor, swapped for the link
    const char* at;      // the walk's step (below Rapor) at which it is swapped
    bool opened;
    const char* kept;    // a file of the folder that the walk still reaches, or ""
  } cases[] = {
      {"a", "a", true, "a.eski/VelmorServer.exe"},
      {"b", "b/VelmorServer.exe", false, "b.eski/VelmorServer.exe"},
      {"c", "c", false, ""},
  };
  fs::create_directories(OnC("VelmorPay/VelmorServis"));
  WriteHost(OnC("VelmorPay/VelmorServis/VelmorServer.exe"), "service");
  chmod(OnC("VelmorPay/VelmorServis/VelmorServer.exe").c_str(), 0700);
  chmod(OnC("VelmorPay/VelmorServis").c_str(), 0700);
  for (const Case& c : cases) {
    std::string folder = OnC("VelmorPay/Rapor/") + c.folder;
    fs::create_directories(folder);
    WriteHost(folder + "/VelmorServer.exe", "user");
    chmod((folder + "/VelmorServer.exe").c_str(), 0777);
  }

  PosixPlatform p = Platform();
  std::vector<std::string> swapped;
  p.on_tree_walk = [&](const std::string& host, bool opened) {
    for (const Case& c : cases) {
      if (host != OnC("VelmorPay/Rapor/") + c.at || opened != c.opened) continue;
      std::string folder = OnC("VelmorPay/Rapor/") + c.folder;
      fs::rename(folder, folder + ".eski");
      fs::create_directory_symlink(OnC("VelmorPay/VelmorServis"), folder);
      swapped.push_back(c.folder);
    }
  };
  uint32_t error = 1;
  EXPECT_TRUE(p.SetSecurity("C:\\VelmorPay\\Rapor", kUsersModify, &error)) << error;
  EXPECT_EQ(swapped.size(), std::size(cases));
  EXPECT_EQ(ModeOf(OnC("VelmorPay/VelmorServis")), 0700u);
  EXPECT_EQ(ModeOf(OnC("VelmorPay/VelmorServis/VelmorServer.exe")), 0700u);
  for (const Case& c : cases) {
    if (*c.kept) {
      EXPECT_EQ(ModeOf(OnC("VelmorPay/Rapor/") + c.kept), 0755u) << c.folder;
    }
  }
}

}  // namespace
}  // namespace velmor
