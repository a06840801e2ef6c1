// The database content (db_content.h): the zuvevuvi database and its
// schema, demo products and remote access for the root account.
#include "engine/db_content.h"

#include <string>
#include <vector>

#include "engine/product_names.h"
#include "engine/retry.h"
#include "engine/text_file.h"
#include "engine/uSetupEngine.h"
#include "platform/winpath.h"

namespace velmor {

namespace {

const char* const kSchemaFolders[] = {"\\scripts\\", "\\resources\\scripts\\",
                                      "\\resources\\app\\scripts\\", "\\"};
const char* const kSchemaNames[] = {"init-database.sql", "migration_v2.sql", "schema.sql"};

// A path as the client's SOURCE command takes it: forward slashes.
std::string SourcePath(const std::string& path) { return ReplaceAll(path, "\\", "/"); }

// How often a script the client has read is tried to be deleted, and the
// pause between two tries.
constexpr int kDeleteTries = 5;
constexpr uint32_t kDeleteRetryMs = 1000;

// The exit code as the runner logs it: unsigned.
std::string CodeText(int32_t code) { return std::to_string(static_cast<uint32_t>(code)); }

}  // namespace

// Runs the client against the local server as root (RunDbClient).
int32_t TDbContent::RunClient(const std::string& params, uint32_t timeout_ms) {
  return RunDbClient(FRunner, FPlace, params, timeout_ms);
}

// Deletes a script the client has run. A client that outlived its time-out
// may still hold the file open, which makes Windows refuse the deletion, so
// it is tried a few times; a script left behind is reported, as it may hold
// the database password.
void TDbContent::DeleteScript(const std::string& path) {
  auto deleted = [&](int) { return FPlatform.DeleteFile(path) || !FPlatform.FileExists(path); };
  if (Retry(FPlatform, kDeleteTries, FixedPause(kDeleteRetryMs), deleted)) return;
  FLog("  ! UYARI: Betik dosyası silinemedi, elle silinmeli: " + path);
}

// Creates the database and runs the schema script, unless the users table
// is on disk already. A client that fails at either ends the run: the
// application cannot work without its database.
void TDbContent::CreateDatabase() {
  if (!FPlatform.FileExists(FPlace.MariaBin(kDbClientImage)))
    throw SetupError("mariadb.exe bulunamadı!");
  std::string tables = FPlace.DataDir() + "\\" + kDatabaseName + "\\users";
  if (FPlatform.FileExists(tables + ".frm") || FPlatform.FileExists(tables + ".ibd")) {
    FLog("  Tablolar zaten mevcut - atlanıyor");
    return;
  }
  int32_t code = RunClient(std::string("-e \"CREATE DATABASE IF NOT EXISTS ") + kDatabaseName +
                               " CHARACTER SET utf8mb4 COLLATE utf8mb4_turkish_ci;\"",
                           10000);
  if (code != 0) {
    throw SetupError(std::string("Veritabanı ") + kDatabaseName +
                     " oluşturulamadı (mariadb.exe çıkış kodu: " + CodeText(code) + ")");
  }
  // The client has ended (exit code 0): the database is there, nothing to
  // wait for.
  std::string schema = FindSchemaSql();
  if (schema.empty()) {
    FLog("  ! SQL dosyası bulunamadı - tablolar elle oluşturulmalı");
  } else {
    FLog("  Tablolar oluşturuluyor...");
    code = RunClient(
        std::string("--database=") + kDatabaseName + " -e \"SOURCE " + SourcePath(schema) + "\"",
        60000);
    if (code != 0) {
      throw SetupError(std::string("Veritabanı ") + kDatabaseName +
                       " tabloları oluşturulamadı (mariadb.exe çıkış kodu: " + CodeText(code) +
                       "): " + schema);
    }
  }
  FLog("  OK");
}

// The first schema script that exists: folders in order, and within each
// folder the three names in order. Lists the likely folders when none does.
std::string TDbContent::FindSchemaSql() {
  for (const char* folder : kSchemaFolders) {
    for (const char* name : kSchemaNames) {
      std::string path = FPlace.install_dir + folder + name;
      if (!FPlatform.FileExists(path)) continue;
      FLog("  SQL bulundu: " + path);
      return path;
    }
  }
  FLog("  ! SQL dosyası bulunamadı İçindekiler:");
  ListDirForLog(FPlace.install_dir + "\\scripts");
  ListDirForLog(FPlace.install_dir + "\\resources\\scripts");
  ListDirForLog(FPlace.install_dir + "\\resources");
  return std::string();
}

// Writes a folder's entries (not recursive) to the log.
void TDbContent::ListDirForLog(const std::string& folder) {
  if (!FPlatform.DirExists(folder)) {
    FLog("    (yok: " + folder + ")");
    return;
  }
  FLog("    " + folder + ":");
  std::vector<DirEntry> entries;
  FPlatform.ListDir(folder, &entries);
  for (const DirEntry& entry : entries) FLog("      " + entry.name);
}

// Copies the active rows of the stock archive into the product table; a
// product whose unique keys exist already is left alone. A failure is a
// warning: the shop can enter its products itself.
void TDbContent::DemoData() {
  std::string script = FPlace.install_dir + "\\scripts\\transfer-demo.sql";
  FPlatform.CreateDirs(FPlace.install_dir + "\\scripts");
  SaveTextLines(FPlatform, script,
                {
                    "INSERT IGNORE INTO urunler (",
                    "  firma_id, sube_id, barkod, stok_kodu, urun_adi,",
                    "  birim, birim_kodu,",
                    "  satis_fiyati_1, satis_para_birimi_1,",
                    "  birim_satis_fiyati, satis_para_birimi, alis_para_birimi,",
                    "  ozelkod_1, ozelkod_2, ozelkod_3, ozelkod_4, ozelkod_5,",
                    "  alis_kdv_orani, satis_kdv_orani,",
                    "  aktif, olusturan, olusturma_tarihi, guncelleme_tarihi,",
                    "  urun_tipi, tartili_urun",
                    ") SELECT",
                    "  1, 1, sa.barkod, sa.barkod, sa.urun_adi,",
                    "  sa.birimi, sa.birim_kodu,",
                    "  sa.fiyati, 'TRY',",
                    "  sa.fiyati, 'TRY', 'TRY',",
                    "  sa.ozelkod_1, sa.ozelkod_2, sa.ozelkod_3, sa.ozelkod_4, sa.ozelkod_5,",
                    "  sa.alis_kdv_orani, sa.satis_kdv_orani,",
                    "  sa.aktif_mi, sa.created_by, sa.created_at, sa.updated_at,",
                    "  'normal', 'Normal'",
                    "FROM stok_arsiv sa WHERE sa.aktif_mi = 1;",
                });
  int32_t code = RunClient(
      std::string("--database=") + kDatabaseName + " -e \"SOURCE " + SourcePath(script) + "\"",
      15000);
  // A client past its time-out may still hold the script open: it is
  // deleted once the client has ended (at once when it has).
  FRunner.WaitUntil(waits::ProcessesGone({kDbClientImage}), 3000);
  DeleteScript(script);
  FLog(code == 0 ? "  OK" : "  ! UYARI: Demo ürünler yüklenemedi");
}

// Opens the root account to any host and to the private address ranges.
// The script holds the password, so it is deleted as soon as it has run.
void TDbContent::RemoteAccess() {
  std::string script = FPlace.MariaDir() + "\\setup-remote.sql";
  std::vector<std::string> lines;
  for (const char* host : {"%", "192.168.%", "10.%", "172.%"}) {
    std::string account = std::string("'root'@'") + host + "'";
    lines.push_back("CREATE USER IF NOT EXISTS " + account + " IDENTIFIED BY '" + FPlace.password +
                    "';");
    lines.push_back("GRANT ALL PRIVILEGES ON *.* TO " + account + " WITH GRANT OPTION;");
  }
  lines.push_back("FLUSH PRIVILEGES;");
  SaveTextLines(FPlatform, script, lines);
  int32_t code = RunClient("-e \"SOURCE " + SourcePath(script) + "\"", 10000);
  // Deleted once the client has let go of it, as in DemoData.
  FRunner.WaitUntil(waits::ProcessesGone({kDbClientImage}), 2000);
  DeleteScript(script);
  FLog(code == 0 ? "  OK" : "  ! UYARI: Uzak erişim ayarlanamadı");
}

}  // namespace velmor
