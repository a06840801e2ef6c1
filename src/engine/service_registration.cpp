// A service's registration read back from the service control manager. The
// services run as LocalSystem; what the manager starts for them is what
// counts, whatever the registering program was asked to write.
#include "engine/service_ownership.h"
#include "engine/uSetupEngine.h"
#include "platform/winpath.h"

namespace velmor {

// The program of a service command line: the quoted text when it begins
// with a quote, else the text up to ".exe" (or the first blank).
// *unquoted_blank, when given, says that a blank in it is unquoted: Windows
// then tries "C:\Program.exe" and the like first, places a standard user
// may be able to write.
std::string TSetupEngine::ServiceProgram(const std::string& command_line, bool* unquoted_blank) {
  return RegisteredProgram(command_line, unquoted_blank);
}

// Logs the service's registration (LogServiceRegistration) against
// InstallDir.
void TSetupEngine::CheckServiceRegistration(const std::string& service) {
  LogServiceRegistration(FPlatform, [this](const std::string& msg) { Log(msg); }, FInstallDir,
                         service);
}

}  // namespace velmor
