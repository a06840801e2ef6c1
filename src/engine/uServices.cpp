// Sync service, desktop shortcuts and the uninstall entry.
#include "engine/uSetupEngine.h"

namespace velmor {

namespace {
[[noreturn]] void NotBuilt(const char* step) {
  throw SetupError(std::string(step) + " henüz yapılmadı");
}
}  // namespace

void TSetupEngine::StepSyncService() { NotBuilt("StepSyncService"); }
void TSetupEngine::CreateShortcut(const std::string&, const std::string&, const std::string&) {
  NotBuilt("CreateShortcut");
}
void TSetupEngine::StepShortcuts() { NotBuilt("StepShortcuts"); }
void TSetupEngine::StepUninstallEntry() { NotBuilt("StepUninstallEntry"); }

}  // namespace velmor
