// TShortcuts: the desktop shortcuts of the application and the printer agent
// (kShortcutPrograms), placed by a new installation and a full update when
// the option asks for them, and looked for by the removal on the same
// desktop. A shortcut that cannot be made is only a log line: the programs
// work without it.
#pragma once

#include <string>

#include "engine/command_runner.h"
#include "platform/platform.h"

namespace velmor {

class TShortcuts {
 public:
  // install_dir is the installation folder the shortcuts lead into; it is
  // read at each use, so it may change later.
  TShortcuts(Platform& platform, TLogLine log, const std::string& install_dir)
      : FPlatform(platform), FLog(std::move(log)), FInstallDir(install_dir) {}

  // The folder for desktop shortcuts: the all-users desktop, else the
  // user's desktop, else the roaming application data folder + "\Desktop".
  std::string DesktopPath() const;
  // One shortcut per program on the desktop, each logged; COM is
  // initialised on this thread meanwhile and released in any case.
  void Place();
  // Writes one shell link: the target, its folder as the working folder,
  // the description and the target's first icon. Throws when the shell
  // link object cannot be had; a failed save goes unnoticed.
  void Create(const std::string& target_path, const std::string& link_path,
              const std::string& description);

 private:
  void Log(const std::string& msg) { FLog(msg); }
  // "<name>.lnk" on the desktop for InstallDir\<name>.exe, with <name> as
  // its description; a missing program or a failure is logged.
  void PlaceOne(const std::string& name, const std::string& desktop);

  Platform& FPlatform;
  TLogLine FLog;
  const std::string& FInstallDir;
};

}  // namespace velmor
