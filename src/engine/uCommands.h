// The command lines the installer hands to cmd.exe, each written once: the
// service control, the ending of a program and the firewall rules.
#pragma once

#include <cstdint>
#include <string>

namespace velmor::commands {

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
