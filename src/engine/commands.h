// The command lines of the system's tools the installer runs, each written
// once: the service control, the ending of a program and the firewall
// rules. The first word of each names a program of the system folder (net,
// sc, taskkill, netsh), which the command runner starts by its full path
// there: never one found through PATH, in the installation folder or
// beside the installer.
#pragma once

#include <cstdint>
#include <string>

namespace velmor::commands {

// The file name of the system folder's program that the command line's
// first word names: "net start X" -> "net.exe".
inline std::string ProgramOf(const std::string& command_line) {
  return command_line.substr(0, command_line.find(' ')) + ".exe";
}

inline std::string NetStart(const std::string& service) { return "net start " + service; }
inline std::string NetStop(const std::string& service) { return "net stop " + service; }
inline std::string ScQuery(const std::string& service) { return "sc query " + service; }
inline std::string ScDelete(const std::string& service) { return "sc delete " + service; }
// The service starts with Windows.
inline std::string ScStartAuto(const std::string& service) {
  return "sc config " + service + " start= auto";
}
// Ends every process of the image at once.
inline std::string TaskKill(const std::string& image) { return "taskkill /F /IM " + image; }
inline std::string DeleteFirewallRule(const std::string& rule) {
  return "netsh advfirewall firewall delete rule name=\"" + rule + "\"";
}
// Lets in TCP connections to the local port, and only from the shop's own
// network: from the local subnet, on a private or domain network (never a
// public one), and only to the program that serves the port.
inline std::string AddFirewallRule(const std::string& rule, uint16_t port,
                                   const std::string& program) {
  return "netsh advfirewall firewall add rule name=\"" + rule +
         "\" dir=in action=allow protocol=tcp localport=" + std::to_string(port) +
         " remoteip=localsubnet profile=private,domain program=\"" + program + "\"";
}

}  // namespace velmor::commands
