// A whole new installation through the run driver on the fake platform: the
// fourteen steps in order, option skips, progress points, cancellation at the
// checks and a failure in the middle.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine_harness.h"

namespace velmor {
namespace {

using Lines = std::vector<std::string>;

// A payload with the database tools, the programs and the schema script.
void PrepareNewInstall(EngineHarness& h) {
  h.engine.SetInstallDir("D:\\VelmorPay");
  h.engine.SetSourceDir("C:\\Temp\\VelmorPaySetup_20261214103000");
  const std::string src = "C:\\Temp\\VelmorPaySetup_20261214103000\\";
  for (const char* rel : {"VelmorPay.exe", "Baskio.exe", "Uninstall VelmorPay.exe",
                          "resources\\app.asar", "mariadb\\bin\\mariadb-install-db.exe",
                          "mariadb\\bin\\mariadbd.exe", "mariadb\\bin\\mariadb.exe",
                          "scripts\\init-database.sql", "VelmorServis\\VelmorServer.exe"}) {
    h.fake.AddFile(src + rel, "x");
  }
  h.fake.shell_folders[ShellFolder::kCommonDesktop] = "C:\\Users\\Public\\Desktop";
  h.fake.AddDir("C:\\Users\\Public\\Desktop");
  h.engine.DetectExistingInstall();
}

std::vector<std::string> Headers(const Lines& lines) {
  Lines out;
  for (const auto& l : lines) {
    if (l.size() > 2 && l[0] == '[' && std::isdigit(static_cast<unsigned char>(l[1]))) {
      out.push_back(l.substr(0, l.find(']') + 1));
    }
  }
  return out;
}

TEST(NewInstall, RunsAllFourteenStepsInOrderAndSucceeds) {
  EngineHarness h;
  PrepareNewInstall(h);
  h.Run();
  ASSERT_TRUE(h.success) << h.error;
  EXPECT_EQ(Headers(h.Lines()),
            (Lines{"[1/14]", "[2/14]", "[3/14]", "[4/14]", "[5/14]", "[6/14]", "[7/14]", "[8/14]",
                   "[9/14]", "[10/14]", "[11/14]", "[12/14]", "[13/14]", "[14/14]"}));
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
  PrepareNewInstall(h);
  ASSERT_FALSE(h.engine.IsUpdateInstall());
  h.Run();
  EXPECT_FALSE(h.success);
  EXPECT_EQ(h.error,
            "Önceki güncelleme geri alınamadı, kurulum başlatılmadı: D:\\VelmorPay\\update.journal - "
            "Güncelleme kaydı okunamadı; update.journal ve update.backup korunuyor, teknik destek "
            "ile görüşün");
  EXPECT_FALSE(h.fake.Exists("D:\\VelmorPay\\VelmorPay.exe"));
  EXPECT_EQ(h.fake.ReadFile("D:\\VelmorPay\\update.backup\\VelmorPay.exe"), "previous");
}

TEST(NewInstall, OptionsOffSkipTheirStepsAndProgressPoints) {
  EngineHarness h;
  PrepareNewInstall(h);
  h.engine.SetOptDemoData(false);
  h.engine.SetOptDesktopShortcut(false);
  h.engine.SetOptFirewall(false);
  h.engine.SetOptRemoteAccess(false);
  h.engine.SetOptVelmorSync(false);
  h.Run();
  ASSERT_TRUE(h.success) << h.error;
  EXPECT_EQ(h.Points(), (std::vector<int>{2, 5, 30, 34, 40, 50, 66, 96, 100}));
  EXPECT_EQ(Headers(h.Lines()), (Lines{"[1/14]", "[2/14]", "[3/14]", "[4/14]", "[5/14]", "[6/14]",
                                       "[7/14]", "[9/14]", "[14/14]"}));
  for (const auto& cmd : h.fake.Commands()) {
    EXPECT_EQ(cmd.find("netsh"), std::string::npos) << cmd;
  }
}

// The firewall option is the database server's: the sync service's port
// is opened with the service all the same.
TEST(NewInstall, TheSyncPortIsOpenedWhateverTheFirewallOptionSays) {
  EngineHarness h;
  PrepareNewInstall(h);
  h.engine.SetOptFirewall(false);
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
    PrepareNewInstall(h);
    h.engine.SetOptFirewall(c.firewall);
    h.engine.SetOptRemoteAccess(c.remote);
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

TEST(NewInstall, ACancelDuringStepThreeTakesEffectAfterStepSix) {
  EngineHarness h;
  PrepareNewInstall(h);
  bool cancelled = false;
  h.fake.on_run = [&](const std::string&, const std::string&) { return FakeOutcome{}; };
  // Step 3 runs right after the copy; cancel when its header is logged.
  h.engine.SetOnLog([&](const std::string& m) {
    std::lock_guard<std::mutex> l(h.mu);
    h.lines.push_back(m);
    if (m == "[3/14] Klasörler...") {
      h.engine.Cancel();
      cancelled = true;
    }
  });
  h.Run();
  ASSERT_TRUE(cancelled);
  EXPECT_FALSE(h.success);
  EXPECT_EQ(h.error, "Kullanıcı tarafından iptal edildi");
  EXPECT_EQ(Headers(h.Lines()),
            (Lines{"[1/14]", "[2/14]", "[3/14]", "[4/14]", "[5/14]", "[6/14]"}));
  EXPECT_EQ(h.Lines().back(), "!!! HATA: Kullanıcı tarafından iptal edildi");
  EXPECT_EQ(h.Points(), (std::vector<int>{2, 5, 30, 34, 40}));
}

TEST(NewInstall, ACancelAfterTheLastCheckNoLongerStopsTheRun) {
  EngineHarness h;
  PrepareNewInstall(h);
  h.engine.SetOnLog([&](const std::string& m) {
    std::lock_guard<std::mutex> l(h.mu);
    h.lines.push_back(m);
    if (m == "[10/14] Demo urunler...") h.engine.Cancel();
  });
  h.Run();
  EXPECT_TRUE(h.success) << h.error;
  EXPECT_EQ(Headers(h.Lines()).size(), 14u);
}

TEST(NewInstall, AFailureAtStepNineEndsTheRunThereAndKeepsProgressAt66) {
  EngineHarness h2;
  PrepareNewInstall(h2);
  // Take the client away after the copy, so that step 9 finds none.
  h2.engine.SetOnLog([&](const std::string& m) {
    std::lock_guard<std::mutex> l(h2.mu);
    h2.lines.push_back(m);
    if (m == "[9/14] Veritabanı...") h2.fake.DeleteFile("D:\\VelmorPay\\mariadb\\bin\\mariadb.exe");
  });
  h2.Run();
  EXPECT_FALSE(h2.success);
  EXPECT_EQ(h2.error, "mariadb.exe bulunamadı!");
  Lines lines = h2.Lines();
  EXPECT_EQ(lines[lines.size() - 2], "");
  EXPECT_EQ(lines.back(), "!!! HATA: mariadb.exe bulunamadı!");
  EXPECT_EQ(h2.Points().back(), 66);
  EXPECT_EQ(Headers(lines).back(), "[9/14]");
}

// A database the client could not create ends the run at step 9 with a
// message naming it, never with the success banner.
TEST(NewInstall, ADatabaseThatCannotBeCreatedEndsTheRunAtStepNine) {
  EngineHarness h;
  PrepareNewInstall(h);
  h.fake.on_run = [](const std::string& cmd, const std::string&) {
    return FakeOutcome{true, 0, cmd.find("CREATE DATABASE") != std::string::npos ? 1045u : 0u};
  };
  h.Run();
  EXPECT_FALSE(h.success);
  EXPECT_EQ(h.error, "Veritabanı zuvevuvi oluşturulamadı (mariadb.exe çıkış kodu: 1045)");
  Lines lines = h.Lines();
  EXPECT_EQ(lines.back(), "!!! HATA: " + h.error);
  EXPECT_EQ(Headers(lines).back(), "[9/14]");
  EXPECT_EQ(h.Points().back(), 66);
  for (const std::string& line : lines) EXPECT_EQ(line.find("BAŞARIYLA"), std::string::npos);
}

// On a clean till the installation folder does not exist yet when step 1
// stops what runs: its seven commands still run (in the system folder), so
// that an application left running from an older folder is stopped.
TEST(NewInstall, OnACleanMachineTheFirstStepsCommandsRunInTheSystemFolder) {
  EngineHarness h;
  PrepareNewInstall(h);
  h.Run();
  Lines step1 = h.Section("[1/14] İşlemler durduruluyor...", "[2/14]");
  EXPECT_EQ(step1, (Lines{"[1/14] İşlemler durduruluyor...", "  > net stop VelmorService",
                          "  > taskkill /F /IM VelmorServer.exe", "  > taskkill /F /IM VelmorPay.exe",
                          "  > taskkill /F /IM Baskio.exe", "  > taskkill /F /IM electron.exe",
                          "  > taskkill /F /IM node.exe", "  > taskkill /F /IM VelmorServer.exe",
                          "  OK"}));
  Lines journal = h.fake.Journal();
  ASSERT_GE(journal.size(), 2u);
  EXPECT_EQ(journal[0], "run net stop VelmorService | C:\\Windows\\system32");
  EXPECT_TRUE(h.success);
}

// A new installation over a folder whose database server runs stops it
// before the copy (only when the service's program lies in that folder;
// another folder's server is refused before anything is done), and a run
// that fails before step 7 starts it again.
TEST(NewInstall, ADatabaseServerRunningFromTheTargetIsStoppedBeforeTheCopy) {
  const char* kOurs = "\"D:\\VelmorPay\\mariadb\\bin\\mariadbd.exe\" "
                      "\"--defaults-file=D:\\VelmorPay\\mariadb\\my.ini\" \"ZuvevuVI\"";
  struct Case {
    const char* name;
    const char* command_line;  // of the registered service; "" for none
    const char* failing_copy;  // a file whose copy fails, or ""
    bool stopped;              // step 1 stops ZuvevuVI
    const char* last_command;  // after the run
  } cases[] = {
      {"server of this folder", kOurs, "", true, nullptr},
      {"unquoted, other case", "d:\\velmorpay\\MariaDB\\bin\\mariadbd.exe ZuvevuVI", "", true,
       nullptr},
      {"server of a folder with a longer name",
       "\"D:\\VelmorPayEski\\mariadb\\bin\\mariadbd.exe\" ZuvevuVI", "", false, nullptr},
      {"no service", "", "", false, nullptr},
      {"failure at step 2", kOurs, "VelmorPay.exe", true, "net start ZuvevuVI"},
      {"failure at step 9", kOurs, "", true, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EngineHarness h;
    PrepareNewInstall(h);
    if (*c.command_line) h.fake.service_configs["ZuvevuVI"] = {"LocalSystem", c.command_line};
    // What the earlier run that failed at step 9 left.
    h.fake.AddFile("D:\\VelmorPay\\mariadb\\bin\\mariadbd.exe", "earlier");
    bool ours = c.stopped;
    bool server_runs = true;
    bool fail_db = std::string(c.name) == "failure at step 9";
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
    Lines step1 = h.Section("[1/14] İşlemler durduruluyor...", "[2/14]");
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
