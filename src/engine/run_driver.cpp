// The run driver: the body of the worker thread. It writes the banners, walks
// the mode's plan of steps (step_plan) with its progress points and
// cancellation checks, and raises OnFinished exactly once. The two updates
// are transactions (update_safety): whatever stops them, the previous version
// is put back before the failure is reported.
#include "engine/app_processes.h"
#include "engine/commands.h"
#include "engine/downgrade_check.h"
#include "engine/file_deploy.h"
#include "engine/install_marks.h"
#include "engine/password_file.h"
#include "engine/product_names.h"
#include "engine/service_ownership.h"
#include "engine/step_plan.h"
#include "engine/uSetupEngine.h"
#include "platform/winpath.h"

namespace velmor {

namespace {
const char kRule[] = "========================================";
const char kBadPassword[] =
    "Veritabanı şifresi geçersiz: boş olamaz ve yalnızca harf, rakam ve "
    "_ - . @ # % + = ! ? * , : ~ karakterlerini içerebilir";
const char kBadPasswordInFile[] =
    "Şifre dosyasındaki şifre geçersiz: yalnızca harf, rakam ve "
    "_ - . @ # % + = ! ? * , : ~ karakterlerini içerebilir: ";
}  // namespace

// The password file is read once, at the start of the run; its content is
// never logged (the command lines show it as "***").
void TSetupEngine::ReadDbPasswordFile() {
  TPasswordFileRead read = ReadPasswordFile(FPlatform, FDbPasswordFile);
  if (!read.refusal.empty()) throw SetupError(read.refusal);
  FDbRootPassword = read.password;
}

void TSetupEngine::RunInstall() {
  try {
    // The password goes verbatim into command lines, SQL and JSON: refuse
    // anything that could change what those do, before touching the disk.
    if (!FDbPasswordFile.empty()) ReadDbPasswordFile();
    if (!IsSafePassword(FDbRootPassword)) {
      throw SetupError(FDbPasswordFile.empty() ? std::string(kBadPassword)
                                              : kBadPasswordInFile + FDbPasswordFile);
    }

    const TModePlan& plan = PlanOf(FMode, FRemoveData);

    Log(kRule);
    Log("VelmorPay Kurulum");
    Log("Hedef: " + FInstallDir);
    Log(plan.mode_line);
    Log(kRule);
    Log("");
    if (!FDbPasswordFile.empty()) Log("Veritabanı şifresi dosyadan alındı: " + FDbPasswordFile);
    CheckBeforeRun();
    FFolderSecurity.SecureInstallFolder(false);
    FinishEarlierRun();
    if (FFoundKeptData) Log("Önceki kurulumun veritabanı korunuyor: " + DataDir());

    RunMode(plan);

    Progress(100, plan.last_progress_text);
    Log("");
    Log(kRule);
    Log(plan.closing_line);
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

// What each run checks before anything is touched.
void TSetupEngine::CheckBeforeRun() {
  switch (FMode) {
    case TRunMode::kNewInstall: {
      // A new installation registers both services anew: never those of an
      // installation in another folder.
      std::string refusal = OtherInstallationRefusal(FPlatform, FInstallDir);
      if (!refusal.empty()) throw SetupError(refusal);
      return;
    }
    case TRunMode::kFullUpdate:
    case TRunMode::kFileUpdate:
      RefuseWithoutInstallation();
      return RefuseDowngrade();
    case TRunMode::kUninstall: return CheckRemovableFolder();
  }
}

// Finishes what an update cut short left in the folder (the removal takes
// the folder as it is); an update then needs the application back in place.
void TSetupEngine::FinishEarlierRun() {
  switch (FMode) {
    case TRunMode::kNewInstall: return FinishInterruptedUpdate();
    case TRunMode::kFullUpdate:
    case TRunMode::kFileUpdate:
      FinishInterruptedUpdate();
      if (!HasInstalledApplication()) throw SetupError(NoInstallationMessage(FInstallDir));
      return;
    case TRunMode::kUninstall: return;
  }
}

// An update only updates: where the application is not installed (and no
// unfinished update may have moved it aside) nothing is done at all.
void TSetupEngine::RefuseWithoutInstallation() {
  if (HasInstallation()) return;
  throw SetupError(NoInstallationMessage(FInstallDir));
}

// An older version never goes over a newer one unless allowed; checked
// before the folder is touched.
void TSetupEngine::RefuseDowngrade() {
  std::string refusal = DowngradeRefusal(
      FPlatform, [this](const std::string& line) { Log(line); }, FProductVersion, FAllowDowngrade);
  if (!refusal.empty()) throw SetupError(refusal);
}

std::string TSetupEngine::NoInstallationMessage(const std::string& dir) {
  return "Bu klasörde kurulu VelmorPay bulunamadı, güncelleme yapılmadı: " + dir;
}

// Runs the plan's steps, each opened by its header, between the run's
// beginning and its end.
void TSetupEngine::RunMode(const TModePlan& plan) {
  BeginRun();
  for (const TStepEntry& step : plan.steps) {
    if (!GateOpen(step.gate)) continue;
    if (step.progress >= 0) Progress(step.progress, step.progress_text);
    RunStepWithHeader(step.id);
    if (step.then_check_cancel) CheckCancelled();
  }
  EndRun();
}

// The updates are transactions, begun before the first step; a new
// installation refuses to start over an unfinished update, a removal starts
// only if not cancelled.
void TSetupEngine::BeginRun() {
  switch (FMode) {
    case TRunMode::kNewInstall: return RefuseOverUnfinishedUpdate("kurulum başlatılmadı");
    case TRunMode::kFullUpdate:
    case TRunMode::kFileUpdate: return BeginUpdate(ModeRow(FMode).stops_sync_service);
    case TRunMode::kUninstall: return CheckCancelled();
  }
}

// An update is committed after its last step and records its version; a
// new installation clears its unfinished mark.
void TSetupEngine::EndRun() {
  switch (FMode) {
    case TRunMode::kNewInstall: return ClearInstallUnfinished();
    case TRunMode::kFullUpdate:
    case TRunMode::kFileUpdate:
      CommitUpdate();
      return FUninstallEntry.RecordUpdatedVersion(ModeRow(FMode).log_tag);
    case TRunMode::kUninstall: return;
  }
}

// Until its last step has ended, a new installation leaves a mark in its
// folder: a run cut short (killed, a power cut, a failed step) is then no
// installation to update, and the next run makes it anew.
void TSetupEngine::MarkInstallUnfinished() {
  uint32_t error = 0;
  if (MarkNewInstallUnfinished(FPlatform, FInstallDir, &error)) return;
  throw SetupError("Kurulum işareti yazılamadı: " + FInstallDir + "\\" + kUnfinishedInstallMark +
                   " - " + FPlatform.ErrorText(error));
}

void TSetupEngine::ClearInstallUnfinished() {
  if (ClearUnfinishedMark(FPlatform, FInstallDir)) return;
  Log("  ! UYARI: Kurulum işareti silinemedi: " + FInstallDir + "\\" + kUnfinishedInstallMark);
}

bool TSetupEngine::GateOpen(TStepGate gate) {
  switch (gate) {
    case TStepGate::kAlways: return true;
    // The gates the options decide (setup_options).
    case TStepGate::kFirewall:
    case TStepGate::kDemoData:
    case TStepGate::kRemoteAccess:
    case TStepGate::kVelmorSync:
    case TStepGate::kDesktopShortcut: {
      std::optional<TOptionId> option = OptionOfGate(gate);
      return option && FOptions.Get(*option);
    }
    case TStepGate::kSyncProgramInstalled: return FSyncService.ProgramInstalled();
    case TStepGate::kDbServiceOnOtherAccount: return DbServiceOnOtherAccount();
  }
  return false;
}

void TSetupEngine::RunStepWithHeader(TStepId id) {
  std::string header = StepHeaderLine(id);
  if (!header.empty()) Log(header);
  RunStep(id);
}

// The action of each step of the plans.
void TSetupEngine::RunStep(TStepId id) {
  switch (id) {
    case TStepId::kStopProcesses: return StepStopProcesses();
    case TStepId::kCopyFiles: return StepCopyFiles();
    case TStepId::kCreateFolders: return StepCreateFolders();
    case TStepId::kWriteMyIni: return StepWriteMyIni();
    case TStepId::kWriteDbConfig: return StepWriteDbConfig();
    case TStepId::kInitDatabase: return StepInitMariaDB();
    case TStepId::kInstallDbService: return StepInstallDbService();
    case TStepId::kFirewall: return StepFirewall();
    case TStepId::kCreateDatabase: return StepCreateDatabase();
    case TStepId::kDemoData: return StepDemoData();
    case TStepId::kRemoteAccess: return StepRemoteAccess();
    case TStepId::kSyncService: return FSyncService.Replace();
    case TStepId::kShortcuts: return FShortcuts.Place();
    case TStepId::kUninstallEntry: return FUninstallEntry.Write();
    case TStepId::kSecureFolder:
      FFolderSecurity.SecureInstallFolder(true);
      return MarkInstallUnfinished();
    case TStepId::kMoveArchiveAside: return MovePreviousArchiveAside();
    case TStepId::kFailOnRemovalProblems: return FailOnRemovalProblems();
    case TStepId::kStopForFullUpdate: return StepStopForFullUpdate();
    case TStepId::kRestartSyncService: return StepRestartSyncService();
    case TStepId::kMoveDbServiceAccount: return StepMoveDbServiceAccount();
    case TStepId::kStopApplication: return StepStopApplication();
    case TStepId::kStopForRemoval: return StepStopForRemoval();
    case TStepId::kRemoveServices: return RemoveServices();
    case TStepId::kRemoveFirewallRules: return RemoveFirewallRules();
    case TStepId::kRemoveShortcuts: return RemoveShortcuts();
    case TStepId::kRemoveFiles: return RemoveInstalledFiles();
    case TStepId::kRemoveUninstallEntry: return RemoveUninstallEntry();
  }
}

// The payload's files into the folder as the run's mode copies them, with
// undo through the update under way (none in a new installation).
void TSetupEngine::StepCopyFiles() {
  TFileDeploy(FPlatform, FLogLine, FRunner, FInstallDir, FUpdateSession.Placer())
      .CopyFiles(FSourceDir, ModeRow(FMode));
}

void TSetupEngine::StepStopForFullUpdate() {
  StopAllProcesses();
}

// The full update's copy replaced the sync service's program: the service
// is registered anew and started.
void TSetupEngine::StepRestartSyncService() {
  FSyncService.Restart();
}

// The file update ends the application's programs only; the services run
// on.
void TSetupEngine::StepStopApplication() {
  EndAppProcesses(FRunner);
  FRunner.WaitUntil(waits::AppGone(), 2000);
  Log("  OK");
}

void TSetupEngine::StepStopProcesses() {
  StopDbServerInTarget();
  StopAllProcesses();
}

// A new installation over a folder whose database server runs (an earlier
// run that failed before the database was made) would copy over the
// running server's program. The server is stopped only when the service's
// program lies in the target folder: another installation's is not ours.
void TSetupEngine::StopDbServerInTarget() {
  std::string account, command_line;
  if (!FPlatform.ReadServiceConfig(kDbServiceName, &account, &command_line)) return;
  if (!IsInInstallDir(RegisteredProgram(command_line))) return;
  if (FPlatform.QueryServiceState(kDbServiceName) == ServiceState::kStopped) return;
  Log("  ZuvevuVI bu klasörden çalışıyor, durduruluyor...");
  FDbServerStopped = true;
  FRunner.RunCmd(commands::NetStop(kDbServiceName), 15000);
  FRunner.WaitUntil(waits::ServiceStopped(kDbServiceName, kDbServerImage), 2000);
}

// A run that stopped the database server and failed before the database
// service step (which registers and starts it anew) starts it again, so that the shop keeps the
// server it had.
void TSetupEngine::RestartStoppedDbServer() {
  if (!FDbServerStopped) return;
  FDbServerStopped = false;
  Log("");
  Log("[ZuvevuVI] Durdurulan veritabanı servisi yeniden başlatılıyor...");
  FRunner.RunCmd(commands::NetStart(kDbServiceName), 15000);
}

// Stops the sync service and ends the application's processes, each time
// waiting (at most as long as it once paused) until they are gone, so that
// their files are free for the copy. No result is looked at, so this always
// ends with "  OK".
void TSetupEngine::StopAllProcesses() {
  FSyncService.Stop(1000);
  FRunner.RunCmd(commands::TaskKill(kSyncServerImage), 5000);
  EndAppProcesses(FRunner);
  FRunner.WaitUntil(waits::AppAndSyncProgramGone(), 3000);
  FRunner.RunCmd(commands::TaskKill(kSyncServerImage), 3000);
  FRunner.WaitUntil(waits::ProcessesGone({kSyncServerImage}), 2000);
  Log("  OK");
}

}  // namespace velmor
