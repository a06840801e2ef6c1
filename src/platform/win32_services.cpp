// Service states and registrations from the service control manager.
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

}  // namespace

// OpenSCManagerW (connect only), OpenServiceW (query status only) and
// QueryServiceStatus. A service that is not there reads as not installed;
// any other failure as unknown.
ServiceState Win32Platform::QueryServiceState(const std::string& name) {
  SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
  if (!manager) return ServiceState::kUnknown;
  ServiceState state = ServiceState::kUnknown;
  SC_HANDLE service = OpenServiceW(manager, Wide(name).c_str(), SERVICE_QUERY_STATUS);
  if (!service) {
    if (GetLastError() == ERROR_SERVICE_DOES_NOT_EXIST) state = ServiceState::kNotInstalled;
  } else {
    SERVICE_STATUS status{};
    if (QueryServiceStatus(service, &status)) state = FromCurrentState(status.dwCurrentState);
    CloseServiceHandle(service);
  }
  CloseServiceHandle(manager);
  return state;
}

// OpenServiceW (query config only) and QueryServiceConfigW, asked once for
// the size the configuration needs and once for it.
std::string Win32Platform::ServiceCommandLine(const std::string& name) {
  SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
  if (!manager) return std::string();
  std::string command_line;
  SC_HANDLE service = OpenServiceW(manager, Wide(name).c_str(), SERVICE_QUERY_CONFIG);
  if (service) {
    DWORD needed = 0;
    QueryServiceConfigW(service, nullptr, 0, &needed);
    if (needed > 0) {
      std::vector<unsigned char> buffer(needed);
      auto* config = reinterpret_cast<QUERY_SERVICE_CONFIGW*>(buffer.data());
      if (QueryServiceConfigW(service, config, needed, &needed) && config->lpBinaryPathName) {
        command_line = Utf8(config->lpBinaryPathName);
      }
    }
    CloseServiceHandle(service);
  }
  CloseServiceHandle(manager);
  return command_line;
}

}  // namespace velmor
