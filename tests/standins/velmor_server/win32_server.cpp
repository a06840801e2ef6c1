// VelmorServer.exe on Windows: "/install" registers VelmorService with the
// service control manager (own process, automatic start); "/service" is
// the service's own start by the manager. The journal is
// %VELMOR_STATE%\journal.log when that is set, else VelmorServer.log beside
// the program.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <cstdio>
#include <string>

#include "platform/win32_text.h"
#include "velmor_server.h"

namespace velmor {
namespace {

SERVICE_STATUS_HANDLE status_handle = nullptr;
HANDLE stop_event = nullptr;

// Tells the service control manager the service's state.
void Report(DWORD state, DWORD exit_code = NO_ERROR) {
  SERVICE_STATUS status{};
  status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
  status.dwCurrentState = state;
  status.dwControlsAccepted =
      state == SERVICE_RUNNING ? SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_SHUTDOWN : 0;
  status.dwWin32ExitCode = exit_code;
  status.dwWaitHint = 3000;
  SetServiceStatus(status_handle, &status);
}

// A stop (or the system's shutdown) ends the service's wait.
DWORD WINAPI OnControl(DWORD control, DWORD, void*, void*) {
  if (control == SERVICE_CONTROL_STOP || control == SERVICE_CONTROL_SHUTDOWN) {
    Report(SERVICE_STOP_PENDING);
    SetEvent(stop_event);
  }
  return NO_ERROR;
}

// A socket listening on 127.0.0.1 at the port, or INVALID_SOCKET.
SOCKET ListenOn(int port) {
  SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (s == INVALID_SOCKET) return s;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<u_short>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(s, 16) != 0) {
    closesocket(s);
    return INVALID_SOCKET;
  }
  return s;
}

// Accepts and closes connections until the stop event is set.
void Serve(SOCKET listener) {
  WSAEVENT accept_event = WSACreateEvent();
  WSAEventSelect(listener, accept_event, FD_ACCEPT);
  HANDLE waits[2] = {stop_event, accept_event};
  while (WaitForMultipleObjects(2, waits, FALSE, INFINITE) == WAIT_OBJECT_0 + 1) {
    WSAResetEvent(accept_event);
    SOCKET client = accept(listener, nullptr, nullptr);
    if (client != INVALID_SOCKET) closesocket(client);
  }
  WSACloseEvent(accept_event);
}

// The service's body: listen, report running, serve until stopped.
void WINAPI ServiceMain(DWORD, LPWSTR*) {
  status_handle = RegisterServiceCtrlHandlerExW(Wide(kServiceName).c_str(), OnControl, nullptr);
  if (!status_handle) return;
  stop_event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  WSADATA wsa;
  WSAStartup(MAKEWORD(2, 2), &wsa);
  SOCKET listener = ListenOn(kSyncPort);
  if (listener == INVALID_SOCKET) {
    Report(SERVICE_STOPPED, ERROR_ADDRESS_ALREADY_ASSOCIATED);
    return;
  }
  Report(SERVICE_RUNNING);
  Serve(listener);
  closesocket(listener);
  WSACleanup();
  Report(SERVICE_STOPPED);
}

std::string ModulePath() {
  wchar_t buffer[MAX_PATH * 4];
  DWORD len = GetModuleFileNameW(nullptr, buffer, MAX_PATH * 4);
  return Utf8(std::wstring(buffer, len));
}

}  // namespace

std::string OwnCommandLine(int, char**) { return Utf8(GetCommandLineW()); }

std::string CurrentFolder() {
  wchar_t buffer[MAX_PATH * 4];
  DWORD len = GetCurrentDirectoryW(MAX_PATH * 4, buffer);
  return Utf8(std::wstring(buffer, len));
}

std::string OwnWindowsPath() { return ModulePath(); }

void AppendJournal(const std::string& line) {
  wchar_t state[MAX_PATH * 4];
  DWORD len = GetEnvironmentVariableW(L"VELMOR_STATE", state, MAX_PATH * 4);
  std::wstring path;
  if (len > 0 && len < MAX_PATH * 4) {
    path = std::wstring(state, len) + L"\\journal.log";
  } else {
    std::wstring program = Wide(ModulePath());
    path = program.substr(0, program.find_last_of(L'\\') + 1) + L"VelmorServer.log";
  }
  HANDLE file = CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  std::string text = line + "\r\n";
  DWORD written = 0;
  WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  CloseHandle(file);
}

// Creates the service; an error of the manager becomes the exit code.
int InstallService(const std::string& program_path) {
  SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CREATE_SERVICE);
  if (!manager) return static_cast<int>(GetLastError());
  std::wstring binary = L"\"" + Wide(program_path) + L"\" /service";
  std::wstring name = Wide(kServiceName);
  SC_HANDLE service = CreateServiceW(manager, name.c_str(), name.c_str(), SERVICE_ALL_ACCESS,
                                     SERVICE_WIN32_OWN_PROCESS, SERVICE_AUTO_START,
                                     SERVICE_ERROR_NORMAL, binary.c_str(), nullptr, nullptr,
                                     nullptr, nullptr, nullptr);
  DWORD error = service ? NO_ERROR : GetLastError();
  if (service) CloseServiceHandle(service);
  CloseServiceHandle(manager);
  if (error != NO_ERROR) std::fprintf(stderr, "CreateServiceW failed: %lu\n", error);
  return static_cast<int>(error);
}

int RunService() {
  std::wstring name = Wide(kServiceName);
  SERVICE_TABLE_ENTRYW table[] = {{name.data(), ServiceMain}, {nullptr, nullptr}};
  return StartServiceCtrlDispatcherW(table) ? 0 : static_cast<int>(GetLastError());
}

}  // namespace velmor
