// Service checks: whether a service the installer has just started really
// runs. The exit code of "sc query" only says that the service exists, so the
// answer comes from the service control manager's state of the service.
#include <string>

#include "engine/uRetry.h"
#include "engine/uSetupEngine.h"

namespace velmor {

namespace {

// How long a service that is still starting is waited for, and how often
// its state is asked meanwhile.
constexpr uint32_t kStartWaitMs = 30000;
constexpr uint32_t kPollMs = 1000;

bool IsStarting(ServiceState state) {
  return state == ServiceState::kStartPending || state == ServiceState::kContinuePending;
}

}  // namespace

// The state as the shop's log shows it.
std::string TSetupEngine::ServiceStateText(ServiceState state) {
  switch (state) {
    case ServiceState::kNotInstalled: return "kurulu değil";
    case ServiceState::kStopped: return "durdurulmuş";
    case ServiceState::kStartPending: return "başlatılıyor";
    case ServiceState::kStopPending: return "durduruluyor";
    case ServiceState::kRunning: return "çalışıyor";
    case ServiceState::kContinuePending: return "devam ettiriliyor";
    case ServiceState::kPausePending: return "duraklatılıyor";
    case ServiceState::kPaused: return "duraklatılmış";
    case ServiceState::kUnknown: break;
  }
  return "sorgulanamadı";
}

// Asks the service control manager for the service's state, waiting while
// the service is still starting (up to 30 s, one question a second). True
// when it runs. Otherwise logs `warning` and a line with the state it is
// in, and leaves that state in *last.
bool TSetupEngine::ServiceReachesRunning(const std::string& service, const std::string& warning,
                                         ServiceState* last) {
  // Asked at once and then after each poll interval, the last time when
  // 30 s have passed.
  ServiceState state = ServiceState::kUnknown;
  auto settled = [&](int) {
    state = FPlatform.QueryServiceState(service);
    return !IsStarting(state);
  };
  Retry(FPlatform, kStartWaitMs / kPollMs + 1, FixedPause(kPollMs), settled);
  if (last) *last = state;
  if (state == ServiceState::kRunning) return true;
  Log(warning);
  Log("  " + service + " durumu: " + ServiceStateText(state));
  return false;
}

}  // namespace velmor
