// The command runner (command_runner.h): starting programs, waiting for
// what they bring about, and whether a service started really runs (the
// exit code of "sc query" only says that the service exists, so the answer
// comes from the service control manager's state of the service).
#include "engine/command_runner.h"

#include <algorithm>
#include <cstdint>
#include <memory>

#include "engine/commands.h"
#include "engine/db_server_identity.h"
#include "engine/retry.h"
#include "platform/winpath.h"

namespace velmor {
namespace {

// How much longer a program that must not be cut off is waited for after
// its time-out.
constexpr uint32_t kLateFinishMs = 300000;

// How long a service that is still starting is waited for, and how often
// its state is asked meanwhile.
constexpr uint32_t kStartWaitMs = 30000;
constexpr uint32_t kStartPollMs = 1000;

bool IsStarting(ServiceState state) {
  return state == ServiceState::kStartPending || state == ServiceState::kContinuePending;
}

}  // namespace

// Runs one of the system's tools (commands.h), in the system folder: it is
// there on every till, while InstallDir does not exist yet when a new
// installation's first step stops what runs. The program is the system
// folder's, named by its full path, and no command interpreter searches for
// it: a net.exe beside the installer or in the installation folder, or a
// folder early in PATH, is never the one that runs. The command line itself
// keeps its usual form, and so does the log.
int32_t TCommandRunner::RunCmd(const std::string& cmd_line, uint32_t timeout_ms) {
  FLog("  > " + cmd_line);
  return RunProcess(FPlatform.SystemDir() + "\\" + commands::ProgramOf(cmd_line), cmd_line,
                    FPlatform.SystemDir(), timeout_ms, TAtTimeout::kEnd);
}

// Starts one program by its full path, in the program's own folder. The
// logged copy of the parameters shows the database password as "***".
int32_t TCommandRunner::RunExe(const std::string& exe_path, const std::string& params,
                               uint32_t timeout_ms, TAtTimeout at_timeout) {
  std::string shown = FPassword.empty() ? params : ReplaceAll(params, FPassword, "***");
  FLog("  > " + FileNamePart(exe_path) + " " + shown);
  return RunProcess(exe_path, "\"" + exe_path + "\" " + params, FolderPart(exe_path), timeout_ms,
                    at_timeout);
}

// Starts `program` (a full path) with the command line and waits for it.
int32_t TCommandRunner::RunProcess(const std::string& program, const std::string& command_line,
                                   const std::string& cur_dir, uint32_t timeout_ms,
                                   TAtTimeout at_timeout) {
  uint32_t error = 0;
  std::unique_ptr<Process> process = FPlatform.StartProgram(program, command_line, cur_dir, &error);
  if (!process) {
    FLog("  ! Çalıştırılamadı: " + FPlatform.ErrorText(error));
    return -1;
  }
  process->Wait(timeout_ms);
  uint32_t code = process->ExitCode();
  if (code == kStillActive) code = HandleLateProcess(*process, at_timeout);
  process.reset();
  if (code != 0) FLog("    (çıkış: " + std::to_string(code) + ")");
  return static_cast<int32_t>(code);
}

// A process still running at its time-out reads as 259. A client command
// (net, sc, taskkill, a service program's "/install") is ended, with what
// it started, before the next command: a late taskkill could otherwise end
// the server started after it, a late "/install" register the service
// after "net start" has failed on it; the service control manager finishes
// a start or stop it was asked for, and the services it starts are not in
// the job. The database's initialisers and its SQL client are never ended:
// cut off half-way they leave a data folder or a schema that every later
// run takes as made. They get kLateFinishMs more, so that a slow PC's
// later steps do not run beside them, and are then left to finish.
uint32_t TCommandRunner::HandleLateProcess(Process& process, TAtTimeout at_timeout) {
  if (at_timeout == TAtTimeout::kEnd) {
    process.End();
    return kStillActive;
  }
  process.Wait(kLateFinishMs);
  return process.ExitCode();
}

// Whether one condition holds now. A manager that cannot be asked
// (kUnknown) holds none of the service conditions, so the wait keeps its
// whole bound, as the fixed pause did.
bool TCommandRunner::ConditionHolds(const TWaitCondition& condition) {
  using K = TWaitCondition::TKind;
  switch (condition.kind) {
    case K::kProcessGone: return !FPlatform.ProcessRunning(condition.name);
    case K::kPortAccepting:
      return FPlatform.LocalPortAccepts(condition.port, waits::kConnectTimeoutMs);
    case K::kPortHeldByService: {
      // Where the system cannot tell who listens, the step asks the server
      // itself once the wait is over.
      TPortOwner::TAnswer answer = WhoHoldsPort(FPlatform, condition.name, condition.port).answer;
      return answer == TPortOwner::TAnswer::kOurs || answer == TPortOwner::TAnswer::kUnknown;
    }
    default: break;
  }
  ServiceState state = FPlatform.QueryServiceState(condition.name);
  switch (condition.kind) {
    case K::kServiceStopped:
      return state == ServiceState::kStopped || state == ServiceState::kNotInstalled;
    case K::kServiceGone: return state == ServiceState::kNotInstalled;
    case K::kServiceRegistered:
      return state != ServiceState::kNotInstalled && state != ServiceState::kUnknown;
    case K::kServiceRunning: return state == ServiceState::kRunning;
    default: return false;
  }
}

// Looks at the conditions, in order, until all hold, pausing kPollMs
// between two looks; gives up when bound_ms have passed since the start.
// A condition that holds at once costs no pause. True when all held.
bool TCommandRunner::WaitUntil(const TWaitConditions& conditions, uint32_t bound_ms) {
  const uint64_t start = FPlatform.MonotonicMs();
  size_t next = 0;  // the conditions before it have held
  for (;;) {
    while (next < conditions.size() && ConditionHolds(conditions[next])) ++next;
    if (next == conditions.size()) return true;
    uint64_t waited = FPlatform.MonotonicMs() - start;
    if (waited >= bound_ms) return false;
    Pause(static_cast<uint32_t>(std::min<uint64_t>(waits::kPollMs, bound_ms - waited)));
  }
}

// The state as the shop's log shows it.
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

// Asks the service control manager for the service's state, waiting while
// the service is still starting (up to 30 s, one question a second). True
// when it runs. Otherwise logs `warning` and a line with the state it is
// in, and leaves that state in *last.
bool TCommandRunner::ServiceReachesRunning(const std::string& service, const std::string& warning,
                                           ServiceState* last) {
  // Asked at once and then after each poll interval, the last time when
  // 30 s have passed.
  ServiceState state = ServiceState::kUnknown;
  auto settled = [&](int) {
    state = FPlatform.QueryServiceState(service);
    return !IsStarting(state);
  };
  Retry(FPlatform, kStartWaitMs / kStartPollMs + 1, FixedPause(kStartPollMs), settled);
  if (last) *last = state;
  if (state == ServiceState::kRunning) return true;
  FLog(warning);
  FLog("  " + service + " durumu: " + ServiceStateText(state));
  return false;
}

}  // namespace velmor
