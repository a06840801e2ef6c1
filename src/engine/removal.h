// TRemoval: the removal of an installation, the uninstall edition's run. It
// removes the two services (only those whose programs lie in the
// installation folder) and the firewall rules, the desktop shortcuts that
// lead into the folder, every file and folder there but Data (unless the
// data is to go too), and last the uninstall entry. A removal that was cut
// short can be run again: every part tolerates what is gone already, and
// the entry, which names the folder, goes only when the rest is done. Once
// begun it runs to its end: what it could not do is collected, and the run
// fails with it before the entry goes.
#pragma once

#include <string>
#include <vector>

#include "engine/command_runner.h"
#include "platform/platform.h"

namespace velmor {

class TRemoval {
 public:
  // install_dir is the folder to remove; it is read at each use, so it may
  // change later.
  TRemoval(Platform& platform, TLogLine log, TCommandRunner& runner,
           const std::string& install_dir)
      : FPlatform(platform), FLog(std::move(log)), FRunner(runner), FInstallDir(install_dir) {}

  // Throws SetupError unless the folder is one of ours: it is removed with
  // everything in it (and its access list is set before that).
  void CheckRemovableFolder();
  // The sync service first (it uses the database), then the database
  // server; "  OK" when both are gone or not ours.
  void RemoveServices();
  // Stops and deletes a service when its registered program lies in the
  // installation folder; another installation's service of the same name
  // is left alone. False (with the problem noted) when it could not go.
  bool RemoveOwnService(const std::string& service);
  // The two rules the installation adds.
  void RemoveFirewallRules();
  // The desktop's shortcuts of the programs, each only when it leads into
  // the installation folder (a shortcut of another installation stays).
  void RemoveShortcuts(const std::string& desktop);
  // Everything in the folder but Data (unless remove_data) and the running
  // uninstaller; with the data, the folder too when nothing is left in it.
  void RemoveInstalledFiles(bool remove_data);
  // Throws SetupError naming the first problem, if there was one.
  void FailOnRemovalProblems() const;
  // The uninstall entry; throws SetupError when it cannot go.
  void RemoveUninstallEntry();

  // What the removal could not do so far.
  const std::vector<std::string>& Problems() const { return FProblems; }

 private:
  void Log(const std::string& msg) { FLog(msg); }
  // Logs a problem and keeps it for the end of the run.
  void Problem(const std::string& what, const std::string& line);
  // Deletes one entry of the folder; false when it is still there.
  bool RemoveEntry(const DirEntry& entry);
  // The folder's entries in the order they are deleted: the marks of an
  // installation last.
  std::vector<DirEntry> EntriesToDelete();

  Platform& FPlatform;
  TLogLine FLog;
  TCommandRunner& FRunner;
  const std::string& FInstallDir;
  std::vector<std::string> FProblems;
};

}  // namespace velmor
