// Database server provisioning: folders, my.ini, db-config.json, the data
// folder's initialisation, the ZuvevuVI service and its firewall rule.
#include "engine/uSetupEngine.h"

namespace velmor {

namespace {
[[noreturn]] void NotBuilt(const char* step) {
  throw SetupError(std::string(step) + " henüz yapılmadı");
}
}  // namespace

void TSetupEngine::StepCreateFolders() { NotBuilt("StepCreateFolders"); }
void TSetupEngine::StepWriteMyIni() { NotBuilt("StepWriteMyIni"); }
void TSetupEngine::StepWriteDbConfig() { NotBuilt("StepWriteDbConfig"); }
void TSetupEngine::StepInitMariaDB() { NotBuilt("StepInitMariaDB"); }
void TSetupEngine::StepInstallDbService() { NotBuilt("StepInstallDbService"); }
void TSetupEngine::StepFirewall() { NotBuilt("StepFirewall"); }
void TSetupEngine::SaveTextLines(const std::string&, const std::vector<std::string>&) {
  NotBuilt("SaveTextLines");
}

}  // namespace velmor
