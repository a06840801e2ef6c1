// The database server (db_server.h): folders' contents, my.ini,
// db-config.json, the data folder's initialisation, the ZuvevuVI service and
// its own account, and its firewall rule.
#include "engine/db_server.h"

#include <optional>
#include <string>
#include <vector>

#include "engine/commands.h"
#include "engine/db_server_identity.h"
#include "engine/db_service_account.h"
#include "engine/install_marks.h"
#include "engine/product_names.h"
#include "engine/service_ownership.h"
#include "engine/text_file.h"
#include "engine/uSetupEngine.h"
#include "platform/delete_tree.h"
#include "platform/winpath.h"

namespace velmor {

namespace {

// How long the database server is waited for after it was started, until
// it runs and takes connections on its port.
constexpr uint32_t kServerReadyMs = 8000;

}  // namespace

// Runs the client against the local server as root and returns its exit
// code. A client past its time-out is never ended: cut off half-way it
// leaves a schema that later runs take as made.
int32_t RunDbClient(TCommandRunner& runner, const TDbPlace& place, const std::string& params,
                    uint32_t timeout_ms) {
  return runner.RunExe(
      place.MariaBin(kDbClientImage),
      "-h 127.0.0.1 -u root -P " + std::to_string(kDbPort) + " -p" + place.password + " " + params,
      timeout_ms, TAtTimeout::kLetFinish);
}

// The server's configuration: port 3307, Turkish collation, data in
// DataDir (written with forward slashes). The server listens on every
// interface only when the shop asked for remote access; otherwise on the
// loopback address alone, so that nothing of the network reaches it. The
// engine then sets the file's access list and logs the step's end.
void TDbServer::WriteMyIni(bool remote_access) {
  SaveTextLines(FPlatform, FPlace.MariaDir() + "\\my.ini",
                {
                    "[mysqld]",
                    "datadir=" + ReplaceAll(FPlace.DataDir(), "\\", "/"),
                    "port=" + std::to_string(kDbPort),
                    std::string("bind-address=") + (remote_access ? "0.0.0.0" : "127.0.0.1"),
                    "character-set-server=utf8mb4",
                    "collation-server=utf8mb4_turkish_ci",
                    "innodb_buffer_pool_size=128M",
                    "max_connections=50",
                    "lower_case_table_names=1",
                    "skip-name-resolve",
                    // LOAD_FILE, LOAD DATA and SELECT ... INTO
                    // OUTFILE/DUMPFILE reach this one folder only, never
                    // the plugin folder nor the system.
                    "secure_file_priv=" + ReplaceAll(FPlace.SecureFileDir(), "\\", "/"),
                    "[client]",
                    "port=" + std::to_string(kDbPort),
                });
}

// The application's connection settings. The file holds the password, so
// its content is never logged.
void TDbServer::WriteDbConfig() {
  SaveTextLines(FPlatform, FPlace.install_dir + "\\db-config.json",
                {
                    "{",
                    "  \"mode\": \"standalone\",",
                    "  \"host\": \"127.0.0.1\",",
                    "  \"port\": " + std::to_string(kDbPort) + ",",
                    "  \"user\": \"root\",",
                    "  \"password\": \"" + FPlace.password + "\",",
                    "  \"database\": \"" + std::string(kDatabaseName) + "\",",
                    "  \"connectionLimit\": 10,",
                    "  \"charset\": \"utf8mb4\"",
                    "}",
                });
  FLog("  OK");
}

// Creates the server's system tables once, with the first initialisation
// tool that exists. An existing Data\mysql folder means it is done, unless
// it is the half-made one of a new installation cut short during the
// initialisation (no mark that the tool ended well, and no database of the
// shop's in Data): that one is cleared and made anew. Data\mysql of an
// installation made before the mark existed counts as done.
void TDbServer::Initialise() {
  if (FPlatform.DirExists(FPlace.DataDir() + "\\mysql")) {
    if (IsInitialisedMarked(FPlatform, FPlace.install_dir) ||
        !IsHalfMadeInit(FPlatform, FPlace.install_dir)) {
      FLog("  Data\\mysql mevcut - atlaniyor");
      return;
    }
    ClearHalfMadeInit();
  }
  RunInitTool();
}

// Empties the Data folder of a half-made initialisation (IsHalfMadeInit:
// only the server's own system folders and files are in it); the folder
// itself and its access list stay.
void TDbServer::ClearHalfMadeInit() {
  FLog("  ! Yarım kalmış MariaDB init bulundu, temizleniyor: " + FPlace.DataDir());
  std::vector<DirEntry> entries;
  FPlatform.ListDir(FPlace.DataDir(), &entries);
  for (const DirEntry& entry : entries) {
    const std::string path = FPlace.DataDir() + "\\" + entry.name;
    if (entry.is_dir) {
      DeleteTree(FPlatform, path, true);
    } else {
      FPlatform.ClearReadOnly(path);
      FPlatform.DeleteFile(path);
    }
  }
  if (FPlatform.DirExists(FPlace.DataDir() + "\\mysql")) {
    throw SetupError("Yarım kalmış MariaDB init temizlenemedi: " + FPlace.DataDir() + "\\mysql");
  }
}

// Runs the first initialisation tool that exists; a tool that does not end
// well (a full disk, say) ends the run, and only one that does gets the
// mark that the Data folder is initialised.
void TDbServer::RunInitTool() {
  std::string with_password =
      "--datadir=\"" + FPlace.DataDir() + "\" --password=" + FPlace.password;
  int32_t code = 0;
  bool found = false;
  for (const char* tool : {"mariadb-install-db.exe", "mysql_install_db.exe"}) {
    if (!FPlatform.FileExists(FPlace.MariaBin(tool))) continue;
    FLog(std::string("  ") + tool + " kullaniliyor...");
    code = FRunner.RunExe(FPlace.MariaBin(tool), with_password, 120000, TAtTimeout::kLetFinish);
    found = true;
    break;
  }
  if (!found && FPlatform.FileExists(FPlace.MariaBin(kDbServerImage))) {
    FLog("  mariadbd --initialize-insecure kullaniliyor...");
    code = FRunner.RunExe(FPlace.MariaBin(kDbServerImage),
                          "--initialize-insecure --datadir=\"" + FPlace.DataDir() +
                              "\" --defaults-file=\"" + FPlace.MariaDir() + "\\my.ini\"",
                          120000, TAtTimeout::kLetFinish);
    found = true;
  }
  if (!found) ReportMissingInitTool();
  if (code != 0) {
    throw SetupError("MariaDB init başarısız (çıkış kodu: " +
                     std::to_string(static_cast<uint32_t>(code)) + "): " + FPlace.DataDir());
  }
  uint32_t error = 0;
  if (!MarkInitialised(FPlatform, FPlace.install_dir, &error)) {
    throw SetupError("MariaDB init işareti yazılamadı: " + FPlace.DataDir() + "\\" +
                     kInitialisedMark + " - " + FPlatform.ErrorText(error));
  }
  FLog("  OK");
}

// Lists the executables of the bin folder, then ends the run.
void TDbServer::ReportMissingInitTool() {
  std::string bin_dir = FPlace.MariaDir() + "\\bin";
  FLog("  ! HATA: MariaDB init araci bulunamadi. Mevcut dosyalar:");
  std::vector<DirEntry> entries;
  bool any = false;
  if (FPlatform.ListDir(bin_dir, &entries)) {
    for (const DirEntry& entry : entries) {
      // Like the wildcard *.exe: any entry whose name ends in .exe.
      if (!SameTextAscii(ExtensionOf(entry.name), ".exe")) continue;
      FLog("    " + entry.name);
      any = true;
    }
  }
  if (!any) FLog("    (klasor bos veya yok: " + bin_dir + ")");
  throw SetupError(
      "MariaDB init araci bulunamadi. mariadb-install-db.exe, mysql_install_db.exe veya "
      "mariadbd.exe olmali: " +
      bin_dir);
}

// Makes ZuvevuVI a fresh, automatically starting service, starts it and
// checks that it runs. A missing server program or a server that does not
// run ends the run.
void TDbServer::InstallService() {
  std::string server = FPlace.MariaBin(kDbServerImage);
  if (!FPlatform.FileExists(server)) throw SetupError("mariadbd.exe bulunamadı: " + server);
  FRunner.RunCmd(commands::NetStop(kDbServiceName), 5000);
  FRunner.WaitUntil(waits::ServiceStopped(kDbServiceName, kDbServerImage), 1000);
  FRunner.RunCmd(commands::ScDelete(kDbServiceName), 3000);
  // A service marked for deletion cannot be registered again until it is
  // gone.
  FRunner.WaitUntil(waits::ServiceGone(kDbServiceName), 2000);
  FLog("  mariadbd --install...");
  FRunner.RunExe(server,
                 std::string("--install ") + kDbServiceName + " --defaults-file=\"" +
                     FPlace.MariaDir() + "\\my.ini\"",
                 10000);
  RunServiceUnderOwnAccount();
  CheckRegistration();
  FRunner.WaitUntil(waits::ServiceRegistered(kDbServiceName), 1000);
  FRunner.RunCmd(commands::ScStartAuto(kDbServiceName), 3000);
  FLog("  Servis başlatiliyor...");
  FRunner.RunCmd(commands::NetStart(kDbServiceName), 15000);
  FLog("  " + std::to_string(kServerReadyMs / 1000) + "sn bekleniyor...");
  // The server gets that long to run and take connections on its port,
  // which the SQL of the next steps needs.
  FRunner.WaitUntil(waits::DbServerReady(), kServerReadyMs);
  // The query shows in the log; whether the server runs is the service
  // control manager's answer, since the query's exit code is 0 for any
  // service that exists. Nothing after this step works without the server.
  FRunner.RunCmd(commands::ScQuery(kDbServiceName), 5000);
  ServiceState state = ServiceState::kUnknown;
  bool runs = FRunner.ServiceReachesRunning(kDbServiceName,
                                            "  ! UYARI: Servis durumu doğrulanamadı", &state);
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
  FLog("  OK - ZuvevuVI çalışıyor");
}

// Asks the server on the port, through the installed client, whether its
// data folder is DataDir: for a system that cannot tell who listens.
bool TDbServer::AnswersFromOurDataDir() {
  if (!FPlatform.FileExists(FPlace.MariaBin(kDbClientImage))) return false;
  return RunDbClient(FRunner, FPlace, "-e \"" + DataDirCheckStatement(FPlace.DataDir()) + "\"",
                     10000) == 0;
}

// Right after mariadbd.exe registered ZuvevuVI (as LocalSystem): the
// service goes under its own account before it first starts. A server that
// cannot be moved is not left registered as LocalSystem (it would start so
// with Windows): its registration goes and the run ends.
void TDbServer::RunServiceUnderOwnAccount() {
  const std::string account = VirtualServiceAccount(kDbServiceName);
  uint32_t error = 0;
  if (FPlatform.SetServiceAccount(kDbServiceName, account, &error)) return;
  FPlatform.DeleteSystemService(kDbServiceName, nullptr);
  throw SetupError(std::string(kDbServiceName) + " servisinin hesabı " + account +
                   " yapılamadı, servis kaydı silindi: " + FPlatform.ErrorText(error));
}

// Logs the service's registration as the service control manager has it.
void TDbServer::CheckRegistration() {
  LogServiceRegistration(FPlatform, FLog, FPlace.install_dir, kDbServiceName);
}

// Replaces the inbound rule for TCP port 3307; the results only show in
// the log. The port is opened only with remote access (the server then
// listens on the network): without it an earlier installation's rule goes
// and none is added.
void TDbServer::Firewall(bool remote_access) {
  FRunner.RunCmd(commands::DeleteFirewallRule(kDbServiceName), 3000);
  if (!remote_access) {
    FLog("  OK - Port " + std::to_string(kDbPort) + " ağa kapalı (uzak erişim seçilmedi)");
    return;
  }
  FRunner.RunCmd(
      commands::AddFirewallRule(kDbServiceName, kDbPort, FPlace.MariaBin(kDbServerImage)), 5000);
  FLog("  OK - Port " + std::to_string(kDbPort));
}

// The full update: an installation made by an earlier installer runs its
// database server as LocalSystem. When the registered server is this
// installation's and not yet under its own account, its present account is
// the one to move from; nothing otherwise.
std::optional<std::string> TDbServer::AccountToMoveFrom() {
  std::string previous, command_line;
  if (!FPlatform.ReadServiceConfig(kDbServiceName, &previous, &command_line)) return std::nullopt;
  if (!IsPathBelow(RegisteredProgram(command_line), FPlace.install_dir)) return std::nullopt;
  if (SameTextAscii(previous, VirtualServiceAccount(kDbServiceName))) return std::nullopt;
  return previous;
}

// The server goes under its own account (the folders got their lists for
// it at the start of the run) and a running server is started anew so that
// the account counts now. A server that does not run under the new account
// gets its previous account back and is started again: the shop keeps its
// database, and the log says so.
void TDbServer::MoveServiceToOwnAccount(const std::string& previous) {
  const std::string account = VirtualServiceAccount(kDbServiceName);
  uint32_t error = 0;
  if (!FPlatform.SetServiceAccount(kDbServiceName, account, &error)) {
    FLog("  ! UYARI: " + std::string(kDbServiceName) + " servisinin hesabı değiştirilemedi: " +
         FPlatform.ErrorText(error) + " (hesap: " + previous + ")");
    return;
  }
  CheckRegistration();
  if (FPlatform.QueryServiceState(kDbServiceName) != ServiceState::kRunning) {
    FLog("  OK");
    return;
  }
  FRunner.RunCmd(commands::NetStop(kDbServiceName), 15000);
  FRunner.WaitUntil(waits::ServiceStopped(kDbServiceName, kDbServerImage), 2000);
  FRunner.RunCmd(commands::NetStart(kDbServiceName), 15000);
  FRunner.WaitUntil(waits::DbServerReady(), kServerReadyMs);
  if (FRunner.ServiceReachesRunning(kDbServiceName,
                                    "  ! UYARI: " + std::string(kDbServiceName) +
                                        " yeni hesabıyla çalışmadı, önceki hesabına "
                                        "geri alınıyor: " +
                                        previous)) {
    FLog("  OK - ZuvevuVI çalışıyor");
    return;
  }
  FPlatform.SetServiceAccount(kDbServiceName, previous, nullptr);
  CheckRegistration();
  FRunner.RunCmd(commands::NetStart(kDbServiceName), 15000);
  FRunner.WaitUntil(waits::DbServerReady(), kServerReadyMs);
}

}  // namespace velmor
