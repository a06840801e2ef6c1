// The conditions the engine waits for after its commands (waits.h), as
// data; TCommandRunner::WaitUntil looks at them.
#include "engine/waits.h"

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

}  // namespace velmor
