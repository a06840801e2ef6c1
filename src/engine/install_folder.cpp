#include "engine/install_folder.h"

#include <vector>

#include "engine/install_marks.h"
#include "engine/product_names.h"
#include "engine/update_journal.h"
#include "platform/winpath.h"

namespace velmor {

namespace {

// What only an installation of ours holds, relative to its folder.
const std::string kInstallationMarks[] = {
    kAppExeName,      kAppArchivePath, kUninstallerName, std::string("Data\\") + kDatabaseName,
    "mariadb\\bin", kSyncFolderName,
};

// Folders of Windows and of its users that no installation of ours is:
// the system's own and the roots that hold everybody's files.
bool IsSystemFolder(const std::string& dir, const std::string& windows) {
  const std::string drive = dir.substr(0, 2);
  for (const char* name : {"\\Users", "\\Program Files", "\\Program Files (x86)",
                           "\\ProgramData", "\\Documents and Settings"}) {
    if (SameTextAscii(dir, drive + name)) return true;
  }
  // A user's own folder: C:\Users\<name>.
  std::string users = drive + "\\Users\\";
  if (IsPathBelow(dir, drive + "\\Users") && dir.find('\\', users.size()) == std::string::npos) {
    return true;
  }
  return SameTextAscii(dir, windows) || IsPathBelow(dir, windows);
}

}  // namespace

bool HasInstalledApplication(Platform& platform, const std::string& dir) {
  return platform.FileExists(dir + "\\" + kAppExeName) ||
         platform.FileExists(dir + "\\" + kAppArchivePath);
}

bool HasInstallation(Platform& platform, const std::string& dir) {
  if (TUpdateJournal(platform, dir).Exists()) return true;
  // A new installation that did not reach its end is made anew, never
  // updated: its database, services and entry may be missing.
  return HasInstalledApplication(platform, dir) && !IsUnfinishedNewInstall(platform, dir);
}

bool IsRemovableFolder(Platform& platform, const std::string& dir) {
  const std::string windows = FolderPart(platform.SystemDir());
  bool below_root = dir.size() > 3 && dir[1] == ':' && dir[2] == '\\';
  if (!below_root || IsSystemFolder(dir, windows)) return false;
  if (!platform.DirExists(dir)) return true;
  std::vector<DirEntry> entries;
  if (platform.ListDir(dir, &entries) && entries.empty()) return true;
  for (const std::string& mark : kInstallationMarks) {
    if (platform.FileExists(dir + "\\" + mark) || platform.DirExists(dir + "\\" + mark)) {
      return true;
    }
  }
  return false;
}

}  // namespace velmor
