// The mapping between Windows paths and host paths through a drive map.
#include <gtest/gtest.h>

#include "platform/posix_paths.h"

namespace velmor {
namespace {

TEST(PosixPaths, ReadsADriveMap) {
  DriveMap drives = ParseDriveMap("C=/srv/c;bad;;d=/x/;1=/y;E=/;F=");
  EXPECT_EQ(drives, (DriveMap{{'C', "/srv/c"}, {'D', "/x"}, {'E', ""}}));
  EXPECT_TRUE(ParseDriveMap("").empty());
}

TEST(PosixPaths, MapsWindowsPathsToHostPaths) {
  DriveMap drives = ParseDriveMap("C=/srv/c;D=/srv/d");
  struct Case {
    const char* win;
    const char* cwd;
    const char* host;  // null: does not exist
  } cases[] = {
      {"C:\\a\\b.txt", "/", "/srv/c/a/b.txt"},
      {"c:/a/b", "/", "/srv/c/a/b"},
      {"C:\\", "/", "/srv/c"},
      {"C:", "/", "/srv/c"},
      {"C:\\a\\.\\b\\", "/", "/srv/c/a/b"},
      {"C:\\a\\..\\..\\..\\b", "/", "/srv/c/b"},  // never above the drive's root
      {"d:\\X Y\\Ünï", "/", "/srv/d/X Y/Ünï"},
      {"F:\\x", "/", nullptr},                   // unmapped drive
      {"\\\\server\\share\\x", "/srv/c", nullptr},
      {"", "/srv/c", nullptr},
      {"\\x\\y", "/srv/d/sub", "/srv/d/x/y"},    // the current drive's root
      {"x\\y", "/srv/d/sub", "/srv/d/sub/x/y"},  // the current folder
      {"..\\y", "/srv/d/sub", "/srv/d/y"},
      {"x", "/srv/d", "/srv/d/x"},
      {"x", "/home", nullptr},                   // current folder on no drive
      {"\\x", "/srv/cc", nullptr},
  };
  for (const Case& c : cases) {
    std::optional<std::string> host = WinToHost(drives, c.win, c.cwd);
    if (c.host) {
      EXPECT_EQ(host.value_or("<none>"), c.host) << c.win << " in " << c.cwd;
    } else {
      EXPECT_FALSE(host) << c.win << " gave " << *host;
    }
  }
}

TEST(PosixPaths, MapsHostPathsBackToWindowsPaths) {
  DriveMap drives = ParseDriveMap("C=/srv;D=/srv/d");
  struct Case {
    const char* host;
    const char* win;
  } cases[] = {
      {"/srv/a/b", "C:\\a\\b"},
      {"/srv", "C:\\"},
      {"/srv/", "C:\\"},
      {"/srv/d/x", "D:\\x"},  // the deepest root wins
      {"/srv/dd/x", "C:\\dd\\x"},
      {"/srvx/y", "Z:\\srvx\\y"},  // a root matches whole names only
      {"/tmp/x", "Z:\\tmp\\x"},
  };
  for (const Case& c : cases) EXPECT_EQ(HostToWin(drives, c.host), c.win) << c.host;
  EXPECT_EQ(HostToWin(ParseDriveMap("E=/"), "/tmp/x"), "E:\\tmp\\x");
  EXPECT_EQ(WinToHost(ParseDriveMap("E=/"), "E:\\tmp\\x", "/"), "/tmp/x");
  EXPECT_EQ(WinToHost(ParseDriveMap("E=/"), "E:\\", "/"), "/");
}

}  // namespace
}  // namespace velmor
