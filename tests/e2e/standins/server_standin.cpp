// Stand-in for the database server mariadbd.exe. Every call is journaled.
//   --install NAME --defaults-file="F"   registers the service NAME (own
//       process, automatic start) whose command line runs this program
//       with that file, as the real server does: "<self>" --defaults-file="F" NAME
//   --initialize-insecure --datadir="D" ...   creates D\mysql
//   --defaults-file=F NAME               the service itself: it reports
//       running until the service control manager stops it, and meanwhile
//       takes TCP connections on 127.0.0.1 at the port of F's [mysqld]
//       section (closing each at once), as the real server does.
// Winsock's header goes before <windows.h>, which journal.h brings.
#include <winsock2.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "journal.h"

namespace {

SERVICE_STATUS_HANDLE g_status = nullptr;
HANDLE g_stop = nullptr;
std::wstring g_name;
std::wstring g_defaults_file;

// The value of "--option=value" among the arguments, quotes removed.
std::wstring OptionValue(const std::vector<std::wstring>& args, const std::wstring& option) {
  for (const std::wstring& arg : args) {
    if (arg.rfind(option, 0) == 0) return arg.substr(option.size());
  }
  return {};
}

// The port in the [mysqld] section of the defaults file; 0 when there is
// none or the file cannot be read.
int ServerPort(const std::wstring& defaults_file) {
  HANDLE file = CreateFileW(defaults_file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 0;
  char buffer[8192];
  DWORD read = 0;
  ReadFile(file, buffer, sizeof buffer, &read, nullptr);
  CloseHandle(file);
  std::string text(buffer, read), section;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    at = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty() && line[0] == '[') section = line;
    else if (section == "[mysqld]" && line.rfind("port=", 0) == 0) return std::atoi(line.c_str() + 5);
  }
  return 0;
}

// Takes connections on 127.0.0.1:port and closes each at once, until the
// service is stopped. A port that cannot be had is passed over: the service
// then runs without it.
DWORD WINAPI Listen(void* port_arg) {
  WSADATA data{};
  if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return 0;
  SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<u_short>(reinterpret_cast<INT_PTR>(port_arg)));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (listener == INVALID_SOCKET ||
      bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listener, 16) != 0) {
    if (listener != INVALID_SOCKET) closesocket(listener);
    return 0;
  }
  while (WaitForSingleObject(g_stop, 0) == WAIT_TIMEOUT) {
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(listener, &readable);
    timeval wait{0, 100000};
    if (select(0, &readable, nullptr, nullptr, &wait) == 1) {
      SOCKET client = accept(listener, nullptr, nullptr);
      if (client != INVALID_SOCKET) closesocket(client);
    }
  }
  closesocket(listener);
  return 0;
}

// Tells the manager the service's state.
void Report(DWORD state) {
  SERVICE_STATUS status{};
  status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
  status.dwCurrentState = state;
  status.dwControlsAccepted = state == SERVICE_RUNNING ? SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_SHUTDOWN : 0;
  status.dwWaitHint = 3000;
  SetServiceStatus(g_status, &status);
}

DWORD WINAPI OnControl(DWORD control, DWORD, void*, void*) {
  if (control == SERVICE_CONTROL_STOP || control == SERVICE_CONTROL_SHUTDOWN) {
    Report(SERVICE_STOP_PENDING);
    SetEvent(g_stop);
  }
  return NO_ERROR;
}

// The service's body: running until stopped, journaled at both ends.
void WINAPI ServiceMain(DWORD, LPWSTR*) {
  g_status = RegisterServiceCtrlHandlerExW(g_name.c_str(), OnControl, nullptr);
  if (!g_status) return;
  g_stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  Report(SERVICE_RUNNING);
  e2e::AppendJournal("service-running: " + e2e::Utf8(g_name) + "\n");
  HANDLE listener = nullptr;
  if (int port = ServerPort(g_defaults_file)) {
    listener = CreateThread(nullptr, 0, Listen, reinterpret_cast<void*>(static_cast<INT_PTR>(port)),
                            0, nullptr);
  }
  WaitForSingleObject(g_stop, INFINITE);
  if (listener) {
    WaitForSingleObject(listener, 5000);
    CloseHandle(listener);
  }
  e2e::AppendJournal("service-stopped: " + e2e::Utf8(g_name) + "\n");
  Report(SERVICE_STOPPED);
}

// Registers the service; 1 when it exists already, as the real server says.
int Install(const std::wstring& name, const std::wstring& defaults_file) {
  SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CREATE_SERVICE);
  if (!manager) return 2;
  std::wstring binary = L"\"" + e2e::ExePath() + L"\" --defaults-file=\"" + defaults_file + L"\" " + name;
  SC_HANDLE service = CreateServiceW(manager, name.c_str(), name.c_str(), SERVICE_ALL_ACCESS,
                                     SERVICE_WIN32_OWN_PROCESS, SERVICE_AUTO_START,
                                     SERVICE_ERROR_NORMAL, binary.c_str(), nullptr, nullptr,
                                     nullptr, nullptr, nullptr);
  if (service) CloseServiceHandle(service);
  CloseServiceHandle(manager);
  return service ? 0 : 1;
}

// Creates the data folder's system folder.
int Initialize(const std::wstring& datadir) {
  if (datadir.empty()) return 2;
  CreateDirectoryW(datadir.c_str(), nullptr);
  return CreateDirectoryW((datadir + L"\\mysql").c_str(), nullptr) ? 0 : 1;
}

}  // namespace

int main() {
  e2e::AppendJournal(e2e::JournalHead());
  std::vector<std::wstring> args = e2e::Arguments();
  if (args.size() >= 3 && args[1] == L"--install") {
    return Install(args[2], OptionValue(args, L"--defaults-file="));
  }
  if (args.size() >= 2 && args[1] == L"--initialize-insecure") {
    return Initialize(OptionValue(args, L"--datadir="));
  }
  if (args.size() == 3 && args[1].rfind(L"--defaults-file=", 0) == 0) {
    g_name = args[2];
    g_defaults_file = OptionValue(args, L"--defaults-file=");
    SERVICE_TABLE_ENTRYW table[] = {{g_name.data(), ServiceMain}, {nullptr, nullptr}};
    return StartServiceCtrlDispatcherW(table) ? 0 : static_cast<int>(GetLastError());
  }
  return 1;
}
