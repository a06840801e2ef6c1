// The waits that follow the installer's service and process commands, on
// the fake platform: each ends as soon as what its command brings about is
// there (at once: no pause; after a while: one 100 ms poll per look), and
// at the latest when its bound (the pause it replaces) has passed, after
// which the step goes on with the same commands as ever.
#include <gtest/gtest.h>

#include <functional>

#include "engine/command_runner.h"
#include "engine/db_content.h"
#include "engine/db_server.h"
#include "engine_harness.h"

namespace velmor {
namespace {

using Lines = std::vector<std::string>;
using Pauses = std::vector<uint32_t>;
using S = ServiceState;

enum class Target { kService, kProcess, kPort };

// One wait: the step, the command it follows (its n-th run, counting from
// 1), what it looks at, and the answers that do not and do satisfy it.
struct Site {
  const char* what;
  std::function<void(EngineHarness&)> step;
  const char* command;
  int occurrence;
  Target target;
  const char* name;
  uint32_t bound_ms;
  S unmet, met;  // services only
  // The answers of a service that vanishes while it is waited for, and
  // whether the wait then ends (else it keeps its bound); empty: no such
  // case.
  std::vector<S> vanishing;
  bool ends_when_vanished;
};

void StopStep(EngineHarness& h) { h.peer().StepStopProcesses(); }
void SyncStep(EngineHarness& h) { h.peer().StepSyncService(); }

// The database collaborators' steps, on the harness's platform and for its
// installation (Prepare); their log is not looked at here.
void DbStep(EngineHarness& h) {
  TCommandRunner runner(h.fake, [](const std::string&) {}, h.engine.DbRootPassword());
  TDbServer(h.fake, [](const std::string&) {}, runner,
            {h.engine.InstallDir(), h.engine.DbRootPassword()})
      .InstallService();
}
void RemoteStep(EngineHarness& h) {
  TCommandRunner runner(h.fake, [](const std::string&) {}, h.engine.DbRootPassword());
  TDbContent(h.fake, [](const std::string&) {}, runner,
             {h.engine.InstallDir(), h.engine.DbRootPassword()})
      .RemoteAccess();
}

const Site kSites[] = {
    {"stop: sync service stopped", StopStep, "net stop VelmorService", 1, Target::kService,
     "VelmorService", 1000, S::kStopPending, S::kStopped, {S::kStopPending, S::kNotInstalled}, true},
    {"stop: sync program gone after the kills", StopStep, "taskkill /F /IM node.exe", 1,
     Target::kProcess, "VelmorServer.exe", 3000, {}, {}, {}, false},
    {"stop: application gone after the kills", StopStep, "taskkill /F /IM node.exe", 1,
     Target::kProcess, "VelmorPay.exe", 3000, {}, {}, {}, false},
    {"stop: sync program gone after the second kill", StopStep,
     "taskkill /F /IM VelmorServer.exe", 2, Target::kProcess, "VelmorServer.exe", 2000, {}, {}, {},
     false},
    {"database service step: server stopped", DbStep, "net stop ZuvevuVI", 1, Target::kService, "ZuvevuVI", 1000,
     S::kRunning, S::kStopped, {S::kStopPending, S::kNotInstalled}, true},
    {"database service step: server program gone", DbStep, "net stop ZuvevuVI", 1, Target::kProcess,
     "mariadbd.exe", 1000, {}, {}, {}, false},
    {"database service step: service deleted", DbStep, "sc delete ZuvevuVI", 1, Target::kService, "ZuvevuVI",
     2000, S::kStopped, S::kNotInstalled, {}, false},
    {"database service step: service registered", DbStep, "--install ZuvevuVI", 1, Target::kService, "ZuvevuVI",
     1000, S::kNotInstalled, S::kStopped, {}, false},
    {"database service step: server running", DbStep, "net start ZuvevuVI", 1, Target::kService, "ZuvevuVI", 8000,
     S::kStartPending, S::kRunning, {S::kStartPending, S::kNotInstalled}, false},
    {"database service step: server takes connections", DbStep, "net start ZuvevuVI", 1, Target::kPort, "3307",
     8000, {}, {}, {}, false},
    {"sync service step: sync service stopped", SyncStep, "net stop VelmorService", 1, Target::kService,
     "VelmorService", 2000, S::kRunning, S::kStopped, {S::kStopPending, S::kNotInstalled}, true},
    {"sync service step: sync program gone", SyncStep, "taskkill /F /IM VelmorServer.exe", 1,
     Target::kProcess, "VelmorServer.exe", 2000, {}, {}, {}, false},
    {"sync service step: sync service deleted", SyncStep, "sc delete VelmorService", 1, Target::kService,
     "VelmorService", 3000, S::kStopped, S::kNotInstalled, {}, false},
    {"sync service step: sync service registered", SyncStep, "/install", 1, Target::kService,
     "VelmorService", 3000, S::kNotInstalled, S::kStopped, {}, false},
    {"sync service step: sync service running", SyncStep, "net start VelmorService", 1, Target::kService,
     "VelmorService", 3000, S::kStartPending, S::kRunning, {S::kStartPending, S::kNotInstalled},
     false},
    {"sync service step: sync service takes connections", SyncStep, "net start VelmorService", 1,
     Target::kPort, "3001", 3000, {}, {}, {}, false},
    {"remote access step: client gone before its script is deleted", RemoteStep, "setup-remote.sql", 1,
     Target::kProcess, "mariadb.exe", 2000, {}, {}, {}, false},
};

// An installation on C: with every program the steps look for.
void Prepare(EngineHarness& h) {
  h.engine.SetInstallDir("C:\\VelmorPay");
  h.fake.AddFile("C:\\VelmorPay\\mariadb\\bin\\mariadbd.exe");
  h.fake.AddFile("C:\\VelmorPay\\mariadb\\bin\\mariadb.exe");
  h.fake.AddFile("C:\\VelmorPay\\VelmorServis\\VelmorServer.exe");
}

// Gives the site's target the answers from its command on (so that the
// waits before it are untouched); a service's answers then repeat their
// last one.
void ScriptFrom(EngineHarness& h, const Site& site, const std::vector<S>& services,
                const std::vector<bool>& flags) {
  auto seen = std::make_shared<int>(0);
  h.fake.on_run = [&h, &site, services, flags, seen](const std::string& cmd, const std::string&) {
    if (cmd.find(site.command) == std::string::npos || ++*seen != site.occurrence) {
      return FakeOutcome{};
    }
    switch (site.target) {
      case Target::kService:
        h.fake.service_states[site.name] = services;
        h.fake.service_queries[site.name] = 0;
        break;
      case Target::kProcess:
        h.fake.processes_running[site.name] = flags;
        h.fake.process_queries[site.name] = 0;
        break;
      case Target::kPort: {
        uint16_t port = static_cast<uint16_t>(std::stoi(site.name));
        h.fake.ports_accepting[port] = flags;
        h.fake.port_queries[port] = 0;
        break;
      }
    }
    return FakeOutcome{};
  };
}

// The pauses between the site's command and the next command.
Pauses PausesAfter(const Lines& journal, const Site& site) {
  Pauses pauses;
  int seen = 0;
  bool in = false;
  for (const std::string& entry : journal) {
    bool run = entry.rfind("run ", 0) == 0;
    if (in && run) break;
    if (run && entry.find(site.command) != std::string::npos && ++seen == site.occurrence) in = true;
    if (in && entry.rfind("sleep ", 0) == 0) pauses.push_back(std::stoul(entry.substr(6)));
  }
  return pauses;
}

struct Outcome {
  Pauses pauses;
  Lines commands;
};

// Runs the site's step with the answers given from its command on.
Outcome RunSite(const Site& site, const std::vector<S>& services, const std::vector<bool>& flags) {
  EngineHarness h;
  Prepare(h);
  ScriptFrom(h, site, services, flags);
  StepFailure([&] { site.step(h); });
  return {PausesAfter(h.fake.Journal(), site), h.fake.CommandsWithTimeouts()};
}

// The answers of a process or a port: unmet `unmet_looks` times, then met
// (or never met when unmet_looks < 0).
std::vector<bool> Flags(const Site& site, int unmet_looks) {
  bool unmet = site.target == Target::kProcess;  // a process that runs; a port that refuses
  if (unmet_looks < 0) return {unmet};
  std::vector<bool> flags(static_cast<size_t>(unmet_looks), unmet);
  flags.push_back(!unmet);
  return flags;
}

std::vector<S> States(const Site& site, int unmet_looks) {
  if (unmet_looks < 0) return {site.unmet};
  std::vector<S> states(static_cast<size_t>(unmet_looks), site.unmet);
  states.push_back(site.met);
  return states;
}

Outcome RunLooks(const Site& site, int unmet_looks) {
  if (site.target == Target::kService) return RunSite(site, States(site, unmet_looks), {});
  return RunSite(site, {}, Flags(site, unmet_looks));
}

Pauses Polls(size_t n) { return Pauses(n, 100u); }

TEST(Waits, EachWaitEndsWhenItsConditionHoldsAndKeepsItsBoundWhenItNeverDoes) {
  for (const Site& site : kSites) {
    Outcome at_once = RunLooks(site, 0);
    EXPECT_TRUE(at_once.pauses.empty()) << site.what;

    Outcome after_a_while = RunLooks(site, 3);
    EXPECT_EQ(after_a_while.pauses, Polls(3)) << site.what;
    EXPECT_EQ(after_a_while.commands, at_once.commands) << site.what;

    // Never: the whole bound, in polls, and then the same commands follow.
    Outcome never = RunLooks(site, -1);
    EXPECT_EQ(never.pauses, Polls(site.bound_ms / 100)) << site.what;
    EXPECT_EQ(never.commands, at_once.commands) << site.what;
  }
}

TEST(Waits, AServiceThatVanishesWhileWaitedFor) {
  for (const Site& site : kSites) {
    if (site.vanishing.empty()) continue;
    Outcome vanished = RunSite(site, site.vanishing, {});
    // A service deleted while it stops has stopped; one deleted while it
    // starts will never run: the wait keeps its bound and the step goes on.
    Pauses expected = site.ends_when_vanished ? Polls(site.vanishing.size() - 1)
                                              : Polls(site.bound_ms / 100);
    EXPECT_EQ(vanished.pauses, expected) << site.what;
    EXPECT_EQ(vanished.commands, RunLooks(site, 0).commands) << site.what;
  }
}

// A manager that cannot be asked tells nothing: the wait keeps its bound,
// as the pause did.
TEST(Waits, AnUnreachableServiceManagerKeepsTheBound) {
  const Site& site = kSites[0];
  EXPECT_EQ(RunSite(site, {S::kUnknown}, {}).pauses, Polls(site.bound_ms / 100));
}

}  // namespace
}  // namespace velmor
