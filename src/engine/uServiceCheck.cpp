// Service checks of the engine's own steps (the database server's): the
// answer comes from service_check.
#include <string>

#include "engine/service_check.h"
#include "engine/uSetupEngine.h"

namespace velmor {

// The state as the shop's log shows it.
std::string TSetupEngine::ServiceStateText(ServiceState state) {
  return velmor::ServiceStateText(state);
}

// Whether the service runs, waited for while it starts (service_check).
bool TSetupEngine::ServiceReachesRunning(const std::string& service, const std::string& warning,
                                         ServiceState* last) {
  return velmor::ServiceReachesRunning(FPlatform, FLogLine, service, warning, last);
}

}  // namespace velmor
