// Database server steps: each hands its work to TDbServer (db_server.h),
// which the engine makes for the installation folder and password of the
// run.
#include <string>

#include "engine/db_server.h"
#include "engine/step_plan.h"
#include "engine/uSetupEngine.h"

namespace velmor {

// The database server of InstallDir, with the run's password.
TDbServer TSetupEngine::DbServer() {
  return TDbServer(FPlatform, [this](const std::string& msg) { Log(msg); }, FRunner, DbPlace());
}

void TSetupEngine::StepCreateFolders() {
  // A folder that exists already is fine; a failure shows in a later step.
  // Each gets its access list (folder_security).
  FFolderSecurity.ProtectInstallSubfolders(true);
  Log("  OK");
}

// my.ini, then its access list.
void TSetupEngine::StepWriteMyIni() {
  DbServer().WriteMyIni(FOptions.Get(TOptionId::kRemoteAccess));
  FFolderSecurity.ProtectServerConfig();
  Log("  OK");
}

void TSetupEngine::StepWriteDbConfig() {
  DbServer().WriteDbConfig();
}

void TSetupEngine::StepInitMariaDB() {
  DbServer().Initialise();
}

void TSetupEngine::StepInstallDbService() {
  // From here the step registers and starts the server itself.
  FDbServerStopped = false;
  DbServer().InstallService();
}

void TSetupEngine::StepFirewall() {
  DbServer().Firewall(FOptions.Get(TOptionId::kRemoteAccess));
}

}  // namespace velmor
