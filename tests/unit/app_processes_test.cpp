// Ending the application's programs on the fake platform: one taskkill for
// each, in their order, whatever each one exits with.
#include "engine/app_processes.h"

#include <gtest/gtest.h>

#include "collaborator_harness.h"

namespace velmor {
namespace {

TEST(AppProcesses, EveryProgramIsEndedInOrderEvenWhenOneIsNotRunning) {
  CollaboratorHarness h;
  h.fake.on_run = [](const std::string& cmd, const std::string&) {
    return FakeOutcome{true, 0, cmd.find("Baskio") != std::string::npos ? 128u : 0u};
  };
  EndAppProcesses(h.runner);
  EXPECT_EQ(h.fake.CommandsWithTimeouts(),
            (std::vector<std::string>{"taskkill /F /IM VelmorPay.exe @3000",
                                      "taskkill /F /IM Baskio.exe @3000",
                                      "taskkill /F /IM electron.exe @3000",
                                      "taskkill /F /IM node.exe @3000"}));
}

}  // namespace
}  // namespace velmor
