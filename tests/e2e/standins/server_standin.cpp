// Stand-in for the database server mariadbd.exe. Every call is journaled.
//   --install NAME --defaults-file="F"   registers the service NAME (own
//       process, automatic start) whose command line runs this program
//       with that file, as the real server does: "<self>" --defaults-file="F" NAME
//   --initialize-insecure --datadir="D" ...   creates D\mysql
//   --defaults-file=F NAME               the service itself: it reports
//       running until the service control manager stops it.
#include <string>
#include <vector>

#include "journal.h"

namespace {

SERVICE_STATUS_HANDLE g_status = nullptr;
HANDLE g_stop = nullptr;
std::wstring g_name;

// The value of "--option=value" among the arguments, quotes removed.
std::wstring OptionValue(const std::vector<std::wstring>& args, const std::wstring& option) {
  for (const std::wstring& arg : args) {
    if (arg.rfind(option, 0) == 0) return arg.substr(option.size());
  }
  return {};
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
  WaitForSingleObject(g_stop, INFINITE);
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
    SERVICE_TABLE_ENTRYW table[] = {{g_name.data(), ServiceMain}, {nullptr, nullptr}};
    return StartServiceCtrlDispatcherW(table) ? 0 : static_cast<int>(GetLastError());
  }
  return 1;
}
