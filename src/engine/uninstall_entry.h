// TUninstallEntry: the entry under which Windows lists the program among the
// installed programs, in the 32-bit view of HKEY_LOCAL_MACHINE. A new
// installation writes it whole. Fleet tools (Intune, Configuration Manager,
// winget) detect the installed version by the entry's DisplayVersion: an
// update that ended well writes its own version there, and the
// uninstaller's quiet command line when the installation has an
// uninstaller (an entry written by an earlier installer lacks it). An
// installation without an entry gets none from an update: the entry is the
// new installation's to make. A registry problem is only a warning.
#pragma once

#include <memory>
#include <string>

#include "engine/command_runner.h"
#include "platform/platform.h"

namespace velmor {

class TUninstallEntry {
 public:
  // install_dir and version (the DisplayVersion written) are read at each
  // use, so they may change later.
  TUninstallEntry(Platform& platform, TLogLine log, const std::string& install_dir,
                  const std::string& version)
      : FPlatform(platform), FLog(std::move(log)), FInstallDir(install_dir), FVersion(version) {}

  // The uninstaller, which the entry names.
  std::string UninstallerPath() const;
  // The new installation's entry with all its values; says whether the
  // uninstaller is there.
  void Write();
  // After an update that ended well: its version (and the quiet command
  // line) into an existing entry. log_tag opens the log line ("[TAM
  // GÜNCELLEME] ").
  void RecordUpdatedVersion(const std::string& log_tag);

 private:
  void Log(const std::string& msg) { FLog(msg); }
  // The entry's key, opened or made; null, and logged, when it cannot be.
  std::unique_ptr<RegistryKey> OpenKey();
  // Opens (or creates) the key and writes its values in their fixed order.
  void WriteKey(const std::string& uninstaller);
  // The uninstaller in quotes with the switches of a run without questions.
  static std::string QuietCommand(const std::string& uninstaller);

  Platform& FPlatform;
  TLogLine FLog;
  const std::string& FInstallDir;
  const std::string& FVersion;
};

}  // namespace velmor
