// The run driver: the body of the worker thread. It writes the banners, walks
// the mode's fixed sequence of steps with its progress points, pauses and
// cancellation checks, and raises OnFinished exactly once. The two updates
// are transactions (uUpdateSafety): whatever stops them, the previous version
// is put back before the failure is reported.
#include "engine/uSetupEngine.h"
#include "engine/uUpdateJournal.h"
#include "platform/winpath.h"

namespace velmor {

namespace {
const char kRule[] = "========================================";
const char kBadPassword[] =
    "Veritabanı şifresi geçersiz: boş olamaz ve yalnızca harf, rakam ve "
    "_ - . @ # % + = ! ? * , : ~ karakterlerini içerebilir";
}  // namespace

void TSetupEngine::RunInstall() {
  try {
    // The password goes verbatim into command lines, SQL and JSON: refuse
    // anything that could change what those do, before touching the disk.
    if (!IsSafePassword(FDbRootPassword)) throw SetupError(kBadPassword);

    const char* mode_line = "Mod: YENİ KURULUM";
    const char* last_step = "Tamamlandı!";
    const char* closing = "KURULUM BAŞARIYLA TAMAMLANDI";
    if (FIsUninstall) {
      mode_line = FRemoveData ? "Mod: KALDIRMA (veriler de silinecek)" : "Mod: KALDIRMA";
      last_step = "Kaldırma tamamlandı!";
      closing = "KALDIRMA BAŞARIYLA TAMAMLANDI";
    } else if (FIsUpdate && FIsFullUpdate) {
      mode_line = "Mod: TAM GÜNCELLEME";
      last_step = "Güncelleme tamamlandı!";
      closing = "TAM GÜNCELLEME BAŞARIYLA TAMAMLANDI";
    } else if (FIsUpdate) {
      mode_line = "Mod: DOSYA GÜNCELLEME (sadece app.asar)";
      last_step = "Güncelleme tamamlandı!";
      closing = "DOSYA GÜNCELLEME BAŞARIYLA TAMAMLANDI";
    }

    Log(kRule);
    Log("VelmorPay Kurulum");
    Log("Hedef: " + FInstallDir);
    Log(mode_line);
    Log(kRule);
    Log("");
    if (FIsUpdate) RefuseWithoutInstallation();
    if (FIsUninstall) CheckRemovableFolder();
    SecureInstallFolder(false);
    if (!FIsUninstall) FinishInterruptedUpdate();
    if (FIsUpdate && !HasInstalledApplication()) throw SetupError(NoInstallationMessage(FInstallDir));
    if (FFoundKeptData) Log("Önceki kurulumun veritabanı korunuyor: " + DataDir());

    if (FIsUninstall) RunUninstall();
    else if (FIsUpdate && FIsFullUpdate) RunFullUpdate();
    else if (FIsUpdate) RunFileUpdate();
    else RunNewInstall();
    if (FIsUpdate) RecordUpdatedVersion();

    Progress(100, last_step);
    Log("");
    Log(kRule);
    Log(closing);
    Log(kRule);
    Finish(true, "");
  } catch (const std::exception& e) {
    RollBackFailedUpdate();
    RestartStoppedDbServer();
    Log("");
    Log(std::string("!!! HATA: ") + e.what());
    Finish(false, e.what());
  } catch (...) {
    // Nothing may escape the worker thread.
    RollBackFailedUpdate();
    RestartStoppedDbServer();
    Log("");
    Log("!!! HATA: Beklenmeyen hata");
    Finish(false, "Beklenmeyen hata");
  }
}

// An update only updates: where the application is not installed (and no
// unfinished update may have moved it aside) nothing is done at all.
void TSetupEngine::RefuseWithoutInstallation() {
  if (HasInstallation()) return;
  throw SetupError(NoInstallationMessage(FInstallDir));
}

std::string TSetupEngine::NoInstallationMessage(const std::string& dir) {
  return "Bu klasörde kurulu VelmorPay bulunamadı, güncelleme yapılmadı: " + dir;
}

// Fourteen steps; an unset option skips its progress call and its step.
void TSetupEngine::RunNewInstall() {
  RefuseOverUnfinishedUpdate("kurulum başlatılmadı");
  Progress(2, "İşlemler durduruluyor...");
  StepStopProcesses();
  CheckCancelled();
  Progress(5, "Dosyalar kopyalanıyor...");
  SecureInstallFolder(true);
  StepCopyFiles();
  CheckCancelled();
  Progress(30, "Klasörler oluşturuluyor...");
  StepCreateFolders();
  Progress(34, "MariaDB yapılandırılıyor...");
  StepWriteMyIni();
  StepWriteDbConfig();
  Progress(40, "MariaDB başlatılıyor...");
  StepInitMariaDB();
  CheckCancelled();
  Progress(50, "ZuvevuVI servisi kuruluyor...");
  StepInstallDbService();
  CheckCancelled();
  if (FOptFirewall) {
    Progress(60, "Güvenlik duvarı ayarlanıyor...");
    StepFirewall();
  }
  Progress(66, "Veritabanı oluşturuluyor...");
  StepCreateDatabase();
  CheckCancelled();
  if (FOptDemoData) {
    Progress(74, "Demo ürünler yükleniyor...");
    StepDemoData();
  }
  if (FOptRemoteAccess) {
    Progress(80, "Uzak erişim ayarlanıyor...");
    StepRemoteAccess();
  }
  if (FOptVelmorSync) {
    Progress(86, "VelmorSync kuruluyor...");
    StepSyncService();
  }
  if (FOptDesktopShortcut) {
    Progress(92, "Kısayollar oluşturuluyor...");
    StepShortcuts();
  }
  Progress(96, "Kayıt defteri...");
  StepUninstallEntry();
}

// Stops everything, replaces all but the protected files, restarts the sync
// service when its program is installed, and refreshes the shortcuts.
void TSetupEngine::RunFullUpdate() {
  BeginUpdate(true);
  Progress(2, "İşlemler durduruluyor...");
  Log("[TAM GÜNCELLEME] Tüm işlemler durduruluyor...");
  StopAllProcesses();
  CheckCancelled();
  Progress(10, "Dosyalar kopyalanıyor...");
  MovePreviousArchiveAside();
  StepCopyFiles();
  CheckCancelled();
  std::string server = FInstallDir + "\\VelmorServis\\VelmorServer.exe";
  if (FPlatform.FileExists(server)) {
    Progress(70, "VelmorSync yeniden başlatılıyor...");
    Log("[TAM GÜNCELLEME] VelmorSync yeniden başlatılıyor...");
    RunCmd("sc delete VelmorService", 10000);
    WaitUntil(waits::ServiceGone(waits::kSyncService), 2000);
    RunExe(server, "/install", 10000);
    CheckServiceRegistration("VelmorService");
    WaitUntil(waits::ServiceRegistered(waits::kSyncService), 3000);
    RunCmd("net start VelmorService", 10000);
    WaitUntil(waits::SyncServiceReady(), 2000);
    if (ServiceReachesRunning("VelmorService", "  ! UYARI: VelmorSync durumu doğrulanamadı")) {
      Log("  OK");
    }
  }
  if (FOptDesktopShortcut) {
    Progress(85, "Kısayollar güncelleniyor...");
    StepShortcuts();
  }
  CommitUpdate();
}

// Stops the application only and replaces its archive; services stay.
void TSetupEngine::RunFileUpdate() {
  BeginUpdate(false);
  Progress(5, "VelmorPay kapatılıyor...");
  Log("[DOSYA GÜNCELLEME] Sadece VelmorPay kapatılıyor (servisler dokunulmuyor)...");
  RunCmd("taskkill /F /IM VelmorPay.exe", 3000);
  RunCmd("taskkill /F /IM Baskio.exe", 3000);
  RunCmd("taskkill /F /IM electron.exe", 3000);
  RunCmd("taskkill /F /IM node.exe", 3000);
  WaitUntil(waits::AppGone(), 2000);
  Log("  OK");
  CheckCancelled();
  Progress(30, "app.asar güncelleniyor...");
  MovePreviousArchiveAside();
  StepCopyFiles();
  CheckCancelled();
  CommitUpdate();
}

void TSetupEngine::StepStopProcesses() {
  Log("[1/14] İşlemler durduruluyor...");
  StopDbServerInTarget();
  StopAllProcesses();
}

// A new installation over a folder whose database server runs (an earlier
// run that failed before the database was made) would copy over the
// running server's program. The server is stopped only when the service's
// program lies in the target folder: another installation's is not ours.
void TSetupEngine::StopDbServerInTarget() {
  std::string account, command_line;
  if (!FPlatform.ReadServiceConfig(waits::kDbService, &account, &command_line)) return;
  std::string program = ServiceProgram(command_line);
  std::string prefix = FInstallDir + "\\";
  if (program.size() <= prefix.size() || !SameTextAscii(program.substr(0, prefix.size()), prefix)) {
    return;
  }
  if (FPlatform.QueryServiceState(waits::kDbService) == ServiceState::kStopped) return;
  Log("  ZuvevuVI bu klasörden çalışıyor, durduruluyor...");
  FDbServerStopped = true;
  RunCmd("net stop ZuvevuVI", 15000);
  WaitUntil(waits::ServiceStopped(waits::kDbService, waits::kDbImage), 2000);
}

// A run that stopped the database server and failed before step 7 (which
// registers and starts it anew) starts it again, so that the shop keeps the
// server it had.
void TSetupEngine::RestartStoppedDbServer() {
  if (!FDbServerStopped) return;
  FDbServerStopped = false;
  Log("");
  Log("[ZuvevuVI] Durdurulan veritabanı servisi yeniden başlatılıyor...");
  RunCmd("net start ZuvevuVI", 15000);
}

// Stops the sync service and ends the application's processes, each time
// waiting (at most as long as it once paused) until they are gone, so that
// their files are free for the copy. No result is looked at, so this always
// ends with "  OK".
void TSetupEngine::StopAllProcesses() {
  RunCmd("net stop VelmorService", 10000);
  WaitUntil(waits::ServiceStopped(waits::kSyncService, waits::kSyncImage), 1000);
  RunCmd("taskkill /F /IM VelmorServer.exe", 5000);
  RunCmd("taskkill /F /IM VelmorPay.exe", 3000);
  RunCmd("taskkill /F /IM Baskio.exe", 3000);
  RunCmd("taskkill /F /IM electron.exe", 3000);
  RunCmd("taskkill /F /IM node.exe", 3000);
  WaitUntil(waits::AppAndSyncProgramGone(), 3000);
  RunCmd("taskkill /F /IM VelmorServer.exe", 3000);
  WaitUntil(waits::ProcessesGone({waits::kSyncImage}), 2000);
  Log("  OK");
}

}  // namespace velmor
