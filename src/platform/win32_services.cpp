// Service states, registrations and starts through the service control manager.
#include <vector>

#include "platform/win32_platform.h"
#include "platform/win32_text.h"
#include "platform/win32_windows.h"

namespace velmor {
namespace {

ServiceState FromCurrentState(DWORD state) {
  switch (state) {
    case SERVICE_STOPPED: return ServiceState::kStopped;
    case SERVICE_START_PENDING: return ServiceState::kStartPending;
    case SERVICE_STOP_PENDING: return ServiceState::kStopPending;
    case SERVICE_RUNNING: return ServiceState::kRunning;
    case SERVICE_CONTINUE_PENDING: return ServiceState::kContinuePending;
    case SERVICE_PAUSE_PENDING: return ServiceState::kPausePending;
    case SERVICE_PAUSED: return ServiceState::kPaused;
    default: return ServiceState::kUnknown;
  }
}

// Opens the service with the access asked for and runs one action on it;
// the error of the first step that fails, 0 when all went well.
template <typename Action>
DWORD WithService(const std::string& name, DWORD access, Action action) {
  DWORD code = 0;
  SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
  if (!manager) return GetLastError();
  SC_HANDLE service = OpenServiceW(manager, Wide(name).c_str(), access);
  if (!service) {
    code = GetLastError();
  } else {
    if (!action(service)) code = GetLastError();
    CloseServiceHandle(service);
  }
  CloseServiceHandle(manager);
  return code;
}

}  // namespace

// OpenSCManagerW (connect only), OpenServiceW (query status only) and
// QueryServiceStatus. A service that is not there reads as not installed;
// any other failure as unknown.
ServiceState Win32Platform::QueryServiceState(const std::string& name) {
  SERVICE_STATUS status{};
  bool read = false;
  DWORD code = WithService(name, SERVICE_QUERY_STATUS, [&](SC_HANDLE service) {
    return read = QueryServiceStatus(service, &status) != 0;
  });
  if (code == ERROR_SERVICE_DOES_NOT_EXIST) return ServiceState::kNotInstalled;
  return read ? FromCurrentState(status.dwCurrentState) : ServiceState::kUnknown;
}

// QueryServiceStatusEx with the process information; the id only while
// the service runs.
uint32_t Win32Platform::ServiceProcessId(const std::string& name) {
  SERVICE_STATUS_PROCESS status{};
  bool read = false;
  WithService(name, SERVICE_QUERY_STATUS, [&](SC_HANDLE service) {
    DWORD needed = 0;
    return read = QueryServiceStatusEx(service, SC_STATUS_PROCESS_INFO,
                                       reinterpret_cast<BYTE*>(&status), sizeof status,
                                       &needed) != 0;
  });
  if (!read || status.dwCurrentState != SERVICE_RUNNING) return 0;
  return status.dwProcessId;
}

// OpenServiceW (query configuration only) and QueryServiceConfigW, asked
// first for the size it needs.
bool Win32Platform::ReadServiceConfig(const std::string& name, std::string* account,
                                       std::string* command_line) {
  bool read = false;
  WithService(name, SERVICE_QUERY_CONFIG, [&](SC_HANDLE service) {
    DWORD needed = 0;
    QueryServiceConfigW(service, nullptr, 0, &needed);
    std::vector<unsigned char> buffer(needed ? needed : sizeof(QUERY_SERVICE_CONFIGW));
    auto* config = reinterpret_cast<QUERY_SERVICE_CONFIGW*>(buffer.data());
    if (!QueryServiceConfigW(service, config, static_cast<DWORD>(buffer.size()), &needed)) {
      return false;
    }
    *account = config->lpServiceStartName ? Utf8(config->lpServiceStartName) : "";
    *command_line = config->lpBinaryPathName ? Utf8(config->lpBinaryPathName) : "";
    return read = true;
  });
  return read;
}

// OpenServiceW (change configuration only) and ChangeServiceConfigW with
// the account alone; every other setting is SERVICE_NO_CHANGE or null. A
// virtual account ("NT SERVICE\...") must be given a null password; the
// built-in accounts an empty one.
bool Win32Platform::SetServiceAccount(const std::string& name, const std::string& account,
                                      uint32_t* error) {
  std::wstring wide_account = Wide(account);
  bool is_virtual = account.size() > 11 && CompareStringOrdinal(wide_account.c_str(), 11,
                                                                L"NT SERVICE\\", 11, TRUE) ==
                                               CSTR_EQUAL;
  DWORD code = WithService(name, SERVICE_CHANGE_CONFIG, [&](SC_HANDLE service) {
    return ChangeServiceConfigW(service, SERVICE_NO_CHANGE, SERVICE_NO_CHANGE, SERVICE_NO_CHANGE,
                                nullptr, nullptr, nullptr, nullptr, wide_account.c_str(),
                                is_virtual ? nullptr : L"", nullptr) != 0;
  });
  if (error) *error = code;
  return code == 0;
}

// OpenSCManagerW (connect only), OpenServiceW (start only) and
// StartServiceW without arguments; a service that runs already is started.
bool Win32Platform::StartSystemService(const std::string& name, uint32_t* error) {
  DWORD code = WithService(name, SERVICE_START, [](SC_HANDLE service) {
    return StartServiceW(service, 0, nullptr) != 0;
  });
  if (code == ERROR_SERVICE_ALREADY_RUNNING) code = 0;
  if (error) *error = code;
  return code == 0;
}

// ControlService with SERVICE_CONTROL_STOP; a service that is not running
// (or not there) needs no stopping, and one that is still starting or
// stopping cannot take the control now: the caller waits for its state.
bool Win32Platform::StopSystemService(const std::string& name, uint32_t* error) {
  DWORD code = WithService(name, SERVICE_STOP, [](SC_HANDLE service) {
    SERVICE_STATUS status{};
    return ControlService(service, SERVICE_CONTROL_STOP, &status) != 0;
  });
  if (code == ERROR_SERVICE_NOT_ACTIVE || code == ERROR_SERVICE_DOES_NOT_EXIST ||
      code == ERROR_SERVICE_CANNOT_ACCEPT_CTRL) {
    code = 0;
  }
  if (error) *error = code;
  return code == 0;
}

// DeleteService; one already marked for deletion or not there is deleted.
bool Win32Platform::DeleteSystemService(const std::string& name, uint32_t* error) {
  DWORD code = WithService(name, DELETE,
                           [](SC_HANDLE service) { return DeleteService(service) != 0; });
  if (code == ERROR_SERVICE_MARKED_FOR_DELETE || code == ERROR_SERVICE_DOES_NOT_EXIST) code = 0;
  if (error) *error = code;
  return code == 0;
}

}  // namespace velmor
