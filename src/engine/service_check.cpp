#include "engine/service_check.h"

#include "engine/service_ownership.h"
#include "engine/uRetry.h"
#include "platform/winpath.h"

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

std::string ServiceStateText(ServiceState state) {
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

bool ServiceReachesRunning(Platform& platform, const TLogLine& log, const std::string& service,
                           const std::string& warning, ServiceState* last) {
  // Asked at once and then after each poll interval, the last time when
  // 30 s have passed.
  ServiceState state = ServiceState::kUnknown;
  auto settled = [&](int) {
    state = platform.QueryServiceState(service);
    return !IsStarting(state);
  };
  Retry(platform, kStartWaitMs / kPollMs + 1, FixedPause(kPollMs), settled);
  if (last) *last = state;
  if (state == ServiceState::kRunning) return true;
  log(warning);
  log("  " + service + " durumu: " + ServiceStateText(state));
  return false;
}

// The services run as LocalSystem; what the manager starts for them is what
// counts, whatever the registering program was asked to write.
void CheckServiceRegistration(Platform& platform, const TLogLine& log, const std::string& service,
                              const std::string& install_dir) {
  std::string account, command_line;
  if (!platform.ReadServiceConfig(service, &account, &command_line)) return;
  log("  Servis kaydı: " + service + " (hesap: " + account + ", komut: " + command_line + ")");
  bool unquoted_blank = false;
  std::string program = RegisteredProgram(command_line, &unquoted_blank);
  if (unquoted_blank) {
    log("  ! UYARI: " + service + " servisinin program yolu tırnaksız ve boşluk içeriyor: " +
        command_line + " (hesap: " + account + ")");
  }
  if (!IsPathBelow(program, install_dir)) {
    log("  ! UYARI: " + service + " servisinin programı kurulum klasörü dışında: " + program +
        " (hesap: " + account + ")");
  }
}

}  // namespace velmor
