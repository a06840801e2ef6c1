// A harness for the database collaborators on the fake platform: an
// installation on drive D with the default password, a command runner, and
// the log lines they write.
#pragma once

#include <string>
#include <vector>

#include "engine/command_runner.h"
#include "engine/db_content.h"
#include "engine/db_server.h"
#include "engine/uSetupEngine.h"
#include "fake_platform.h"

namespace velmor {

struct DbHarness {
  FakePlatform fake;
  std::vector<std::string> lines;
  // Changing the password here changes what the runner masks as well.
  TDbPlace place{"D:\\VelmorPay", TSetupEngine::kDefaultPassword};
  TCommandRunner runner{fake, Log(), place.password};

  TLogLine Log() {
    return [this](const std::string& msg) { lines.push_back(msg); };
  }
  TDbServer Server() { return TDbServer(fake, Log(), runner, place); }
  TDbContent Content() { return TDbContent(fake, Log(), runner, place); }
};

}  // namespace velmor
