// Database content: the zuvevuvi database and its schema, demo products and
// remote access for the root account.
#include "engine/uSetupEngine.h"

namespace velmor {

namespace {
[[noreturn]] void NotBuilt(const char* step) {
  throw SetupError(std::string(step) + " henüz yapılmadı");
}
}  // namespace

void TSetupEngine::StepCreateDatabase() { NotBuilt("StepCreateDatabase"); }
std::string TSetupEngine::FindSchemaSql() { NotBuilt("FindSchemaSql"); }
void TSetupEngine::ListDirForLog(const std::string&) { NotBuilt("ListDirForLog"); }
void TSetupEngine::StepDemoData() { NotBuilt("StepDemoData"); }
void TSetupEngine::StepRemoteAccess() { NotBuilt("StepRemoteAccess"); }

}  // namespace velmor
