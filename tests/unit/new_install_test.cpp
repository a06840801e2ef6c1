// A whole new installation through the run driver on the fake platform: the
// numbered steps in order, option skips, progress points, cancellation at the
// checks and a failure in the middle.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine_harness.h"

namespace velmor {
namespace {

using Lines = std::vector<std::string>;

// The numbered step headers among the lines.
std::vector<std::string> Headers(const Lines& lines) {
  Lines out;
  for (const auto& l : lines) {
    if (l.size() > 2 && l[0] == '[' && std::isdigit(static_cast<unsigned char>(l[1]))) {
      out.push_back(l);
    }
  }
  return out;
}

using S = TStepId;

// The headers of the steps, as the run driver writes them.
Lines HeadersOf(std::initializer_list<TStepId> ids) {
  Lines out;
  for (TStepId id : ids) out.push_back(Header(id));
  return out;
}

// The headers of all the numbered steps of the new installation's plan.
Lines AllNumberedHeaders() {
  Lines out;
  for (const TStepEntry& step : NewInstallPlan().steps) {
    std::string line = Header(step.id);
    if (!line.empty() && line[0] == '[') out.push_back(line);
  }
  return out;
}

TEST(NewInstall, RunsAllNumberedStepsInOrderAndSucceeds) {
  EngineHarness h;
  h.PrepareNewInstall();
  h.Run();
  ASSERT_TRUE(h.success) << h.error;
  EXPECT_EQ(Headers(h.Lines()), AllNumberedHeaders());
  EXPECT_EQ(h.Points(),
            (std::vector<int>{2, 5, 30, 34, 40, 50, 60, 66, 74, 80, 86, 92, 96, 100}));
  EXPECT_EQ(h.progress.back().second, "Tamamlandı!");
  Lines lines = h.Lines();
  EXPECT_EQ(lines[3], "Mod: YENİ KURULUM");
  EXPECT_EQ(lines[lines.size() - 2], "KURULUM BAŞARIYLA TAMAMLANDI");
  // The database password never shows in the log.
  for (const auto& l : lines) EXPECT_EQ(l.find("hguqjz639"), std::string::npos) << l;
}

// A journal the start of the run could not finish keeps the only copy of
// some previous files: a new installation does not begin over it, so that
// no later roll-back puts those files back over what it installed.
TEST(NewInstall, AnUnfinishedUpdateJournalStopsTheRunBeforeAnyChange) {
  EngineHarness h;
  h.fake.AddFile("D:\\VelmorPay\\update.journal", "VELMORPAY-UPDATE 9\r\nR VelmorPay.exe\r\n");
  h.fake.AddFile("D:\\VelmorPay\\update.backup\\VelmorPay.exe", "previous");
  h.PrepareNewInstall();
  ASSERT_EQ(h.engine.Mode(), TRunMode::kNewInstall);
  h.Run();
  EXPECT_FALSE(h.success);
  EXPECT_EQ(h.error,
            "Önceki güncelleme geri alınamadı, kurulum başlatılmadı: D:\\VelmorPay\\update.journal - "
            "Güncelleme kaydı okunamadı; update.journal ve update.backup korunuyor, teknik destek "
            "ile görüşün");
  EXPECT_FALSE(h.fake.Exists("D:\\VelmorPay\\VelmorPay.exe"));
  EXPECT_EQ(h.fake.ReadFile("D:\\VelmorPay\\update.backup\\VelmorPay.exe"), "previous");
}

// Each option cleared alone skips its own step and progress point and no
// other.
TEST(NewInstall, EachOptionClearedSkipsExactlyItsStep) {
  struct Case {
    TOptionId option;
    TStepId step;
    int point;
  } cases[] = {
      {TOptionId::kDemoData, S::kDemoData, 74},
      {TOptionId::kDesktopShortcut, S::kShortcuts, 92},
      {TOptionId::kFirewall, S::kFirewall, 60},
      {TOptionId::kRemoteAccess, S::kRemoteAccess, 80},
      {TOptionId::kVelmorSync, S::kSyncService, 86},
  };
  ASSERT_EQ(std::size(cases), OptionTable().size());
  for (const Case& c : cases) {
    SCOPED_TRACE(Header(c.step));
    EngineHarness h;
    h.PrepareNewInstall();
    h.engine.SetOption(c.option, false);
    h.Run();
    ASSERT_TRUE(h.success) << h.error;
    Lines expected = AllNumberedHeaders();
    expected.erase(std::find(expected.begin(), expected.end(), Header(c.step)));
    EXPECT_EQ(Headers(h.Lines()), expected);
    std::vector<int> points = {2, 5, 30, 34, 40, 50, 60, 66, 74, 80, 86, 92, 96, 100};
    points.erase(std::find(points.begin(), points.end(), c.point));
    EXPECT_EQ(h.Points(), points);
  }
}

TEST(NewInstall, OptionsOffSkipTheirStepsAndProgressPoints) {
  EngineHarness h;
  h.PrepareNewInstall();
  h.engine.SetOption(TOptionId::kDemoData, false);
  h.engine.SetOption(TOptionId::kDesktopShortcut, false);
  h.engine.SetOption(TOptionId::kFirewall, false);
  h.engine.SetOption(TOptionId::kRemoteAccess, false);
  h.engine.SetOption(TOptionId::kVelmorSync, false);
  h.Run();
  ASSERT_TRUE(h.success) << h.error;
  EXPECT_EQ(h.Points(), (std::vector<int>{2, 5, 30, 34, 40, 50, 66, 96, 100}));
  // Every numbered step but the five the options gate.
  Lines expected = AllNumberedHeaders();
  for (const std::string& gated : HeadersOf({S::kFirewall, S::kDemoData, S::kRemoteAccess,
                                             S::kSyncService, S::kShortcuts})) {
    expected.erase(std::find(expected.begin(), expected.end(), gated));
  }
  EXPECT_EQ(Headers(h.Lines()), expected);
  for (const auto& cmd : h.fake.Commands()) {
    EXPECT_EQ(cmd.find("netsh"), std::string::npos) << cmd;
  }
}

// The firewall option is the database server's: the sync service's port
// is opened with the service all the same.
TEST(NewInstall, TheSyncPortIsOpenedWhateverTheFirewallOptionSays) {
  EngineHarness h;
  h.PrepareNewInstall();
  h.engine.SetOption(TOptionId::kFirewall, false);
  h.Run();
  ASSERT_TRUE(h.success) << h.error;
  Lines rules;
  for (const auto& cmd : h.fake.Commands()) {
    if (cmd.find("add rule") != std::string::npos) rules.push_back(cmd);
  }
  EXPECT_EQ(rules, (Lines{"netsh advfirewall firewall add rule name=\"VelmorSync\" dir=in "
                          "action=allow protocol=tcp localport=3001 remoteip=localsubnet "
                          "profile=private,domain "
                          "program=\"D:\\VelmorPay\\VelmorServis\\VelmorServer.exe\""}));
}

// How the firewall and remote access options combine: the database's port
// is opened only when both are on, and then, like the sync service's port
// (opened with the service whatever the options), only for the local
// subnet, the private and domain profiles and the program that serves it.
TEST(NewInstall, TheDatabasePortIsOpenedOnlyWithFirewallAndRemoteAccess) {
  const std::string db_rule =
      "netsh advfirewall firewall add rule name=\"ZuvevuVI\" dir=in action=allow protocol=tcp "
      "localport=3307 remoteip=localsubnet profile=private,domain "
      "program=\"D:\\VelmorPay\\mariadb\\bin\\mariadbd.exe\"";
  const std::string sync_rule =
      "netsh advfirewall firewall add rule name=\"VelmorSync\" dir=in action=allow protocol=tcp "
      "localport=3001 remoteip=localsubnet profile=private,domain "
      "program=\"D:\\VelmorPay\\VelmorServis\\VelmorServer.exe\"";
  struct Case {
    bool firewall, remote;
    const char* bind;
    Lines added;
    bool db_rule_deleted;
  } cases[] = {
      {true, true, "bind-address=0.0.0.0", {db_rule, sync_rule}, true},
      {true, false, "bind-address=127.0.0.1", {sync_rule}, true},
      {false, true, "bind-address=0.0.0.0", {sync_rule}, false},
      {false, false, "bind-address=127.0.0.1", {sync_rule}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.firewall ? "firewall" : "no firewall") +
                 (c.remote ? ", remote" : ", no remote"));
    EngineHarness h;
    h.PrepareNewInstall();
    h.engine.SetOption(TOptionId::kFirewall, c.firewall);
    h.engine.SetOption(TOptionId::kRemoteAccess, c.remote);
    h.Run();
    ASSERT_TRUE(h.success) << h.error;
    Lines added;
    bool db_rule_deleted = false;
    for (const std::string& cmd : h.fake.Commands()) {
      if (cmd.find("add rule") != std::string::npos) {
        added.push_back(cmd);
      }
      db_rule_deleted |= cmd.find("delete rule name=\"ZuvevuVI\"") != std::string::npos;
    }
    EXPECT_EQ(added, c.added);
    EXPECT_EQ(db_rule_deleted, c.db_rule_deleted);
    std::string ini = h.fake.ReadFile("D:\\VelmorPay\\mariadb\\my.ini");
    EXPECT_NE(ini.find("\r\n" + std::string(c.bind) + "\r\n"), std::string::npos);
  }
}

TEST(NewInstall, ACancelDuringTheFoldersStepTakesEffectAfterTheInitialisation) {
  EngineHarness h;
  h.PrepareNewInstall();
  bool cancelled = false;
  h.fake.on_run = [&](const std::string&, const std::string&) { return FakeOutcome{}; };
  // The folders step runs right after the copy; cancel when its header is logged.
  h.engine.SetOnLog([&](const std::string& m) {
    std::lock_guard<std::mutex> l(h.mu);
    h.lines.push_back(m);
    if (m == Header(TStepId::kCreateFolders)) {
      h.engine.Cancel();
      cancelled = true;
    }
  });
  h.Run();
  ASSERT_TRUE(cancelled);
  EXPECT_FALSE(h.success);
  EXPECT_EQ(h.error, "Kullanıcı tarafından iptal edildi");
  // The run goes on up to the first step after the folders step that looks
  // for a cancellation (the initialisation) and ends after it: the headers
  // and progress points are the plan's up to there.
  Lines headers;
  std::vector<int> points;
  bool past_folders = false;
  for (const TStepEntry& step : NewInstallPlan().steps) {
    std::string line = Header(step.id);
    if (!line.empty() && line[0] == '[') headers.push_back(line);
    if (step.progress >= 0) points.push_back(step.progress);
    past_folders |= step.id == S::kCreateFolders;
    if (past_folders && step.then_check_cancel) {
      EXPECT_EQ(step.id, S::kInitDatabase);
      break;
    }
  }
  EXPECT_EQ(Headers(h.Lines()), headers);
  EXPECT_EQ(h.Lines().back(), "!!! HATA: Kullanıcı tarafından iptal edildi");
  EXPECT_EQ(h.Points(), points);
}

TEST(NewInstall, ACancelAfterTheLastCheckNoLongerStopsTheRun) {
  EngineHarness h;
  h.PrepareNewInstall();
  h.engine.SetOnLog([&](const std::string& m) {
    std::lock_guard<std::mutex> l(h.mu);
    h.lines.push_back(m);
    if (m == Header(TStepId::kDemoData)) h.engine.Cancel();
  });
  h.Run();
  EXPECT_TRUE(h.success) << h.error;
  EXPECT_EQ(Headers(h.Lines()).size(), AllNumberedHeaders().size());
}

TEST(NewInstall, AFailureAtTheDatabaseStepEndsTheRunThereAndKeepsProgressAt66) {
  EngineHarness h2;
  h2.PrepareNewInstall();
  // Take the client away after the copy, so that the database step finds none.
  h2.engine.SetOnLog([&](const std::string& m) {
    std::lock_guard<std::mutex> l(h2.mu);
    h2.lines.push_back(m);
    if (m == Header(TStepId::kCreateDatabase)) h2.fake.DeleteFile("D:\\VelmorPay\\mariadb\\bin\\mariadb.exe");
  });
  h2.Run();
  EXPECT_FALSE(h2.success);
  EXPECT_EQ(h2.error, "mariadb.exe bulunamadı!");
  Lines lines = h2.Lines();
  EXPECT_EQ(lines[lines.size() - 2], "");
  EXPECT_EQ(lines.back(), "!!! HATA: mariadb.exe bulunamadı!");
  EXPECT_EQ(h2.Points().back(), 66);
  EXPECT_EQ(Headers(lines).back(), Header(S::kCreateDatabase));
}

// A database the client could not create ends the run at the database step with a
// message naming it, never with the success banner.
TEST(NewInstall, ADatabaseThatCannotBeCreatedEndsTheRunAtTheDatabaseStep) {
  EngineHarness h;
  h.PrepareNewInstall();
  h.fake.on_run = [](const std::string& cmd, const std::string&) {
    return FakeOutcome{true, 0, cmd.find("CREATE DATABASE") != std::string::npos ? 1045u : 0u};
  };
  h.Run();
  EXPECT_FALSE(h.success);
  EXPECT_EQ(h.error, "Veritabanı zuvevuvi oluşturulamadı (mariadb.exe çıkış kodu: 1045)");
  Lines lines = h.Lines();
  EXPECT_EQ(lines.back(), "!!! HATA: " + h.error);
  EXPECT_EQ(Headers(lines).back(), Header(S::kCreateDatabase));
  EXPECT_EQ(h.Points().back(), 66);
  for (const std::string& line : lines) EXPECT_EQ(line.find("BAŞARIYLA"), std::string::npos);
}

// On a clean till the installation folder does not exist yet when the stop step
// stops what runs: its seven commands still run (in the system folder), so
// that an application left running from an older folder is stopped.
TEST(NewInstall, OnACleanMachineTheFirstStepsCommandsRunInTheSystemFolder) {
  EngineHarness h;
  h.PrepareNewInstall();
  h.Run();
  Lines step1 = h.StepLines(TStepId::kStopProcesses);
  EXPECT_EQ(step1, Concat({{Header(TStepId::kStopProcesses)}, StopAllLines(), {"  OK"}}));
  Lines journal = h.fake.Journal();
  ASSERT_GE(journal.size(), 2u);
  EXPECT_EQ(journal[0], "run net stop VelmorService | C:\\Windows\\system32");
  EXPECT_TRUE(h.success);
}

// A new installation over a folder whose database server runs stops it
// before the copy (only when the service's program lies in that folder;
// another folder's server is refused before anything is done), and a run
// that fails before the database service step starts it again.
TEST(NewInstall, ADatabaseServerRunningFromTheTargetIsStoppedBeforeTheCopy) {
  const char* kOurs = "\"D:\\VelmorPay\\mariadb\\bin\\mariadbd.exe\" "
                      "\"--defaults-file=D:\\VelmorPay\\mariadb\\my.ini\" \"ZuvevuVI\"";
  struct Case {
    const char* name;
    const char* command_line;  // of the registered service; "" for none
    const char* failing_copy;  // a file whose copy fails, or ""
    bool stopped;              // the stop step stops ZuvevuVI
    const char* last_command;  // after the run
  } cases[] = {
      {"server of this folder", kOurs, "", true, nullptr},
      {"unquoted, other case", "d:\\velmorpay\\MariaDB\\bin\\mariadbd.exe ZuvevuVI", "", true,
       nullptr},
      {"server of a folder with a longer name",
       "\"D:\\VelmorPayEski\\mariadb\\bin\\mariadbd.exe\" ZuvevuVI", "", false, nullptr},
      {"no service", "", "", false, nullptr},
      {"failure at the copy", kOurs, "VelmorPay.exe", true, "net start ZuvevuVI"},
      {"failure at the database step", kOurs, "", true, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EngineHarness h;
    h.PrepareNewInstall();
    if (*c.command_line) h.fake.service_configs["ZuvevuVI"] = {"LocalSystem", c.command_line};
    // What the earlier run that failed at the database step left.
    h.fake.AddFile("D:\\VelmorPay\\mariadb\\bin\\mariadbd.exe", "earlier");
    bool ours = c.stopped;
    bool server_runs = true;
    bool fail_db = std::string(c.name) == "failure at the database step";
    bool refused = std::string(c.name) == "server of a folder with a longer name";
    h.fake.on_run = [&](const std::string& cmd, const std::string&) {
      if (cmd.find("net stop ZuvevuVI") != std::string::npos) server_runs = false;
      if (cmd.find("net start ZuvevuVI") != std::string::npos) server_runs = true;
      bool create = cmd.find("CREATE DATABASE") != std::string::npos;
      return FakeOutcome{true, 0, fail_db && create ? 1045u : 0u};
    };
    // The running server holds its program; only ours is in the target.
    h.fake.on_copy = [&](const std::string& from, const std::string& to) {
      if (ours && server_runs && to.find("mariadbd.exe") != std::string::npos) return 32u;
      if (*c.failing_copy && from.find(c.failing_copy) != std::string::npos) return 5u;
      return 0u;
    };
    h.Run();
    Lines step1 = h.StepLines(TStepId::kStopProcesses);
    EXPECT_EQ(Contains(step1, "  > net stop ZuvevuVI"), c.stopped);
    bool expect_success = !*c.failing_copy && !fail_db && !refused;
    EXPECT_EQ(h.success, expect_success) << h.error;
    EXPECT_EQ(h.fake.Commands().empty(), refused);
    if (c.last_command) {
      EXPECT_EQ(h.fake.Commands().back(), c.last_command);
      EXPECT_TRUE(Contains(h.Lines(),
                           "[ZuvevuVI] Durdurulan veritabanı servisi yeniden başlatılıyor..."));
    } else {
      EXPECT_FALSE(Contains(h.Lines(),
                            "[ZuvevuVI] Durdurulan veritabanı servisi yeniden başlatılıyor..."));
    }
    EXPECT_TRUE(server_runs || !ours);
  }
}

}  // namespace
}  // namespace velmor
