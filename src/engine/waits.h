// What the engine waits for after a command, instead of a fixed pause: the
// state the command was meant to bring about. A wait ends as soon as all of
// its conditions hold, and at the latest when its bound (the pause it
// replaces) has passed; either way the step goes on as it did after the
// pause.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/product_names.h"

namespace velmor {

struct TWaitCondition {
  enum class TKind {
    kServiceStopped,     // stopped, or not there at all
    kServiceGone,        // no longer registered (after "sc delete")
    kServiceRegistered,  // known to the service control manager
    kServiceRunning,     // running
    kProcessGone,        // no process of that image name runs
    kPortAccepting,      // 127.0.0.1:port takes a TCP connection
    kPortHeldByService,  // the service's own process listens on the port (or
                         // the system cannot tell who does)
  };
  TKind kind;
  std::string name;  // the service or the image name
  uint16_t port = 0;
};

using TWaitConditions = std::vector<TWaitCondition>;

namespace waits {

// How often the conditions are looked at while they do not hold yet.
constexpr uint32_t kPollMs = 100;
// How long one attempt to connect to a local port may take.
constexpr uint32_t kConnectTimeoutMs = 200;

TWaitConditions ServiceStopped(const std::string& service, const std::string& image);
TWaitConditions ServiceGone(const std::string& service);
TWaitConditions ServiceRegistered(const std::string& service);
// The database server runs and takes connections on its port, and the
// process listening there is its own (not another server's).
TWaitConditions DbServerReady();
// The sync service runs and takes connections on its port.
TWaitConditions SyncServiceReady();
TWaitConditions ProcessesGone(const std::vector<std::string>& images);
// The application's programs are gone.
TWaitConditions AppGone();
// The application's programs and the sync service's program are gone.
TWaitConditions AppAndSyncProgramGone();

}  // namespace waits
}  // namespace velmor
