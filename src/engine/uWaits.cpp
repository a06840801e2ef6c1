// Waits for the system to reach a state (uWaits.h): the conditions as data,
// and the one loop that looks at them until they hold or the bound passes.
#include "engine/uWaits.h"

#include <algorithm>

#include "engine/db_server_identity.h"
#include "engine/uSetupEngine.h"

namespace velmor {

namespace waits {

using K = TWaitCondition::TKind;

// A stopped service's program has ended too: until then it may hold its
// files open.
TWaitConditions ServiceStopped(const std::string& service, const std::string& image) {
  TWaitConditions conditions = {{K::kServiceStopped, service}};
  if (!image.empty()) conditions.push_back({K::kProcessGone, image});
  return conditions;
}

TWaitConditions ServiceGone(const std::string& service) { return {{K::kServiceGone, service}}; }

TWaitConditions ServiceRegistered(const std::string& service) {
  return {{K::kServiceRegistered, service}};
}

TWaitConditions DbServerReady() {
  return {{K::kServiceRunning, kDbServiceName},
          {K::kPortAccepting, "", kDbPort},
          {K::kPortHeldByService, kDbServiceName, kDbPort}};
}

TWaitConditions SyncServiceReady() {
  return {{K::kServiceRunning, kSyncServiceName}, {K::kPortAccepting, "", kSyncPort}};
}

TWaitConditions ProcessesGone(const std::vector<std::string>& images) {
  TWaitConditions conditions;
  for (const std::string& image : images) conditions.push_back({K::kProcessGone, image});
  return conditions;
}

TWaitConditions AppGone() {
  return ProcessesGone(std::vector<std::string>(std::begin(kAppImages), std::end(kAppImages)));
}

TWaitConditions AppAndSyncProgramGone() {
  TWaitConditions conditions = ProcessesGone({kSyncServerImage});
  for (const TWaitCondition& c : AppGone()) conditions.push_back(c);
  return conditions;
}

}  // namespace waits

// Whether one condition holds now. A manager that cannot be asked
// (kUnknown) holds none of the service conditions, so the wait keeps its
// whole bound, as the fixed pause did.
bool TSetupEngine::ConditionHolds(const TWaitCondition& condition) {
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
bool TSetupEngine::WaitUntil(const TWaitConditions& conditions, uint32_t bound_ms) {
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

}  // namespace velmor
