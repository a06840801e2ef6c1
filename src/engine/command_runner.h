// TCommandRunner: the one way the engine starts other programs, and the
// waits that follow them. Both run operations start the process hidden,
// wait at most the time-out, log the command and any non-zero exit code,
// and return the exit code. They never raise: a failed start gives -1, a
// time-out gives 259 with the child ended (or, for the database's own
// tools, given more time). A wait looks at the state its command was meant
// to bring about until it holds or its bound passes (waits.h).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "engine/waits.h"
#include "platform/platform.h"

namespace velmor {

// Writes one line to the run's log.
using TLogLine = std::function<void(const std::string& msg)>;

// What becomes of a program still running at its time-out: ended (kEnd),
// or, where ending it half-way would leave half-made data that later runs
// take for finished, given more time and then left to finish (kLetFinish).
enum class TAtTimeout { kEnd, kLetFinish };

// A service's state as the shop's log shows it.
std::string ServiceStateText(ServiceState state);

class TCommandRunner {
 public:
  // `password` is the database password, shown as "***" wherever a logged
  // command line holds it; it is read at each run, so it may change later.
  TCommandRunner(Platform& platform, TLogLine log, const std::string& password)
      : FPlatform(platform), FLog(std::move(log)), FPassword(password) {}

  int32_t RunCmd(const std::string& cmd_line, uint32_t timeout_ms);
  int32_t RunExe(const std::string& exe_path, const std::string& params, uint32_t timeout_ms,
                 TAtTimeout at_timeout = TAtTimeout::kEnd);
  // Waits until the conditions hold, at most bound_ms; true when they held.
  bool WaitUntil(const TWaitConditions& conditions, uint32_t bound_ms);
  void Pause(uint32_t ms) { FPlatform.Sleep(ms); }
  // Asks the service control manager for the service's state, waiting while
  // the service is still starting (up to 30 s). True when it runs; else
  // logs `warning` and the state, which it leaves in *last.
  bool ServiceReachesRunning(const std::string& service, const std::string& warning,
                             ServiceState* last = nullptr);

 private:
  int32_t RunProcess(const std::string& program, const std::string& command_line,
                     const std::string& cur_dir, uint32_t timeout_ms, TAtTimeout at_timeout);
  uint32_t HandleLateProcess(Process& process, TAtTimeout at_timeout);
  bool ConditionHolds(const TWaitCondition& condition);

  Platform& FPlatform;
  TLogLine FLog;
  const std::string& FPassword;
};

}  // namespace velmor
