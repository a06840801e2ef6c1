// The three service checks (the database server at the database service step, the sync service
// at the sync service step and after the sync restart of a full update) on the fake
// platform: whether a service runs is the service control manager's answer,
// waited for after "net start" (polls of 100 ms up to the step's old pause)
// and then while the service is still starting; "sc query" still runs and
// shows in the log, but its exit code decides nothing.
#include <gtest/gtest.h>

#include <algorithm>

#include "collaborator_harness.h"
#include "db_harness.h"
#include "engine/sync_service.h"
#include "engine_harness.h"

namespace velmor {
namespace {

using Lines = std::vector<std::string>;
using Pauses = std::vector<uint32_t>;
using S = ServiceState;

struct StateCase {
  const char* what;
  // The manager's answers from "net start" on, the last repeating.
  std::vector<ServiceState> answers;
  uint32_t query_exit;  // what "sc query" exits with meanwhile
  bool runs;
  int wait_polls;          // 100 ms polls after "net start" until it runs; -1: the whole bound
  int polls;               // one-second pauses of the check while the service starts
  const char* state_text;  // the state line's text when it does not run
};

const StateCase kCases[] = {
    {"running", {S::kRunning}, 1060, true, 0, 0, ""},
    {"stopped", {S::kStopped}, 0, false, -1, 0, "durdurulmuş"},
    {"start pending then running", {S::kStartPending, S::kStartPending, S::kRunning}, 0, true, 2,
     0, ""},
    {"start pending forever", {S::kStartPending}, 0, false, -1, 30, "başlatılıyor"},
    {"service missing", {S::kNotInstalled}, 1060, false, -1, 0, "kurulu değil"},
    {"manager unreachable", {S::kUnknown}, 0, false, -1, 0, "sorgulanamadı"},
};

// What a check ends with: the OK line, or the warning and the state line.
Lines Tail(const StateCase& c, const std::string& service, const std::string& ok,
           const std::string& warning) {
  if (c.runs) return {ok};
  return {warning, "  " + service + " durumu: " + c.state_text};
}

// The pauses after "net start": the wait's polls (bound_ms of them when
// the service never runs), then the check's while it is still starting.
// Everything before "net start" holds at once.
Pauses AfterStart(const StateCase& c, uint32_t bound_ms) {
  size_t wait_polls = c.wait_polls < 0 ? bound_ms / 100 : static_cast<size_t>(c.wait_polls);
  Pauses pauses(wait_polls, 100u);
  pauses.insert(pauses.end(), static_cast<size_t>(c.polls), 1000u);
  return pauses;
}

// Everything succeeds except "sc query", which exits with the case's code;
// from "net start" on, the manager answers the case's states.
void ScriptQuery(FakePlatform& fake, const StateCase& c, const std::string& service) {
  fake.on_run = [&c, &fake, service](const std::string& cmd, const std::string&) {
    if (cmd.find("net start " + service) != std::string::npos) {
      fake.service_states[service] = c.answers;
      fake.service_queries[service] = 0;
    }
    return FakeOutcome{true, 0, cmd.find("sc query") != std::string::npos ? c.query_exit : 0u};
  };
}

Lines LastLines(const Lines& lines, size_t n) {
  return n > lines.size() ? lines : Lines(lines.end() - static_cast<long>(n), lines.end());
}

TEST(ServiceCheck, DatabaseServerAtItsServiceStepMustRunOrTheRunFails) {
  for (const StateCase& c : kCases) {
    DbHarness h;
    h.fake.AddFile("D:\\VelmorPay\\mariadb\\bin\\mariadbd.exe");
    ScriptQuery(h.fake, c, "ZuvevuVI");
    std::string error = StepFailure([&] { h.Server().InstallService(); });
    Lines tail = Tail(c, "ZuvevuVI", "  OK - ZuvevuVI çalışıyor",
                      "  ! UYARI: Servis durumu doğrulanamadı");
    Lines lines = h.lines;
    ASSERT_GE(lines.size(), tail.size() + 1) << c.what;
    EXPECT_EQ(LastLines(lines, tail.size()), tail) << c.what;
    // The query still runs and shows in the log, right before the verdict.
    size_t query_at = lines.size() - tail.size() - (c.query_exit ? 2 : 1);
    EXPECT_EQ(lines[query_at], "  > sc query ZuvevuVI") << c.what;
    EXPECT_EQ(h.fake.Sleeps(), AfterStart(c, 8000)) << c.what;
    EXPECT_EQ(error, c.runs ? std::string("(no failure)")
                            : std::string("MariaDB servisi ZuvevuVI çalışmıyor (durum: ") +
                                  c.state_text + ")")
        << c.what;
  }
}

TEST(ServiceCheck, SyncServiceAtItsStepOnlyWarns) {
  for (const StateCase& c : kCases) {
    CollaboratorHarness h;
    TSyncService sync(h.fake, h.log, h.runner, h.install_dir);
    h.fake.AddFile("C:\\VelmorPay\\VelmorServis\\VelmorServer.exe");
    ScriptQuery(h.fake, c, "VelmorService");
    sync.Replace();
    Lines tail = Tail(c, "VelmorService", "  OK - VelmorSync çalışıyor, Port 3001",
                      "  ! UYARI: VelmorSync durumu doğrulanamadı");
    EXPECT_EQ(LastLines(h.lines, tail.size()), tail) << c.what;
    EXPECT_EQ(h.fake.Sleeps(), AfterStart(c, 3000)) << c.what;
    EXPECT_EQ(h.fake.Commands().back(), "sc query VelmorService") << c.what;
  }
}

TEST(ServiceCheck, SyncRestartOfAFullUpdateOnlyWarns) {
  for (const StateCase& c : kCases) {
    EngineHarness h;
    h.fake.exe_path = "C:\\Downloads\\VelmorPayUpdate-3.2.1.exe";
    h.engine.SetInstallDir("C:\\VelmorPay");
    h.engine.SetSourceDir("C:\\Temp\\src\\");
    h.fake.AddFile("C:\\Temp\\src\\VelmorPay.exe", "new");
    h.fake.AddFile("C:\\VelmorPay\\VelmorPay.exe", "old");
    h.fake.AddFile("C:\\VelmorPay\\VelmorServis\\VelmorServer.exe", "srv");
    h.engine.SetOption(TOptionId::kDesktopShortcut, false);
    h.engine.DetectExistingInstall();
    ScriptQuery(h.fake, c, "VelmorService");
    h.Run();
    EXPECT_TRUE(h.success) << c.what << ": " << h.error;
    Lines section = h.Section("[TAM GÜNCELLEME] VelmorSync yeniden başlatılıyor...");
    section.erase(std::find(section.begin(), section.end(), ""), section.end());
    Lines expected = {"[TAM GÜNCELLEME] VelmorSync yeniden başlatılıyor...",
                      "  > sc delete VelmorService", "  > VelmorServer.exe /install",
                      "  > net start VelmorService"};
    for (const std::string& line : Tail(c, "VelmorService", "  OK",
                                        "  ! UYARI: VelmorSync durumu doğrulanamadı")) {
      expected.push_back(line);
    }
    EXPECT_EQ(section, expected) << c.what;
    // The restart waits only while the service starts.
    EXPECT_EQ(h.fake.Sleeps(), AfterStart(c, 2000)) << c.what;
  }
}

// A new installation whose database server does not run ends as a failed
// run before any SQL is sent; nothing reports success.
TEST(ServiceCheck, ANewInstallationWithAStoppedServerFailsAtTheDatabaseServiceStep) {
  EngineHarness h;
  h.engine.SetInstallDir("C:\\VelmorPay");
  h.engine.SetSourceDir("C:\\Temp\\src\\");
  h.fake.AddFile("C:\\Temp\\src\\VelmorPay.exe", "app");
  h.fake.AddFile("C:\\Temp\\src\\mariadb\\bin\\mariadbd.exe", "srv");
  h.fake.AddFile("C:\\Temp\\src\\mariadb\\bin\\mariadb.exe", "client");
  h.fake.service_states["ZuvevuVI"] = {S::kStopped};
  h.Run();
  EXPECT_FALSE(h.success);
  EXPECT_EQ(h.error, "MariaDB servisi ZuvevuVI çalışmıyor (durum: durdurulmuş)");
  Lines lines = h.Lines();
  EXPECT_EQ(LastLines(lines, 4),
            (Lines{"  ! UYARI: Servis durumu doğrulanamadı", "  ZuvevuVI durumu: durdurulmuş", "",
                   "!!! HATA: MariaDB servisi ZuvevuVI çalışmıyor (durum: durdurulmuş)"}));
  for (const std::string& line : lines) {
    EXPECT_EQ(line.find("BAŞARIYLA"), std::string::npos);
    EXPECT_NE(line, Header(TStepId::kFirewall));
  }
  for (const std::string& cmd : h.fake.Commands()) {
    EXPECT_EQ(cmd.find("mariadb.exe"), std::string::npos) << cmd;
  }
}

}  // namespace
}  // namespace velmor
