// TFolderSecurity: who may change the installation folder. The installer
// runs elevated and leaves two services running from this folder (the sync
// service as LocalSystem, the database server under its own account NT
// SERVICE\ZuvevuVI), so a standard user of the till may read and run what
// is there but change only the folders the application itself writes as
// that user (Rapor, logs); the database's folders are for administrators
// and the database service alone. A folder that is a link, or that a
// standard user made or could change, is never used.
#pragma once

#include <string>

#include "engine/command_runner.h"
#include "platform/platform.h"

namespace velmor {

class TFolderSecurity {
 public:
  // install_dir is the installation folder; it is read at each use, so it
  // may change later.
  TFolderSecurity(Platform& platform, TLogLine log, const std::string& install_dir)
      : FPlatform(platform), FLog(std::move(log)), FInstallDir(install_dir) {}

  // Throws SetupError when the folder or one above it is a link or not an
  // administrator's; creates the missing ones with their access lists when
  // asked (create), and puts the lists on the folder and its subfolders.
  void SecureInstallFolder(bool create);
  // The access lists of the database's folders, my.ini and the
  // application's own output folders; creates the folders it writes when
  // asked.
  void ProtectInstallSubfolders(bool create);
  // my.ini: read by the database service, changed by administrators only.
  void ProtectServerConfig();

 private:
  void Log(const std::string& msg) { FLog(msg); }
  void SecureInstallParents(bool create);
  void ProtectFolder(const std::string& dir, const char* sddl, bool create);

  Platform& FPlatform;
  TLogLine FLog;
  const std::string& FInstallDir;
};

}  // namespace velmor
