// Database server provisioning: folders, my.ini, db-config.json, the data
// folder's initialisation, the ZuvevuVI service and its firewall rule.
#include <memory>
#include <string>
#include <vector>

#include "engine/db_server_identity.h"
#include "engine/install_marks.h"
#include "engine/uCommands.h"
#include "engine/uProductNames.h"
#include "engine/uSetupEngine.h"
#include "engine/uStepPlan.h"
#include "engine/uTextFile.h"
#include "platform/delete_tree.h"
#include "platform/winpath.h"

namespace velmor {

void TSetupEngine::StepCreateFolders() {
  StepHeader(TStepId::kCreateFolders);
  // A folder that exists already is fine; a failure shows in a later step.
  // Each gets its access list (uFolderSecurity).
  ProtectInstallSubfolders(true);
  Log("  OK");
}

// The server's configuration: port 3307, Turkish collation, data in
// DataDir (written with forward slashes). The server listens on every
// interface only when the shop asked for remote access; otherwise on the
// loopback address alone, so that nothing of the network reaches it.
void TSetupEngine::StepWriteMyIni() {
  StepHeader(TStepId::kWriteMyIni);
  SaveTextLines(FPlatform, MariaDir() + "\\my.ini",
                {
                    "[mysqld]",
                    "datadir=" + ReplaceAll(DataDir(), "\\", "/"),
                    "port=" + std::to_string(kDbPort),
                    std::string("bind-address=") + (FOptRemoteAccess ? "0.0.0.0" : "127.0.0.1"),
                    "character-set-server=utf8mb4",
                    "collation-server=utf8mb4_turkish_ci",
                    "innodb_buffer_pool_size=128M",
                    "max_connections=50",
                    "lower_case_table_names=1",
                    "skip-name-resolve",
                    // LOAD_FILE, LOAD DATA and SELECT ... INTO
                    // OUTFILE/DUMPFILE reach this one folder only, never
                    // the plugin folder nor the system.
                    "secure_file_priv=" + ReplaceAll(SecureFileDir(), "\\", "/"),
                    "[client]",
                    "port=" + std::to_string(kDbPort),
                });
  ProtectServerConfig();
  Log("  OK");
}

// The application's connection settings. The file holds the password, so
// its content is never logged.
void TSetupEngine::StepWriteDbConfig() {
  StepHeader(TStepId::kWriteDbConfig);
  SaveTextLines(FPlatform, FInstallDir + "\\db-config.json",
                {
                    "{",
                    "  \"mode\": \"standalone\",",
                    "  \"host\": \"127.0.0.1\",",
                    "  \"port\": " + std::to_string(kDbPort) + ",",
                    "  \"user\": \"root\",",
                    "  \"password\": \"" + FDbRootPassword + "\",",
                    "  \"database\": \"" + std::string(kDatabaseName) + "\",",
                    "  \"connectionLimit\": 10,",
                    "  \"charset\": \"utf8mb4\"",
                    "}",
                });
  Log("  OK");
}

// Creates the server's system tables once, with the first initialisation
// tool that exists. An existing Data\mysql folder means it is done, unless
// it is the half-made one of a new installation cut short during the
// initialisation (no mark that the tool ended well, and no database of the
// shop's in Data): that one is cleared and made anew. Data\mysql of an
// installation made before the mark existed counts as done.
void TSetupEngine::StepInitMariaDB() {
  StepHeader(TStepId::kInitDatabase);
  if (FPlatform.DirExists(DataDir() + "\\mysql")) {
    if (IsInitialisedMarked(FPlatform, FInstallDir) || !IsHalfMadeInit(FPlatform, FInstallDir)) {
      Log("  Data\\mysql mevcut - atlaniyor");
      return;
    }
    ClearHalfMadeInit();
  }
  RunInitTool();
}

// Empties the Data folder of a half-made initialisation (IsHalfMadeInit:
// only the server's own system folders and files are in it); the folder
// itself and its access list stay.
void TSetupEngine::ClearHalfMadeInit() {
  Log("  ! Yarım kalmış MariaDB init bulundu, temizleniyor: " + DataDir());
  std::vector<DirEntry> entries;
  FPlatform.ListDir(DataDir(), &entries);
  for (const DirEntry& entry : entries) {
    const std::string path = DataDir() + "\\" + entry.name;
    if (entry.is_dir) {
      DeleteTree(FPlatform, path, true);
    } else {
      FPlatform.ClearReadOnly(path);
      FPlatform.DeleteFile(path);
    }
  }
  if (FPlatform.DirExists(DataDir() + "\\mysql")) {
    throw SetupError("Yarım kalmış MariaDB init temizlenemedi: " + DataDir() + "\\mysql");
  }
}

// Runs the first initialisation tool that exists; a tool that does not end
// well (a full disk, say) ends the run, and only one that does gets the
// mark that the Data folder is initialised.
void TSetupEngine::RunInitTool() {
  std::string with_password = "--datadir=\"" + DataDir() + "\" --password=" + FDbRootPassword;
  int32_t code = 0;
  bool found = false;
  for (const char* tool : {"mariadb-install-db.exe", "mysql_install_db.exe"}) {
    if (!FPlatform.FileExists(MariaBin(tool))) continue;
    Log(std::string("  ") + tool + " kullaniliyor...");
    code = FRunner.RunExe(MariaBin(tool), with_password, 120000, TAtTimeout::kLetFinish);
    found = true;
    break;
  }
  if (!found && FPlatform.FileExists(MariaBin(kDbServerImage))) {
    Log("  mariadbd --initialize-insecure kullaniliyor...");
    code = FRunner.RunExe(MariaBin(kDbServerImage),
                  "--initialize-insecure --datadir=\"" + DataDir() + "\" --defaults-file=\"" +
                      MariaDir() + "\\my.ini\"",
                  120000, TAtTimeout::kLetFinish);
    found = true;
  }
  if (!found) ReportMissingInitTool();
  if (code != 0) {
    throw SetupError("MariaDB init başarısız (çıkış kodu: " +
                     std::to_string(static_cast<uint32_t>(code)) + "): " + DataDir());
  }
  uint32_t error = 0;
  if (!MarkInitialised(FPlatform, FInstallDir, &error)) {
    throw SetupError("MariaDB init işareti yazılamadı: " + DataDir() + "\\" + kInitialisedMark +
                     " - " + FPlatform.ErrorText(error));
  }
  Log("  OK");
}

// Lists the executables of the bin folder, then ends the run.
void TSetupEngine::ReportMissingInitTool() {
  std::string bin_dir = MariaDir() + "\\bin";
  Log("  ! HATA: MariaDB init araci bulunamadi. Mevcut dosyalar:");
  std::vector<DirEntry> entries;
  bool any = false;
  if (FPlatform.ListDir(bin_dir, &entries)) {
    for (const DirEntry& entry : entries) {
      // Like the wildcard *.exe: any entry whose name ends in .exe.
      if (!SameTextAscii(ExtensionOf(entry.name), ".exe")) continue;
      Log("    " + entry.name);
      any = true;
    }
  }
  if (!any) Log("    (klasor bos veya yok: " + bin_dir + ")");
  throw SetupError(
      "MariaDB init araci bulunamadi. mariadb-install-db.exe, mysql_install_db.exe veya "
      "mariadbd.exe olmali: " +
      bin_dir);
}

// Makes ZuvevuVI a fresh, automatically starting service, starts it and
// checks that it runs. A missing server program or a server that does not
// run ends the run.
void TSetupEngine::StepInstallDbService() {
  StepHeader(TStepId::kInstallDbService);
  // From here the step registers and starts the server itself.
  FDbServerStopped = false;
  std::string server = MariaBin(kDbServerImage);
  if (!FPlatform.FileExists(server)) throw SetupError("mariadbd.exe bulunamadı: " + server);
  FRunner.RunCmd(commands::NetStop(kDbServiceName), 5000);
  FRunner.WaitUntil(waits::ServiceStopped(kDbServiceName, kDbServerImage), 1000);
  FRunner.RunCmd(commands::ScDelete(kDbServiceName), 3000);
  // A service marked for deletion cannot be registered again until it is
  // gone.
  FRunner.WaitUntil(waits::ServiceGone(kDbServiceName), 2000);
  Log("  mariadbd --install...");
  FRunner.RunExe(server,
         std::string("--install ") + kDbServiceName + " --defaults-file=\"" + MariaDir() +
             "\\my.ini\"",
         10000);
  RunDbServiceUnderOwnAccount();
  CheckServiceRegistration(kDbServiceName);
  FRunner.WaitUntil(waits::ServiceRegistered(kDbServiceName), 1000);
  FRunner.RunCmd(commands::ScStartAuto(kDbServiceName), 3000);
  Log("  Servis başlatiliyor...");
  FRunner.RunCmd(commands::NetStart(kDbServiceName), 15000);
  Log("  8sn bekleniyor...");
  // Up to 8 s for the server to run and take connections on its port,
  // which the SQL of the next steps needs.
  FRunner.WaitUntil(waits::DbServerReady(), 8000);
  // The query shows in the log; whether the server runs is the service
  // control manager's answer, since the query's exit code is 0 for any
  // service that exists. Nothing after this step works without the server.
  FRunner.RunCmd(commands::ScQuery(kDbServiceName), 5000);
  ServiceState state = ServiceState::kUnknown;
  bool runs = ServiceReachesRunning(kDbServiceName, "  ! UYARI: Servis durumu doğrulanamadı", &state);
  // The SQL of the next steps goes to whatever answers on the port: it has
  // to be this service's process, never another program's server.
  TPortOwner owner = WhoHoldsPort(FPlatform, kDbServiceName, kDbPort);
  if (runs && owner.answer == TPortOwner::TAnswer::kUnknown && AnswersFromOurDataDir()) {
    owner.answer = TPortOwner::TAnswer::kOurs;
  }
  if (owner.answer == TPortOwner::TAnswer::kOther ||
      (runs && owner.answer != TPortOwner::TAnswer::kOurs)) {
    throw SetupError(PortNotOursMessage(owner, kDbServiceName, kDbPort));
  }
  if (!runs) {
    throw SetupError("MariaDB servisi ZuvevuVI çalışmıyor (durum: " + ServiceStateText(state) +
                     ")");
  }
  Log("  OK - ZuvevuVI çalışıyor");
}

// Asks the server on the port, through the installed client, whether its
// data folder is DataDir: for a system that cannot tell who listens.
bool TSetupEngine::AnswersFromOurDataDir() {
  if (!FPlatform.FileExists(MariaBin(kDbClientImage))) return false;
  return RunClient("-e \"" + DataDirCheckStatement(DataDir()) + "\"", 10000) == 0;
}

// Replaces the inbound rule for TCP port 3307; the results only show in
// the log. The port is opened only with remote access (the server then
// listens on the network): without it an earlier installation's rule goes
// and none is added.
void TSetupEngine::StepFirewall() {
  StepHeader(TStepId::kFirewall);
  FRunner.RunCmd(commands::DeleteFirewallRule(kDbServiceName), 3000);
  if (!FOptRemoteAccess) {
    Log("  OK - Port 3307 ağa kapalı (uzak erişim seçilmedi)");
    return;
  }
  FRunner.RunCmd(commands::AddFirewallRule(kDbServiceName, kDbPort, MariaBin(kDbServerImage)), 5000);
  Log("  OK - Port 3307");
}

}  // namespace velmor
