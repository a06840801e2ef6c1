#include "engine/update_session.h"

#include "engine/app_processes.h"
#include "engine/backup_leftovers.h"
#include "engine/commands.h"
#include "engine/product_names.h"
#include "engine/uSetupEngine.h"
#include "platform/winpath.h"

namespace velmor {

TUpdateSession::TUpdateSession(Platform& platform, TLogLine log, TCommandRunner& runner,
                               TSyncService& sync, const std::string& install_dir)
    : FPlatform(platform), FLog(std::move(log)), FRunner(runner), FSync(sync),
      FInstallDir(install_dir) {}

void TUpdateSession::Begin(bool stops_sync_service) {
  RefuseOverUnfinished("yeni güncelleme başlatılmadı");
  auto update = std::make_unique<TUpdateTransaction>(FPlatform, FInstallDir, FLog);
  update->Begin();
  FUpdate = std::move(update);
  if (stops_sync_service && FSync.ProgramInstalled()) FUpdate->NoteStoppedService(kSyncServiceName);
}

void TUpdateSession::RefuseOverUnfinished(const std::string& what_not) const {
  TUpdateJournal unfinished(FPlatform, FInstallDir);
  if (!unfinished.Exists()) return;
  std::string message = "Önceki güncelleme geri alınamadı, " + what_not + ": " + unfinished.Path();
  if (!FRollBackAdvice.empty()) message += " - " + FRollBackAdvice;
  throw SetupError(message);
}

// An older old_app.asar left there by an earlier update goes to the backup
// and is deleted at the commit. Done right before the copy, once the
// processes are stopped; a full update without a new archive keeps the
// installed one. Results are not looked at: a move that fails leaves
// app.asar in place, where the copy replaces it through the backup like
// any other file.
void TUpdateSession::MovePreviousArchiveAside(const std::string& source_dir,
                                              bool keeps_previous_archive) {
  std::string source = source_dir;
  if (source.empty() || source.back() != '\\') source += '\\';
  if (!keeps_previous_archive || !FPlatform.FileExists(source + kAppArchivePath)) return;
  const std::string archive = FInstallDir + "\\" + kAppArchivePath;
  const std::string previous = FInstallDir + "\\" + kPreviousArchivePath;
  uint32_t error = 0;
  FUpdate->MoveToBackup(previous, &error);
  FUpdate->MoveToBackup(previous + kUnpackedSuffix, &error);
  if (FPlatform.FileExists(archive)) {
    FUpdate->Move(archive, previous, &error);
  }
  if (FPlatform.DirExists(archive + kUnpackedSuffix)) {
    FUpdate->Move(archive + kUnpackedSuffix, previous + kUnpackedSuffix, &error);
  }
}

void TUpdateSession::Commit() {
  FUpdate->Commit();
  FUpdate.reset();
}

// It runs inside the run driver's failure handler, so nothing may escape.
void TUpdateSession::RollBackFailed() {
  if (!FUpdate) return;
  FUpdate.reset();
  try {
    Log("");
    Log("[GERİ ALMA] Güncelleme geri alınıyor...");
    ReportRollBack(RollBackUpdate(FPlatform, FInstallDir, StopForRollBack()));
  } catch (const std::exception& e) {
    Log(std::string("  ! UYARI: Geri alma yarıda kaldı: ") + e.what());
  }
}

// Ends the application's processes and stops the services the journal
// names before anything is undone: a file they hold open can be neither
// deleted nor put back, and an undo that fails stops the roll-back.
BeforeUndo TUpdateSession::StopForRollBack() {
  return [this](const std::vector<std::string>& services) {
    Log("  Geri almadan önce işlemler durduruluyor...");
    for (const std::string& service : services) FRunner.RunCmd(commands::NetStop(service), 10000);
    for (const std::string& service : services) {
      if (service == kSyncServiceName) FRunner.RunCmd(commands::TaskKill(kSyncServerImage), 5000);
    }
    EndAppProcesses(FRunner);
    // Up to the 2 s it once paused, until the services have stopped and the
    // programs are gone: the files they held must be free before the undo.
    TWaitConditions gone = waits::AppGone();
    for (const std::string& service : services) {
      bool sync = service == kSyncServiceName;
      for (const TWaitCondition& c : waits::ServiceStopped(service, sync ? kSyncServerImage : "")) {
        gone.push_back(c);
      }
    }
    FRunner.WaitUntil(gone, 2000);
  };
}

void TUpdateSession::FinishInterrupted() {
  try {
    if (TUpdateJournal(FPlatform, FInstallDir).Exists()) {
      Log("[GERİ ALMA] Yarım kalmış güncelleme bulundu, geri alınıyor...");
      ReportRollBack(RollBackUpdate(FPlatform, FInstallDir, StopForRollBack()));
    } else {
      // A backup without a journal: an update whose commit was cut short
      // after the point of no return. Its previous files are not needed;
      // what cannot go is moved aside for the next update.
      ClearCommittedBackup(FPlatform, FInstallDir, FLog);
    }
    // While a journal stays, its own entries put the archive back: a
    // rename outside it would be undone again by their repeated undo.
    if (!TUpdateJournal(FPlatform, FInstallDir).Exists()) RestoreArchiveOfUnfinishedUpdate();
  } catch (const std::exception& e) {
    Log(std::string("  ! UYARI: Geri alma yarıda kaldı: ") + e.what());
  }
}

// What was put back and deleted, what could not be undone and what to do
// about it, the services started again, and the outcome.
void TUpdateSession::ReportRollBack(const RollBackResult& result) {
  if (!result.journal_refused.empty()) {
    Log("  ! UYARI: Güncelleme kaydı okunmadı" +
        std::string(result.complete ? " ve silindi: " : ": ") + result.journal_refused);
    return;
  }
  if (result.restored > 0 || result.removed > 0) {
    Log("  " + std::to_string(result.restored) + " dosya/klasör geri yüklendi, " +
        std::to_string(result.removed) + " yeni dosya/klasör silindi");
  }
  for (const std::string& folder : result.kept) Log("  Klasör boş olmadığı için bırakıldı: " + folder);
  for (const std::string& line : result.refused) {
    Log("  ! UYARI: Güncelleme kaydındaki satır reddedildi: " + line);
  }
  for (const std::string& failure : result.failures) Log("  ! Geri alınamadı: " + failure);
  FRollBackAdvice = AdviceFor(result);
  if (!FRollBackAdvice.empty()) Log("  ! " + FRollBackAdvice);
  // A journal that could not be read names no service; the sync service,
  // which a full update stops, is started all the same so that the till
  // keeps syncing while the journal waits for support.
  bool untrusted = !result.failures.empty() && result.failed_path.empty();
  std::vector<std::string> services = untrusted ? std::vector<std::string>{kSyncServiceName}
                                                : result.services;
  for (const std::string& service : services) StartServiceAgain(service);
  if (result.complete) {
    Log("  OK - önceki sürüm geri yüklendi");
  } else {
    Log("  ! UYARI: Geri alma tamamlanamadı; kalanı bir sonraki çalıştırmada yeniden denenecek");
  }
}

// What the shop has to do when a roll-back stopped: close the programs that
// hold the file that could not be put back (as the system names them, else
// the application, which holds most of its files), or, for a journal that
// cannot be read, keep it and the backup for support. Empty when nothing
// stopped.
std::string TUpdateSession::AdviceFor(const RollBackResult& result) {
  if (result.complete || result.failures.empty()) return "";
  if (result.failed_path.empty()) {
    return "Güncelleme kaydı okunamadı; update.journal ve update.backup korunuyor, "
           "teknik destek ile görüşün";
  }
  std::vector<std::string> holders =
      FPlatform.ProgramsUsingFile(FInstallDir + "\\" + result.failed_path);
  if (!holders.empty()) {
    std::string names;
    for (const std::string& name : holders) names += (names.empty() ? "" : ", ") + name;
    return result.failed_path + " kullanımda: " + names +
           " kapatılıp kurulum yeniden çalıştırılmalı";
  }
  // The journal itself could not take an undone mark: a program holds it,
  // or the disk is full.
  if (result.failed_path == TUpdateJournal::kFileName) {
    return result.failed_path +
           " yazılamıyor: bu dosyayı açık tutan programlar kapatılıp diskte yer açıldıktan "
           "sonra kurulum yeniden çalıştırılmalı";
  }
  std::string program = kAppExeName;
  if (IsPathBelow(result.failed_path, kSyncFolderName)) {
    program = kSyncServerImage;
  }
  return result.failed_path + " kullanımda olabilir: " + program +
         " ve bu dosyayı açık tutan programlar kapatılıp kurulum yeniden çalıştırılmalı";
}

// Starts a service the update had stopped through the service control
// manager: its name comes from the journal and is never made part of a
// command line. The full update deletes and registers the sync service
// again: a run cut short in between leaves it missing, so it is registered
// again first.
void TUpdateSession::StartServiceAgain(const std::string& service) {
  if (service == kSyncServiceName) FSync.RegisterIfMissing();
  Log("  Servis başlatılıyor: " + service);
  uint32_t error = 0;
  if (!FPlatform.StartSystemService(service, &error)) {
    Log("  ! UYARI: " + service + " başlatılamadı: " + FPlatform.ErrorText(error));
  }
}

// A missing app.asar beside an old_app.asar: an earlier update moved the
// archive aside and stopped before a new one was in place. The previous
// archive (and its unpacked folder) go back before anything else happens.
void TUpdateSession::RestoreArchiveOfUnfinishedUpdate() {
  const std::string archive = FInstallDir + "\\" + kAppArchivePath;
  const std::string previous = FInstallDir + "\\" + kPreviousArchivePath;
  if (FPlatform.FileExists(archive) || !FPlatform.FileExists(previous)) return;
  Log("[GERİ ALMA] Önceki güncelleme tamamlanmamış: app.asar geri yükleniyor...");
  uint32_t error = 0;
  if (!FPlatform.Rename(previous, archive, &error)) {
    Log("  ! app.asar geri yüklenemedi: " + FPlatform.ErrorText(error));
    return;
  }
  if (!FPlatform.DirExists(archive + kUnpackedSuffix) &&
      FPlatform.DirExists(previous + kUnpackedSuffix) &&
      !FPlatform.Rename(previous + kUnpackedSuffix, archive + kUnpackedSuffix, &error)) {
    Log("  ! app.asar.unpacked geri yüklenemedi: " + FPlatform.ErrorText(error));
    return;
  }
  Log("  OK");
}

}  // namespace velmor
