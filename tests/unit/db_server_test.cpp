// The database server (TDbServer) on the fake platform: the exact bytes of
// my.ini and db-config.json, the choice of the initialisation tool, the
// service's commands, time-outs and pauses, and the firewall rule; and the
// engine's folders step.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>

#include "db_harness.h"
#include "engine_harness.h"

namespace velmor {
namespace {

using Lines = std::vector<std::string>;
using Pauses = std::vector<uint32_t>;

const char kBin[] = "D:\\VelmorPay\\mariadb\\bin";

// An installation folder on drive D with the mariadb folder copied in.
void PrepareInstallDir(DbHarness& h) {
  h.fake.AddDir(kBin);
}

// Every command succeeds unless `codes` names an exit code for a command
// line that contains the key.
void ExitCodes(DbHarness& h, std::vector<std::pair<std::string, uint32_t>> codes) {
  h.fake.on_run = [codes](const std::string& cmd, const std::string&) {
    for (const auto& [key, code] : codes) {
      if (cmd.find(key) != std::string::npos) return FakeOutcome{true, 0, code};
    }
    return FakeOutcome{true, 0, 0};
  };
}

TEST(DbServer, MyIniIsWrittenByteForByte) {
  DbHarness h;
  PrepareInstallDir(h);
  h.fake.AddFile("D:\\VelmorPay\\mariadb\\my.ini", "old content that is replaced entirely");
  h.Server().WriteMyIni(true);
  EXPECT_EQ(h.fake.ReadFile("D:\\VelmorPay\\mariadb\\my.ini"),
            "[mysqld]\r\n"
            "datadir=D:/VelmorPay/Data\r\n"
            "port=3307\r\n"
            "bind-address=0.0.0.0\r\n"
            "character-set-server=utf8mb4\r\n"
            "collation-server=utf8mb4_turkish_ci\r\n"
            "innodb_buffer_pool_size=128M\r\n"
            "max_connections=50\r\n"
            "lower_case_table_names=1\r\n"
            "skip-name-resolve\r\n"
            "secure_file_priv=D:/VelmorPay/mariadb/secure\r\n"
            "[client]\r\n"
            "port=3307\r\n");
  // The step logs its end once the file has its access list.
  EXPECT_TRUE(h.lines.empty());
}

TEST(DbServer, DbConfigCarriesThePasswordButTheLogDoesNot) {
  DbHarness h;
  PrepareInstallDir(h);
  h.place.password = "Kasa-2026!";
  h.Server().WriteDbConfig();
  EXPECT_EQ(h.fake.ReadFile("D:\\VelmorPay\\db-config.json"),
            "{\r\n"
            "  \"mode\": \"standalone\",\r\n"
            "  \"host\": \"127.0.0.1\",\r\n"
            "  \"port\": 3307,\r\n"
            "  \"user\": \"root\",\r\n"
            "  \"password\": \"Kasa-2026!\",\r\n"
            "  \"database\": \"zuvevuvi\",\r\n"
            "  \"connectionLimit\": 10,\r\n"
            "  \"charset\": \"utf8mb4\"\r\n"
            "}\r\n");
  EXPECT_EQ(h.lines, (Lines{"  OK"}));
}

// The failure names the file as well as the system's reason.
TEST(DbServer, AFileThatCannotBeCreatedEndsTheStepNamingTheFile) {
  DbHarness h;  // neither folder exists
  EXPECT_EQ(StepFailure([&] { h.Server().WriteMyIni(true); }),
            "Dosya yazılamadı: D:\\VelmorPay\\mariadb\\my.ini (" + h.fake.ErrorText(3) + ")");
  EXPECT_EQ(StepFailure([&] { h.Server().WriteDbConfig(); }),
            "Dosya yazılamadı: D:\\VelmorPay\\db-config.json (" + h.fake.ErrorText(3) + ")");
  h.fake.AddDir("D:\\VelmorPay\\db-config.json");  // a folder in the file's place
  EXPECT_EQ(StepFailure([&] { h.Server().WriteDbConfig(); }),
            "Dosya yazılamadı: D:\\VelmorPay\\db-config.json (" + h.fake.ErrorText(5) + ")");
  EXPECT_TRUE(h.lines.empty());
}

TEST(DbServer, InitChoosesTheFirstToolThatExists) {
  const std::string install = "\"D:\\VelmorPay\\mariadb\\bin\\";
  struct Case {
    Lines tools;
    std::string line;
    std::string command;
    std::string logged;
  } cases[] = {
      {{"mariadb-install-db.exe", "mysql_install_db.exe", "mariadbd.exe"},
       "  mariadb-install-db.exe kullaniliyor...",
       install + "mariadb-install-db.exe\" --datadir=\"D:\\VelmorPay\\Data\" --password=pw1",
       "  > mariadb-install-db.exe --datadir=\"D:\\VelmorPay\\Data\" --password=***"},
      {{"mysql_install_db.exe", "mariadbd.exe"},
       "  mysql_install_db.exe kullaniliyor...",
       install + "mysql_install_db.exe\" --datadir=\"D:\\VelmorPay\\Data\" --password=pw1",
       "  > mysql_install_db.exe --datadir=\"D:\\VelmorPay\\Data\" --password=***"},
      {{"mariadbd.exe", "mariadb.exe"},
       "  mariadbd --initialize-insecure kullaniliyor...",
       install + "mariadbd.exe\" --initialize-insecure --datadir=\"D:\\VelmorPay\\Data\" "
                 "--defaults-file=\"D:\\VelmorPay\\mariadb\\my.ini\"",
       "  > mariadbd.exe --initialize-insecure --datadir=\"D:\\VelmorPay\\Data\" "
       "--defaults-file=\"D:\\VelmorPay\\mariadb\\my.ini\""},
  };
  for (const Case& c : cases) {
    DbHarness h;
    PrepareInstallDir(h);
    h.place.password = "pw1";
    for (const std::string& tool : c.tools) h.fake.AddFile(std::string(kBin) + "\\" + tool);
    // A tool that does not end well (a full disk, say) ends the run, and
    // the Data folder gets no mark that it is initialised.
    ExitCodes(h, {{"datadir", 1}});
    EXPECT_EQ(StepFailure([&] { h.Server().Initialise(); }),
              "MariaDB init başarısız (çıkış kodu: 1): D:\\VelmorPay\\Data");
    EXPECT_EQ(h.fake.CommandsWithTimeouts(), (Lines{c.command + " @120000"})) << c.line;
    EXPECT_EQ(h.fake.Journal()[0], "run " + c.command + " | " + kBin);
    EXPECT_EQ(h.lines, (Lines{c.line, c.logged, "    (çıkış: 1)"}));
    EXPECT_FALSE(h.fake.FileExists("D:\\VelmorPay\\Data\\velmorpay-init.done"));
  }
}

// Only a tool that ended well marks the Data folder as initialised; a
// Data\mysql without that mark is cleared and made anew only where a new
// installation was cut short and no database of the shop's can be in it.
TEST(DbServer, AHalfMadeInitIsMadeAnewOnlyWhereNoDatabaseOfTheShopsCanBe) {
  const std::string data = "D:\\VelmorPay\\Data";
  struct Case {
    const char* name;
    bool unfinished;    // the new installation's mark is there
    bool initialised;   // the initialised mark is there
    const char* extra;  // another folder in Data, or ""
    bool planted;       // the marks' owner is a standard user
    bool made_anew;
  } cases[] = {
      {"cut short during the init", true, false, "", false, true},
      {"cut short after the init", true, true, "", false, false},
      {"the shop's database beside it", true, false, "zuvevuvi", false, false},
      {"another database beside it", true, false, "muhasebe", false, false},
      {"an installation of the earlier installer", false, false, "zuvevuvi", false, false},
      {"an earlier installer's, without a database", false, false, "", false, false},
      {"a mark a standard user planted", true, false, "", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DbHarness h;
    PrepareInstallDir(h);
    h.fake.AddFile(std::string(kBin) + "\\mariadb-install-db.exe");
    h.fake.AddFile(data + "\\mysql\\user.frm", "half");
    h.fake.AddFile(data + "\\ibdata1", "half");
    if (*c.extra) h.fake.AddFile(data + "\\" + c.extra + "\\db.opt", "shop");
    if (c.unfinished) h.fake.AddFile("D:\\VelmorPay\\install.unfinished", "x");
    if (c.initialised) h.fake.AddFile(data + "\\velmorpay-init.done", "x");
    if (c.planted) h.fake.owners["D:\\VelmorPay\\install.unfinished"] = "S-1-5-21-1-2-3-1001";
    h.Server().Initialise();
    Lines lines = h.lines;
    if (c.made_anew) {
      EXPECT_EQ(lines[0], "  ! Yarım kalmış MariaDB init bulundu, temizleniyor: " + data);
      EXPECT_FALSE(h.fake.FileExists(data + "\\mysql\\user.frm"));
      EXPECT_FALSE(h.fake.FileExists(data + "\\ibdata1"));
      EXPECT_TRUE(h.fake.DirExists(data));
      EXPECT_EQ(h.fake.Commands().size(), 1u);
      EXPECT_EQ(lines.back(), "  OK");
      EXPECT_TRUE(h.fake.FileExists(data + "\\velmorpay-init.done"));
    } else {
      EXPECT_EQ(lines, (Lines{"  Data\\mysql mevcut - atlaniyor"}));
      EXPECT_TRUE(h.fake.FileExists(data + "\\mysql\\user.frm"));
      EXPECT_EQ(h.fake.Commands().size(), 0u);
    }
    if (*c.extra) {
      EXPECT_TRUE(h.fake.FileExists(data + "\\" + c.extra + "\\db.opt"));
    }
  }
}

// A database initialiser or SQL client still running at its time-out is
// given more time and never ended (cut off, it would leave a data folder
// or schema that later runs take as made); a client command such as
// net start is ended before the next one.
TEST(DbServer, OnlyClientCommandsAreEndedAtTheirTimeOut) {
  struct Case {
    const char* tool;
    std::function<void(DbHarness&)> step;
    bool ended;
  } cases[] = {
      {"mariadb-install-db.exe", [](DbHarness& h) { h.Server().Initialise(); }, false},
      {"mariadbd.exe", [](DbHarness& h) { h.Server().Initialise(); }, false},
      {"mariadb.exe", [](DbHarness& h) { h.Content().CreateDatabase(); }, false},
      {"mariadbd.exe", [](DbHarness& h) { h.Server().InstallService(); }, true},
  };
  for (const Case& c : cases) {
    DbHarness h;
    PrepareInstallDir(h);
    h.fake.AddFile(std::string(kBin) + "\\" + c.tool);
    h.fake.on_run = [](const std::string&, const std::string&) {
      return FakeOutcome{true, 0, kStillActive};
    };
    try {
      c.step(h);
    } catch (const SetupError&) {
      // the step's own verdict on 259 is not what this test is about
    }
    Lines journal = h.fake.Journal();
    EXPECT_EQ(std::count(journal.begin(), journal.end(), "end") > 0, c.ended) << c.tool;
    if (!c.ended) {
      EXPECT_EQ(journal[1].rfind("wait ", 0), 0u) << c.tool;
      EXPECT_EQ(journal[2], "wait 300000") << c.tool;
    }
  }
}

TEST(DbServer, InitIsSkippedWhenTheSystemTablesExist) {
  DbHarness h;
  PrepareInstallDir(h);
  h.fake.AddFile(std::string(kBin) + "\\mariadb-install-db.exe");
  h.fake.AddDir("D:\\VelmorPay\\Data\\mysql");
  h.Server().Initialise();
  EXPECT_EQ(h.lines, (Lines{"  Data\\mysql mevcut - atlaniyor"}));
  EXPECT_TRUE(h.fake.Journal().empty());
}

TEST(DbServer, InitWithoutAToolListsTheBinFolderAndEndsTheRun) {
  const std::string message =
      "MariaDB init araci bulunamadi. mariadb-install-db.exe, mysql_install_db.exe veya "
      "mariadbd.exe olmali: D:\\VelmorPay\\mariadb\\bin";
  const std::string header = "  ! HATA: MariaDB init araci bulunamadi. Mevcut dosyalar:";
  struct Case {
    Lines files;  // in the bin folder; none at all: the folder is missing
    Lines listed;
  } cases[] = {
      {{"mariadb.exe", "README.txt", "aria_chk.EXE", "server.dll"},
       {"    aria_chk.EXE", "    mariadb.exe"}},
      {{"README.txt"}, {"    (klasor bos veya yok: D:\\VelmorPay\\mariadb\\bin)"}},
      {{}, {"    (klasor bos veya yok: D:\\VelmorPay\\mariadb\\bin)"}},
  };
  for (const Case& c : cases) {
    DbHarness h;
    for (const std::string& f : c.files) h.fake.AddFile(std::string(kBin) + "\\" + f);
    EXPECT_EQ(StepFailure([&] { h.Server().Initialise(); }), message);
    Lines expected = {header};
    expected.insert(expected.end(), c.listed.begin(), c.listed.end());
    EXPECT_EQ(h.lines, expected);
    EXPECT_TRUE(h.fake.Journal().empty());
  }
}

const Lines kServiceCommands = {
    "net stop ZuvevuVI @5000",
    "sc delete ZuvevuVI @3000",
    "\"D:\\VelmorPay\\mariadb\\bin\\mariadbd.exe\" --install ZuvevuVI "
    "--defaults-file=\"D:\\VelmorPay\\mariadb\\my.ini\" @10000",
    "sc config ZuvevuVI start= auto @3000",
    "net start ZuvevuVI @15000",
    "sc query ZuvevuVI @5000",
};

TEST(DbServer, ServiceOnAFreshMachineIsRegisteredStartedAndChecked) {
  DbHarness h;
  PrepareInstallDir(h);
  h.fake.AddFile(std::string(kBin) + "\\mariadbd.exe");
  h.fake.service_model["ZuvevuVI"] = ServiceState::kNotInstalled;
  ExitCodes(h, {{"net stop", 2}, {"sc delete", 36}});
  h.Server().InstallService();
  EXPECT_EQ(h.fake.CommandsWithTimeouts(), kServiceCommands);
  // No service to stop or delete, a registration that is there at once and
  // a server that runs and takes connections at once: no pause at all.
  EXPECT_TRUE(h.fake.Sleeps().empty());
  EXPECT_EQ(h.fake.port_queries[3307], 1);
  EXPECT_EQ(h.lines,
            (Lines{"  > net stop ZuvevuVI", "    (çıkış: 2)",
                   "  > sc delete ZuvevuVI", "    (çıkış: 36)", "  mariadbd --install...",
                   "  > mariadbd.exe --install ZuvevuVI "
                   "--defaults-file=\"D:\\VelmorPay\\mariadb\\my.ini\"",
                   "  > sc config ZuvevuVI start= auto", "  Servis başlatiliyor...",
                   "  > net start ZuvevuVI", "  8sn bekleniyor...", "  > sc query ZuvevuVI",
                   "  OK - ZuvevuVI çalışıyor"}));
  // The server registers itself from its own folder; cmd runs in the system folder.
  Lines journal = h.fake.Journal();
  EXPECT_EQ(journal[0], "run net stop ZuvevuVI | C:\\Windows\\system32");
  EXPECT_EQ(journal[4], "run " + kServiceCommands[2].substr(0, kServiceCommands[2].size() - 7) +
                            " | " + kBin);
}

TEST(DbServer, ServiceStepNeedsTheServerProgram) {
  DbHarness h;
  PrepareInstallDir(h);
  h.fake.AddFile(std::string(kBin) + "\\mariadb-install-db.exe");
  EXPECT_EQ(StepFailure([&] { h.Server().InstallService(); }),
            "mariadbd.exe bulunamadı: D:\\VelmorPay\\mariadb\\bin\\mariadbd.exe");
  EXPECT_TRUE(h.lines.empty());
  EXPECT_TRUE(h.fake.Journal().empty());
}

TEST(DbServer, FirewallReplacesTheRuleWhateverTheExitCodes) {
  DbHarness h;
  PrepareInstallDir(h);
  ExitCodes(h, {{"delete rule", 1}, {"add rule", 1}});
  h.Server().Firewall(true);
  EXPECT_EQ(h.fake.CommandsWithTimeouts(),
            (Lines{"netsh advfirewall firewall delete rule name=\"ZuvevuVI\" @3000",
                   "netsh advfirewall firewall add rule name=\"ZuvevuVI\" dir=in "
                   "action=allow protocol=tcp localport=3307 remoteip=localsubnet "
                   "profile=private,domain "
                   "program=\"D:\\VelmorPay\\mariadb\\bin\\mariadbd.exe\" @5000"}));
  EXPECT_EQ(h.lines,
            (Lines{"  > netsh advfirewall firewall delete rule name=\"ZuvevuVI\"", "    (çıkış: 1)",
                   "  > netsh advfirewall firewall add rule name=\"ZuvevuVI\" dir=in action=allow "
                   "protocol=tcp localport=3307 remoteip=localsubnet profile=private,domain "
                   "program=\"D:\\VelmorPay\\mariadb\\bin\\mariadbd.exe\"",
                   "    (çıkış: 1)", "  OK - Port 3307"}));
  EXPECT_TRUE(h.fake.Sleeps().empty());
}

// The server is reachable from the network only with remote access: it
// listens on all interfaces and the firewall lets the local subnet in; without
// it, it listens on the loopback address alone and an earlier installation's
// rule goes, none is added. The firewall option still decides whether the
// rules are touched at all (the new installation's plan gates the step).
TEST(DbServer, RemoteAccessDecidesTheBindAddressAndThePortRule) {
  struct Case {
    bool remote;
    const char* bind;
    Lines commands;
    std::string last_line;
  } cases[] = {
      {true, "bind-address=0.0.0.0",
       {"netsh advfirewall firewall delete rule name=\"ZuvevuVI\"",
        "netsh advfirewall firewall add rule name=\"ZuvevuVI\" dir=in action=allow protocol=tcp "
        "localport=3307 remoteip=localsubnet profile=private,domain "
        "program=\"D:\\VelmorPay\\mariadb\\bin\\mariadbd.exe\""},
       "  OK - Port 3307"},
      {false, "bind-address=127.0.0.1",
       {"netsh advfirewall firewall delete rule name=\"ZuvevuVI\""},
       "  OK - Port 3307 ağa kapalı (uzak erişim seçilmedi)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bind);
    DbHarness h;
    PrepareInstallDir(h);
    h.Server().WriteMyIni(c.remote);
    std::string ini = h.fake.ReadFile("D:\\VelmorPay\\mariadb\\my.ini");
    EXPECT_NE(ini.find("\r\n" + std::string(c.bind) + "\r\n"), std::string::npos) << ini;
    EXPECT_EQ(ini.find("0.0.0.0"), c.remote ? ini.find("bind-address=0.0.0.0") + 13
                                            : std::string::npos);
    h.Server().Firewall(c.remote);
    EXPECT_EQ(h.fake.Commands(), c.commands);
    EXPECT_EQ(h.lines.back(), c.last_line);
  }
}

// The full update moves only this installation's server, and only from an
// account other than its own (whatever the case of the name).
TEST(DbServer, OnlyThisInstallationsServerOffItsOwnAccountIsMoved) {
  const std::string ours = "\"D:\\VelmorPay\\mariadb\\bin\\mariadbd.exe\" ZuvevuVI";
  struct Case {
    const char* what;
    bool registered;
    std::string account, command_line;
    std::optional<std::string> moved_from;
  } cases[] = {
      {"not registered", false, "", "", std::nullopt},
      {"an earlier installer's, as LocalSystem", true, "LocalSystem", ours, "LocalSystem"},
      {"another installation's", true, "LocalSystem",
       "\"E:\\Baska\\mariadb\\bin\\mariadbd.exe\" ZuvevuVI", std::nullopt},
      {"under its own account already", true, "nt service\\zuvevuvi", ours, std::nullopt},
  };
  for (const Case& c : cases) {
    DbHarness h;
    if (c.registered) h.fake.service_configs["ZuvevuVI"] = {c.account, c.command_line};
    EXPECT_EQ(h.Server().AccountToMoveFrom(), c.moved_from) << c.what;
  }
}

}  // namespace
}  // namespace velmor
