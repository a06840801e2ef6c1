// Whether a service the installer has just started really runs, and what
// the service control manager holds as its registration. The exit code of
// "sc query" only says that the service exists, so the answer comes from
// the manager's state of the service.
#pragma once

#include <string>

#include "engine/command_runner.h"
#include "platform/platform.h"

namespace velmor {

// The state as the shop's log shows it.
std::string ServiceStateText(ServiceState state);

// Asks the service control manager for the service's state, waiting while
// the service is still starting (up to 30 s, one question a second). True
// when it runs. Otherwise logs `warning` and a line with the state it is
// in, and leaves that state in *last.
bool ServiceReachesRunning(Platform& platform, const TLogLine& log, const std::string& service,
                           const std::string& warning, ServiceState* last = nullptr);

// Logs the account the service runs as and the command line the manager
// starts; an unquoted program path with a blank, or a program outside
// install_dir, is a warning.
void CheckServiceRegistration(Platform& platform, const TLogLine& log, const std::string& service,
                              const std::string& install_dir);

}  // namespace velmor
