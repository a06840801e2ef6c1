// The removal's steps: each opens with its header and leaves the work to
// the run's TRemoval (removal), which collects what it could not do.
#include "engine/removal.h"
#include "engine/step_plan.h"
#include "engine/uSetupEngine.h"
#include "platform/winpath.h"

namespace velmor {

// The removal's first phase: the application and the services stop, so
// that their files are free.
void TSetupEngine::StepStopForRemoval() {
  StopAllProcesses();
}

// A removal that could not delete everything fails before its entry goes.
void TSetupEngine::FailOnRemovalProblems() { FRemoval.FailOnRemovalProblems(); }

bool TSetupEngine::IsInInstallDir(const std::string& path) const {
  return IsPathBelow(path, FInstallDir);
}

// Only a folder of ours is removed.
void TSetupEngine::CheckRemovableFolder() { FRemoval.CheckRemovableFolder(); }

void TSetupEngine::RemoveServices() {
  FRemoval.RemoveServices();
}

void TSetupEngine::RemoveFirewallRules() {
  FRemoval.RemoveFirewallRules();
}

void TSetupEngine::RemoveShortcuts() {
  FRemoval.RemoveShortcuts(FShortcuts.DesktopPath());
}

void TSetupEngine::RemoveInstalledFiles() {
  FRemoval.RemoveInstalledFiles(FRemoveData);
}

void TSetupEngine::RemoveUninstallEntry() {
  FRemoval.RemoveUninstallEntry();
}

}  // namespace velmor
