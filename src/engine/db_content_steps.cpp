// Database content steps: each hands its work to TDbContent (db_content.h).
#include <string>

#include "engine/db_content.h"
#include "engine/step_plan.h"
#include "engine/uSetupEngine.h"

namespace velmor {

// The database content of InstallDir, with the run's password.
TDbContent TSetupEngine::DbContent() {
  return TDbContent(FPlatform, [this](const std::string& msg) { Log(msg); }, FRunner, DbPlace());
}

void TSetupEngine::StepCreateDatabase() {
  DbContent().CreateDatabase();
}

void TSetupEngine::StepDemoData() {
  DbContent().DemoData();
}

void TSetupEngine::StepRemoteAccess() {
  DbContent().RemoteAccess();
}

}  // namespace velmor
