// The updates as transactions: begun before anything is stopped, committed
// when every step has ended well, rolled back on any failure or
// cancellation, and finished by the next run when the installer was killed.
// The file work itself goes through PlaceFile and MakeFolder (uFileDeploy).
#include "engine/uSetupEngine.h"
#include "engine/uUpdateTransaction.h"
#include "platform/delete_tree.h"

namespace velmor {

namespace {
constexpr char kSyncService[] = "VelmorService";
}  // namespace

// Starts the journal before the first change. A full update records the sync
// service it is about to stop (when its program is installed), so that a
// roll-back starts it again.
void TSetupEngine::BeginUpdate(bool stops_sync_service) {
  // A journal that the start of the run could not finish keeps the only
  // copy of some previous files: no new update may begin over it.
  TUpdateJournal unfinished(FPlatform, FInstallDir);
  if (unfinished.Exists()) {
    throw SetupError("Önceki güncelleme geri alınamadı, yeni güncelleme başlatılmadı: " +
                     unfinished.Path());
  }
  auto update = std::make_unique<TUpdateTransaction>(FPlatform, FInstallDir);
  update->Begin();
  FUpdate = std::move(update);
  if (stops_sync_service && FPlatform.FileExists(FInstallDir + "\\VelmorServis\\VelmorServer.exe")) {
    FUpdate->NoteStoppedService(kSyncService);
  }
}

// The update edition keeps the previous archive as old_app.asar (and its
// unpacked folder as old_app.asar.unpacked); an older one left there by an
// earlier update goes to the backup and is deleted at the commit. Done right
// before the copy, once the processes are stopped, and only when the source
// brings a new archive: a full update without one keeps the installed one.
// Results are not looked at: a move that fails leaves app.asar in place,
// where the copy replaces it through the backup like any other file.
void TSetupEngine::MovePreviousArchiveAside() {
  std::string source = FSourceDir;
  if (source.empty() || source.back() != '\\') source += '\\';
  if (!FKeepPreviousArchive || !FPlatform.FileExists(source + "resources\\app.asar")) return;
  const std::string res = FInstallDir + "\\resources\\";
  uint32_t error = 0;
  FUpdate->MoveToBackup(res + "old_app.asar", &error);
  FUpdate->MoveToBackup(res + "old_app.asar.unpacked", &error);
  if (FPlatform.FileExists(res + "app.asar")) {
    FUpdate->Move(res + "app.asar", res + "old_app.asar", &error);
  }
  if (FPlatform.DirExists(res + "app.asar.unpacked")) {
    FUpdate->Move(res + "app.asar.unpacked", res + "old_app.asar.unpacked", &error);
  }
}

void TSetupEngine::CommitUpdate() {
  FUpdate->Commit();
  FUpdate.reset();
}

// After a failure or a cancellation: undoes what the update changed and
// starts the services it stopped. Never throws: it runs inside the run
// driver's failure handler.
void TSetupEngine::RollBackFailedUpdate() {
  if (!FUpdate) return;
  FUpdate.reset();
  try {
    Log("");
    Log("[GERİ ALMA] Güncelleme geri alınıyor...");
    ReportRollBack(RollBackUpdate(FPlatform, FInstallDir));
  } catch (const std::exception& e) {
    Log(std::string("  ! UYARI: Geri alma yarıda kaldı: ") + e.what());
  }
}

void TSetupEngine::FinishInterruptedUpdate() {
  try {
    if (TUpdateJournal(FPlatform, FInstallDir).Exists()) {
      Log("[GERİ ALMA] Yarım kalmış güncelleme bulundu, geri alınıyor...");
      ReportRollBack(RollBackUpdate(FPlatform, FInstallDir));
    } else {
      // A backup without a journal: an update whose commit was cut short
      // after the point of no return. Its previous files are not needed.
      DeleteTree(FPlatform, FInstallDir + "\\" + TUpdateJournal::kBackupName);
    }
    RestoreArchiveOfUnfinishedUpdate();
  } catch (const std::exception& e) {
    Log(std::string("  ! UYARI: Geri alma yarıda kaldı: ") + e.what());
  }
}

// What was put back and deleted, what could not be undone, the services
// started again, and the outcome.
void TSetupEngine::ReportRollBack(const RollBackResult& result) {
  if (!result.journal_refused.empty()) {
    Log("  ! UYARI: Güncelleme kaydı okunmadı" +
        std::string(result.complete ? " ve silindi: " : ": ") + result.journal_refused);
    return;
  }
  if (result.restored > 0 || result.removed > 0) {
    Log("  " + std::to_string(result.restored) + " dosya/klasör geri yüklendi, " +
        std::to_string(result.removed) + " yeni dosya/klasör silindi");
  }
  for (const std::string& line : result.refused) {
    Log("  ! UYARI: Güncelleme kaydındaki satır reddedildi: " + line);
  }
  for (const std::string& failure : result.failures) Log("  ! Geri alınamadı: " + failure);
  for (const std::string& service : result.services) StartStoppedService(service);
  if (result.complete) {
    Log("  OK - önceki sürüm geri yüklendi");
  } else {
    Log("  ! UYARI: Geri alma tamamlanamadı; kalanı bir sonraki çalıştırmada yeniden denenecek");
  }
}

// Starts a service the update had stopped through the service control
// manager: its name comes from the journal and is never made part of a
// command line.
void TSetupEngine::StartStoppedService(const std::string& service) {
  Log("  Servis başlatılıyor: " + service);
  uint32_t error = 0;
  if (!FPlatform.StartSystemService(service, &error)) {
    Log("  ! UYARI: " + service + " başlatılamadı: " + FPlatform.ErrorText(error));
  }
}

// A missing app.asar beside an old_app.asar: an earlier update moved the
// archive aside and stopped before a new one was in place. The previous
// archive (and its unpacked folder) go back before anything else happens.
void TSetupEngine::RestoreArchiveOfUnfinishedUpdate() {
  const std::string res = FInstallDir + "\\resources\\";
  if (FPlatform.FileExists(res + "app.asar") || !FPlatform.FileExists(res + "old_app.asar")) return;
  Log("[GERİ ALMA] Önceki güncelleme tamamlanmamış: app.asar geri yükleniyor...");
  uint32_t error = 0;
  if (!FPlatform.Rename(res + "old_app.asar", res + "app.asar", &error)) {
    Log("  ! app.asar geri yüklenemedi: " + FPlatform.ErrorText(error));
    return;
  }
  if (!FPlatform.DirExists(res + "app.asar.unpacked") &&
      FPlatform.DirExists(res + "old_app.asar.unpacked") &&
      !FPlatform.Rename(res + "old_app.asar.unpacked", res + "app.asar.unpacked", &error)) {
    Log("  ! app.asar.unpacked geri yüklenemedi: " + FPlatform.ErrorText(error));
    return;
  }
  Log("  OK");
}

// One file into place: through the update's backup when an update is under
// way, else a plain copy over the destination.
bool TSetupEngine::PlaceFile(const std::string& src, const std::string& dest, uint32_t* error) {
  if (FUpdate) return FUpdate->ReplaceFile(src, dest, error);
  return FPlatform.CopyFile(src, dest, error);
}

void TSetupEngine::MakeFolder(const std::string& dir) {
  if (FUpdate) FUpdate->CreateFolder(dir);
  else FPlatform.CreateDirs(dir);
}

}  // namespace velmor
