// The database content (TDbContent) on the fake platform: the client's parameter
// strings (database zuvevuvi throughout), time-outs and pauses, the schema
// script search, the two generated scripts and their removal.
#include <gtest/gtest.h>

#include <map>

#include "db_harness.h"
#include "engine_harness.h"
#include "platform/winpath.h"

namespace velmor {
namespace {

using Lines = std::vector<std::string>;
using Pauses = std::vector<uint32_t>;

// Must lie under the folder PrepareInstall sets, D:\VelmorPay, because the steps work out the
// client's path from the installation folder and the expected commands quote this one.
const char kClient[] = "D:\\VelmorPay\\mariadb\\bin\\mariadb.exe";
// Ends in -p with no space because the client takes a password on the command line only when it is
// joined to the option: followed by "pw7" it reads -ppw7.
const char kConn[] = "-h 127.0.0.1 -u root -P 3307 -p";

// An installation on drive D with the client in place and the password pw7.
void PrepareInstall(DbHarness& h) {
  h.place.password = "pw7";
  h.fake.AddFile(kClient);
}

TEST(DbContent, CreatesTheDatabaseAndRunsTheSchemaInZuvevuvi) {
  DbHarness h;
  PrepareInstall(h);
  h.fake.AddFile("D:\\VelmorPay\\scripts\\init-database.sql", "CREATE TABLE users (id INT);");
  h.Content().CreateDatabase();
  std::string client = std::string("\"") + kClient + "\" " + kConn + "pw7";
  EXPECT_EQ(h.fake.CommandsWithTimeouts(),
            (Lines{client + " -e \"CREATE DATABASE IF NOT EXISTS zuvevuvi CHARACTER SET utf8mb4 "
                            "COLLATE utf8mb4_turkish_ci;\" @10000",
                   client + " --database=zuvevuvi -e \"SOURCE "
                            "D:/VelmorPay/scripts/init-database.sql\" @60000"}));
  // Each client has ended when it returns: nothing to wait for after it.
  EXPECT_TRUE(h.fake.Sleeps().empty());
  EXPECT_EQ(h.lines,
            (Lines{"  > mariadb.exe -h 127.0.0.1 -u root -P 3307 -p*** -e \"CREATE DATABASE IF NOT "
                   "EXISTS zuvevuvi CHARACTER SET utf8mb4 COLLATE utf8mb4_turkish_ci;\"",
                   "  SQL bulundu: D:\\VelmorPay\\scripts\\init-database.sql",
                   "  Tablolar oluşturuluyor...",
                   "  > mariadb.exe -h 127.0.0.1 -u root -P 3307 -p*** --database=zuvevuvi -e "
                   "\"SOURCE D:/VelmorPay/scripts/init-database.sql\"",
                   "  OK"}));
  // The client runs in its own folder.
  EXPECT_EQ(h.fake.Journal()[0].substr(h.fake.Journal()[0].find(" | ")),
            " | D:\\VelmorPay\\mariadb\\bin");
}

TEST(DbContent, AnExistingUsersTableSkipsTheWholeStep) {
  for (const char* marker : {"users.frm", "users.ibd"}) {
    DbHarness h;
    PrepareInstall(h);
    h.fake.AddFile("D:\\VelmorPay\\scripts\\init-database.sql");
    h.fake.AddFile(std::string("D:\\VelmorPay\\Data\\zuvevuvi\\") + marker);
    h.Content().CreateDatabase();
    EXPECT_EQ(h.lines, (Lines{"  Tablolar zaten mevcut - atlanıyor"}))
        << marker;
    EXPECT_TRUE(h.fake.Journal().empty()) << marker;
  }
}

TEST(DbContent, AMissingClientEndsTheRunButOnlyInTheDatabaseStep) {
  DbHarness h;
  h.fake.AddDir("D:\\VelmorPay\\mariadb\\bin");
  h.fake.AddFile("D:\\VelmorPay\\Data\\zuvevuvi\\users.ibd");  // the client is tested first
  EXPECT_EQ(StepFailure([&] { h.Content().CreateDatabase(); }), "mariadb.exe bulunamadı!");
  EXPECT_TRUE(h.lines.empty());
  EXPECT_TRUE(h.fake.Journal().empty());

  // The demo data and remote access steps log that the client could not be started and what was
  // not done, and go on.
  DbHarness d;
  d.fake.AddDir("D:\\VelmorPay\\mariadb\\bin");
  d.fake.on_run = [](const std::string&, const std::string&) { return FakeOutcome{false, 2, 0}; };
  d.Content().DemoData();
  d.Content().RemoteAccess();
  Lines lines = d.lines;
  EXPECT_EQ(lines[1], "  ! Çalıştırılamadı: " + d.fake.ErrorText(2));
  EXPECT_EQ(lines[2], "  ! UYARI: Demo ürünler yüklenemedi");
  EXPECT_EQ(lines[4], "  ! Çalıştırılamadı: " + d.fake.ErrorText(2));
  EXPECT_EQ(lines[5], "  ! UYARI: Uzak erişim ayarlanamadı");
  EXPECT_FALSE(d.fake.Exists("D:\\VelmorPay\\scripts\\transfer-demo.sql"));
  EXPECT_FALSE(d.fake.Exists("D:\\VelmorPay\\mariadb\\setup-remote.sql"));
}

TEST(DbContent, SchemaSearchTriesFoldersFirstThenNames) {
  struct Case {
    Lines present;  // below D:\VelmorPay
    std::string found;
  } cases[] = {
      {{"scripts\\schema.sql", "resources\\scripts\\init-database.sql"}, "scripts\\schema.sql"},
      {{"scripts\\migration_v2.sql", "scripts\\schema.sql"}, "scripts\\migration_v2.sql"},
      {{"resources\\app\\scripts\\schema.sql", "init-database.sql"},
       "resources\\app\\scripts\\schema.sql"},
      {{"resources\\scripts\\schema.sql", "resources\\app\\scripts\\init-database.sql"},
       "resources\\scripts\\schema.sql"},
      {{"init-database.sql"}, "init-database.sql"},
      {{"migration_v2.sql", "schema.sql"}, "migration_v2.sql"},
      // A folder with a candidate's name is not a script.
      {{"scripts\\init-database.sql\\x", "schema.sql"}, "schema.sql"},
  };
  for (const Case& c : cases) {
    DbHarness h;
    PrepareInstall(h);
    for (const std::string& p : c.present) h.fake.AddFile("D:\\VelmorPay\\" + p);
    std::string found = "D:\\VelmorPay\\" + c.found;
    EXPECT_EQ(h.Content().FindSchemaSql(), found) << c.found;
    EXPECT_EQ(h.lines, (Lines{"  SQL bulundu: " + found})) << c.found;
  }
}

TEST(DbContent, WithoutASchemaTheFoldersAreListedAndTheStepGoesOn) {
  DbHarness h;
  PrepareInstall(h);
  h.fake.AddFile("D:\\VelmorPay\\resources\\app.asar");
  h.fake.AddDir("D:\\VelmorPay\\resources\\app.asar.unpacked\\node_modules");
  h.Content().CreateDatabase();
  EXPECT_EQ(h.fake.Commands().size(), 1u);  // the database only
  EXPECT_TRUE(h.fake.Sleeps().empty());
  Lines lines = h.lines;
  EXPECT_EQ(Lines(lines.begin() + 1, lines.end()),
            (Lines{"  ! SQL dosyası bulunamadı İçindekiler:", "    (yok: D:\\VelmorPay\\scripts)",
                   "    (yok: D:\\VelmorPay\\resources\\scripts)", "    D:\\VelmorPay\\resources:",
                   "      app.asar", "      app.asar.unpacked",
                   "  ! SQL dosyası bulunamadı - tablolar elle oluşturulmalı", "  OK"}));
}

TEST(DbContent, AnEmptyScriptsFolderIsListedWithNoEntries) {
  DbHarness h;
  PrepareInstall(h);
  h.fake.AddDir("D:\\VelmorPay\\scripts");
  h.fake.AddDir("D:\\VelmorPay\\resources\\scripts");
  h.fake.AddFile("D:\\VelmorPay\\resources\\scripts\\readme.txt");
  EXPECT_EQ(h.Content().FindSchemaSql(), "");
  EXPECT_EQ(h.lines, (Lines{"  ! SQL dosyası bulunamadı İçindekiler:",
                              "    D:\\VelmorPay\\scripts:", "    D:\\VelmorPay\\resources\\scripts:",
                              "      readme.txt", "    D:\\VelmorPay\\resources:",
                              "      scripts"}));
}

TEST(DbContent, DemoDataCopiesActiveArchiveRowsAndRemovesItsScript) {
  DbHarness h;
  PrepareInstall(h);
  std::map<std::string, std::string> scripts;
  h.fake.on_run = [&](const std::string& cmd, const std::string&) {
    scripts[cmd] = h.fake.ReadFile("D:\\VelmorPay\\scripts\\transfer-demo.sql");
    return FakeOutcome{true, 0, 0};
  };
  h.Content().DemoData();
  std::string cmd = std::string("\"") + kClient + "\" " + kConn +
                    "pw7 --database=zuvevuvi -e \"SOURCE D:/VelmorPay/scripts/transfer-demo.sql\"";
  EXPECT_EQ(h.fake.CommandsWithTimeouts(), (Lines{cmd + " @15000"}));
  EXPECT_EQ(scripts[cmd],
            "INSERT IGNORE INTO urunler (\r\n"
            "  firma_id, sube_id, barkod, stok_kodu, urun_adi,\r\n"
            "  birim, birim_kodu,\r\n"
            "  satis_fiyati_1, satis_para_birimi_1,\r\n"
            "  birim_satis_fiyati, satis_para_birimi, alis_para_birimi,\r\n"
            "  ozelkod_1, ozelkod_2, ozelkod_3, ozelkod_4, ozelkod_5,\r\n"
            "  alis_kdv_orani, satis_kdv_orani,\r\n"
            "  aktif, olusturan, olusturma_tarihi, guncelleme_tarihi,\r\n"
            "  urun_tipi, tartili_urun\r\n"
            ") SELECT\r\n"
            "  1, 1, sa.barkod, sa.barkod, sa.urun_adi,\r\n"
            "  sa.birimi, sa.birim_kodu,\r\n"
            "  sa.fiyati, 'TRY',\r\n"
            "  sa.fiyati, 'TRY', 'TRY',\r\n"
            "  sa.ozelkod_1, sa.ozelkod_2, sa.ozelkod_3, sa.ozelkod_4, sa.ozelkod_5,\r\n"
            "  sa.alis_kdv_orani, sa.satis_kdv_orani,\r\n"
            "  sa.aktif_mi, sa.created_by, sa.created_at, sa.updated_at,\r\n"
            "  'normal', 'Normal'\r\n"
            "FROM stok_arsiv sa WHERE sa.aktif_mi = 1;\r\n");
  // The client has ended: its script is deleted without a pause.
  EXPECT_TRUE(h.fake.Sleeps().empty());
  EXPECT_EQ(h.fake.process_queries["mariadb.exe"], 1);
  EXPECT_FALSE(h.fake.Exists("D:\\VelmorPay\\scripts\\transfer-demo.sql"));
  EXPECT_TRUE(h.fake.DirExists("D:\\VelmorPay\\scripts"));
  EXPECT_EQ(h.lines, (Lines{"  > mariadb.exe -h 127.0.0.1 -u root -P 3307 -p*** "
                              "--database=zuvevuvi -e \"SOURCE "
                              "D:/VelmorPay/scripts/transfer-demo.sql\"",
                              "  OK"}));
}

TEST(DbContent, RemoteAccessGrantsFourRootAccountsAndRemovesItsScript) {
  DbHarness h;
  PrepareInstall(h);
  std::string script;
  h.fake.on_run = [&](const std::string&, const std::string&) {
    script = h.fake.ReadFile("D:\\VelmorPay\\mariadb\\setup-remote.sql");
    return FakeOutcome{true, 0, 1};
  };
  h.Content().RemoteAccess();
  EXPECT_EQ(script,
            "CREATE USER IF NOT EXISTS 'root'@'%' IDENTIFIED BY 'pw7';\r\n"
            "GRANT ALL PRIVILEGES ON *.* TO 'root'@'%' WITH GRANT OPTION;\r\n"
            "CREATE USER IF NOT EXISTS 'root'@'192.168.%' IDENTIFIED BY 'pw7';\r\n"
            "GRANT ALL PRIVILEGES ON *.* TO 'root'@'192.168.%' WITH GRANT OPTION;\r\n"
            "CREATE USER IF NOT EXISTS 'root'@'10.%' IDENTIFIED BY 'pw7';\r\n"
            "GRANT ALL PRIVILEGES ON *.* TO 'root'@'10.%' WITH GRANT OPTION;\r\n"
            "CREATE USER IF NOT EXISTS 'root'@'172.%' IDENTIFIED BY 'pw7';\r\n"
            "GRANT ALL PRIVILEGES ON *.* TO 'root'@'172.%' WITH GRANT OPTION;\r\n"
            "FLUSH PRIVILEGES;\r\n");
  EXPECT_EQ(h.fake.CommandsWithTimeouts(),
            (Lines{std::string("\"") + kClient + "\" " + kConn +
                   "pw7 -e \"SOURCE D:/VelmorPay/mariadb/setup-remote.sql\" @10000"}));
  EXPECT_TRUE(h.fake.Sleeps().empty());
  EXPECT_EQ(h.fake.process_queries["mariadb.exe"], 1);
  EXPECT_FALSE(h.fake.Exists("D:\\VelmorPay\\mariadb\\setup-remote.sql"));
  // A failing client gives a warning instead of "  OK"; the password is
  // never logged.
  EXPECT_EQ(h.lines, (Lines{"  > mariadb.exe -h 127.0.0.1 -u root -P 3307 -p*** -e \"SOURCE "
                              "D:/VelmorPay/mariadb/setup-remote.sql\"",
                              "    (çıkış: 1)", "  ! UYARI: Uzak erişim ayarlanamadı"}));
}

// The failure names the file as well as the system's reason.
TEST(DbContent, AScriptThatCannotBeWrittenEndsTheStepNamingTheFile) {
  DbHarness h;  // no mariadb folder
  EXPECT_EQ(StepFailure([&] { h.Content().RemoteAccess(); }),
            "Dosya yazılamadı: D:\\VelmorPay\\mariadb\\setup-remote.sql (" + h.fake.ErrorText(3) + ")");
  h.fake.AddDir("D:\\VelmorPay\\scripts\\transfer-demo.sql");  // a folder in its place
  EXPECT_EQ(StepFailure([&] { h.Content().DemoData(); }),
            "Dosya yazılamadı: D:\\VelmorPay\\scripts\\transfer-demo.sql (" + h.fake.ErrorText(5) + ")");
  EXPECT_TRUE(h.fake.Journal().empty());
}

// A client that fails at creating the database or its tables ends the run
// with a message naming what failed; its exit code is shown unsigned, as
// the runner logs it.
TEST(DbContent, AClientThatCannotCreateTheDatabaseEndsTheRun) {
  struct Case {
    std::string failing;  // the client call that fails: a part of its parameters
    FakeOutcome outcome;
    std::string message;
  };
  const std::string schema = "D:\\VelmorPay\\scripts\\init-database.sql";
  for (const Case& c : std::vector<Case>{
           {"CREATE DATABASE", {true, 0, 1045},
            "Veritabanı zuvevuvi oluşturulamadı (mariadb.exe çıkış kodu: 1045)"},
           {"CREATE DATABASE", {true, 0, 259},
            "Veritabanı zuvevuvi oluşturulamadı (mariadb.exe çıkış kodu: 259)"},
           {"CREATE DATABASE", {false, 5, 0},
            "Veritabanı zuvevuvi oluşturulamadı (mariadb.exe çıkış kodu: 4294967295)"},
           {"SOURCE", {true, 0, 1},
            "Veritabanı zuvevuvi tabloları oluşturulamadı (mariadb.exe çıkış kodu: 1): " + schema},
       }) {
    DbHarness h;
    PrepareInstall(h);
    h.fake.AddFile(schema, "CREATE TABLE users (id INT);");
    h.fake.on_run = [&](const std::string& cmd, const std::string&) {
      return cmd.find(c.failing) != std::string::npos ? c.outcome : FakeOutcome{};
    };
    EXPECT_EQ(StepFailure([&] { h.Content().CreateDatabase(); }), c.message);
    EXPECT_NE(h.lines.back(), "  OK") << c.message;
  }
}

// The password script is deleted once the client has read it. A client that
// outlives its time-out may hold the file open: the step waits for it to end
// (here it never does, so for the whole 2 s, in polls of 100 ms), then the
// deletion is tried again, a second apart, and reported when it stays.
TEST(DbContent, AScriptHeldOpenByTheClientIsDeletedWhenReleasedOrReported) {
  const std::string script = "D:\\VelmorPay\\mariadb\\setup-remote.sql";
  struct Case {
    int refusals;  // deletions refused before the client lets go
    Pauses pauses;
    std::string last_line;
  };
  for (const Case& c : std::vector<Case>{
           {0, {}, "  ! UYARI: Uzak erişim ayarlanamadı"},
           {2, {1000, 1000}, "  ! UYARI: Uzak erişim ayarlanamadı"},
           {1000, {1000, 1000, 1000, 1000},
            "  ! UYARI: Betik dosyası silinemedi, elle silinmeli: " + script},
       }) {
    DbHarness h;
    PrepareInstall(h);
    h.fake.on_run = [](const std::string&, const std::string&) {
      return FakeOutcome{true, 0, kStillActive};  // still running at the time-out
    };
    h.fake.processes_running["mariadb.exe"] = {true};
    int refused = 0;
    h.fake.on_delete = [&](const std::string& path) {
      if (!SameTextAscii(path, script) || refused == c.refusals) return true;
      ++refused;
      return false;
    };
    h.Content().RemoteAccess();
    Pauses pauses(20, 100);
    pauses.insert(pauses.end(), c.pauses.begin(), c.pauses.end());
    EXPECT_EQ(h.fake.Sleeps(), pauses) << c.refusals;
    EXPECT_EQ(h.fake.Exists(script), c.refusals > 4) << c.refusals;
    Lines lines = h.lines;
    EXPECT_EQ(lines[1], "    (çıkış: 259)");
    if (c.refusals > 4) {
      EXPECT_EQ(lines[2], c.last_line);
      EXPECT_EQ(lines[3], "  ! UYARI: Uzak erişim ayarlanamadı");
    } else {
      EXPECT_EQ(lines.back(), c.last_line);
      EXPECT_EQ(lines.size(), 3u);
    }
  }
}

}  // namespace
}  // namespace velmor
