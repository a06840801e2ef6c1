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

// Logs the account the service runs as and the command line the manager
// starts; an unquoted program path with a blank, or a program outside the
// installation folder, is a warning.
void TSetupEngine::CheckServiceRegistration(const std::string& service) {
  std::string account, command_line;
  if (!FPlatform.ReadServiceConfig(service, &account, &command_line)) return;
  Log("  Servis kaydı: " + service + " (hesap: " + account + ", komut: " + command_line + ")");
  bool unquoted_blank = false;
  std::string program = ServiceProgram(command_line, &unquoted_blank);
  if (unquoted_blank) {
    Log("  ! UYARI: " + service + " servisinin program yolu tırnaksız ve boşluk içeriyor: " +
        command_line + " (hesap: " + account + ")");
  }
  if (!IsInInstallDir(program)) {
    Log("  ! UYARI: " + service + " servisinin programı kurulum klasörü dışında: " + program +
        " (hesap: " + account + ")");
  }
}

}  // namespace velmor
