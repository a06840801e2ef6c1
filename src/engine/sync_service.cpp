#include "engine/sync_service.h"

#include "engine/commands.h"
#include "engine/product_names.h"
#include "engine/service_ownership.h"

namespace velmor {

TSyncService::TSyncService(Platform& platform, TLogLine log, TCommandRunner& runner,
                           const std::string& install_dir)
    : FPlatform(platform), FLog(std::move(log)), FRunner(runner), FInstallDir(install_dir) {}

std::string TSyncService::Program() const {
  return FInstallDir + "\\" + kSyncFolderName + "\\" + kSyncServerImage;
}

void TSyncService::Replace() {
  Log("  Eski servis durduruluyor...");
  Stop(2000);
  Log("  VelmorServer.exe zorla kapatılıyor...");
  KillProgram();
  Delete(3000);
  if (!ProgramInstalled()) {
    Log("  ! VelmorServer.exe bulunamadı - atlandı");
    return;
  }
  Log("  VelmorServer install...");
  Register(3000);
  Log("  net start VelmorService...");
  Start(3000);
  OpenPort();
  // The query shows in the log; whether the service runs is the service
  // control manager's answer.
  FRunner.RunCmd(commands::ScQuery(kSyncServiceName), 5000);
  if (Runs()) Log("  OK - VelmorSync çalışıyor, Port " + std::to_string(kSyncPort));
}

void TSyncService::Restart() {
  Delete(2000);
  Register(3000);
  Start(2000);
  if (Runs()) Log("  OK");
}

void TSyncService::KillProgram() {
  FRunner.RunCmd(commands::TaskKill(kSyncServerImage), 5000);
  FRunner.WaitUntil(waits::ProcessesGone({kSyncServerImage}), 2000);
  FRunner.RunCmd(commands::TaskKill(kSyncServerImage), 3000);
  FRunner.WaitUntil(waits::ProcessesGone({kSyncServerImage}), 2000);
}

// The rule goes with the service, whatever the firewall option says.
void TSyncService::OpenPort() {
  FRunner.RunCmd(commands::DeleteFirewallRule(kSyncFirewallRule), 3000);
  FRunner.RunCmd(commands::AddFirewallRule(kSyncFirewallRule, kSyncPort, Program()), 5000);
}

void TSyncService::Stop(uint32_t stopped_ms) {
  FRunner.RunCmd(commands::NetStop(kSyncServiceName), 10000);
  FRunner.WaitUntil(waits::ServiceStopped(kSyncServiceName, kSyncServerImage), stopped_ms);
}

void TSyncService::Delete(uint32_t gone_ms) {
  FRunner.RunCmd(commands::ScDelete(kSyncServiceName), 10000);
  FRunner.WaitUntil(waits::ServiceGone(kSyncServiceName), gone_ms);
}

void TSyncService::Register(uint32_t registered_ms) { SelfRegister(true, registered_ms); }

void TSyncService::RegisterIfMissing() {
  if (!ProgramInstalled()) return;
  if (FPlatform.QueryServiceState(kSyncServiceName) != ServiceState::kNotInstalled) return;
  SelfRegister(false, 3000);
}

void TSyncService::SelfRegister(bool read_back, uint32_t registered_ms) {
  FRunner.RunExe(Program(), "/install", 10000);
  if (read_back) LogServiceRegistration(FPlatform, FLog, FInstallDir, kSyncServiceName);
  FRunner.WaitUntil(waits::ServiceRegistered(kSyncServiceName), registered_ms);
}

void TSyncService::Start(uint32_t ready_ms) {
  FRunner.RunCmd(commands::NetStart(kSyncServiceName), 10000);
  FRunner.WaitUntil(waits::SyncServiceReady(), ready_ms);
}

bool TSyncService::Runs() {
  return FRunner.ServiceReachesRunning(kSyncServiceName,
                                       "  ! UYARI: VelmorSync durumu doğrulanamadı");
}

}  // namespace velmor
