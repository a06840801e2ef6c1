// Whose the two services are. ZuvevuVI and VelmorService exist once on a
// till; the installation whose folder holds their registered programs owns
// them. The removal leaves another installation's services alone, and a
// new installation refuses to take them over: stopping, deleting and
// registering them anew would cut the shop off from its database.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "platform/platform.h"

namespace velmor {

// The program of a service command line: the quoted text when it begins
// with a quote, else the text up to ".exe" (or the first blank).
// *unquoted_blank, when given, says that a blank in it is unquoted.
std::string RegisteredProgram(const std::string& command_line, bool* unquoted_blank = nullptr);

// The service's registered program when the service is registered and its
// program lies outside install_dir; nothing when it is not registered, is
// ours, or its registration cannot be read (then it counts as ours, as the
// program the installation would register).
std::optional<std::string> ForeignServiceProgram(Platform& platform, const std::string& service,
                                                 const std::string& install_dir);

// The installation folder a service's program belongs to: the program
// without its place in an installation (mariadb\bin\mariadbd.exe,
// VelmorServis\VelmorServer.exe); the program's own folder when it lies
// elsewhere.
std::string InstallationOfProgram(const std::string& program);

// Empty when a new installation into install_dir may register the two
// services; else the refusal (Turkish), naming the folder of the
// installation that owns them: the shop updates or removes that one.
std::string OtherInstallationRefusal(Platform& platform, const std::string& install_dir);

// Logs the account the service runs as and the command line the service
// control manager starts (read back: what the manager starts is what
// counts, whatever the registering program was asked to write); an
// unquoted program path with a blank, or a program outside install_dir, is
// a warning. Nothing when the registration cannot be read.
void LogServiceRegistration(Platform& platform, const std::function<void(const std::string&)>& log,
                            const std::string& install_dir, const std::string& service);

}  // namespace velmor
