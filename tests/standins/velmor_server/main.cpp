// VelmorServer.exe /install | /service (see velmor_server.h).
#include <cstdio>
#include <string>
#include <vector>

#include "platform/winpath.h"
#include "velmor_server.h"

// Journals the command line and current folder before it looks at the verb, so a call with a wrong
// verb is recorded too. /install registers the service and returns; /service stays until a stop
// signal, or returns 1 when it cannot listen.
int main(int argc, char** argv) {
  using namespace velmor;
  const std::string command_line = OwnCommandLine(argc, argv);
  AppendJournal(command_line + " | " + CurrentFolder());
  std::vector<std::string> args = SplitCommandLine(command_line);
  const std::string verb = args.size() > 1 ? args[1] : std::string();
  if (SameTextAscii(verb, "/install")) return InstallService(OwnWindowsPath());
  if (SameTextAscii(verb, "/service")) return RunService();
  std::fprintf(stderr, "usage: VelmorServer.exe /install | /service\n");
  return 1;
}
