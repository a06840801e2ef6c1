// VelmorServer.exe, a stand-in for the application's sync service program.
// It writes every call to a journal, registers itself as the service
// VelmorService with "/install", and runs as that service with "/service",
// accepting TCP connections on 127.0.0.1:3001 until it is stopped.
//
// The operating system's part lives in posix_server.cpp (services kept in
// the stand-ins' state folder, VELMOR_STATE) and win32_server.cpp (the
// service control manager).
#pragma once

#include <string>

namespace velmor {

constexpr const char* kServiceName = "VelmorService";
constexpr int kSyncPort = 3001;

// This call's Windows command line.
std::string OwnCommandLine(int argc, char** argv);
// The current folder, as the system names it.
std::string CurrentFolder();
// This program's own path, as a Windows path.
std::string OwnWindowsPath();
// Appends one line to the journal; a journal that cannot be written is
// passed over.
void AppendJournal(const std::string& line);
// Registers the service with the command line "<program_path>" /service.
// Returns the exit code.
int InstallService(const std::string& program_path);
// Runs as the service until it is stopped. Returns the exit code.
int RunService();

}  // namespace velmor
