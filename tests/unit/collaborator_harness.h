// The surroundings of one of the engine's collaborators on the fake
// platform: the run's log, collected line by line, and the command runner
// the collaborators share.
#pragma once

#include <string>
#include <vector>

#include "engine/command_runner.h"
#include "fake_platform.h"

namespace velmor {

struct CollaboratorHarness {
  FakePlatform fake;
  std::vector<std::string> lines;
  std::string password = "hguqjz639";
  std::string install_dir = "C:\\VelmorPay";
  TLogLine log = [this](const std::string& m) { lines.push_back(m); };
  TCommandRunner runner{fake, log, password};

  CollaboratorHarness() = default;
  CollaboratorHarness(const CollaboratorHarness&) = delete;
  CollaboratorHarness& operator=(const CollaboratorHarness&) = delete;
};

}  // namespace velmor
