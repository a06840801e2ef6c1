// Sync service, desktop shortcuts and the uninstall entry: the last three
// steps of a new installation (the shortcut step also serves the full
// update). None of them raises a failure of its own: every problem becomes a
// log line and the run goes on.
#include <cstdint>
#include <exception>
#include <memory>
#include <string>

#include "engine/uComScope.h"
#include "engine/uCommands.h"
#include "engine/uProductNames.h"
#include "engine/uSetupEngine.h"
#include "engine/uStepPlan.h"

namespace velmor {

namespace {


// Everything before the last backslash ("C:" for "C:\x.exe"); empty when
// there is none.
std::string BeforeLastBackslash(const std::string& path) {
  size_t pos = path.rfind('\\');
  return pos == std::string::npos ? std::string() : path.substr(0, pos);
}

}  // namespace

// The sync service step: replaces the sync service by a freshly registered
// one, opens its port in the firewall and checks that it runs. The old service is stopped,
// killed and deleted even when the program is missing. After each command
// the step waits for what the command brings about, at most as long as it
// once paused there.
void TSetupEngine::StepSyncService() {
  Log("  Eski servis durduruluyor...");
  StopSyncService(2000);

  Log("  VelmorServer.exe zorla kapatılıyor...");
  FRunner.RunCmd(commands::TaskKill(kSyncServerImage), 5000);
  FRunner.WaitUntil(waits::ProcessesGone({kSyncServerImage}), 2000);
  FRunner.RunCmd(commands::TaskKill(kSyncServerImage), 3000);
  FRunner.WaitUntil(waits::ProcessesGone({kSyncServerImage}), 2000);

  DeleteSyncService(3000);
  if (!FPlatform.FileExists(SyncProgram())) {
    Log("  ! VelmorServer.exe bulunamadı - atlandı");
    return;
  }
  Log("  VelmorServer install...");
  RegisterSyncService(3000);
  Log("  net start VelmorService...");
  StartSyncService(3000);

  // The rule goes with the service, whatever the firewall option says.
  FRunner.RunCmd(commands::DeleteFirewallRule(kSyncFirewallRule), 3000);
  FRunner.RunCmd(commands::AddFirewallRule(kSyncFirewallRule, kSyncPort, SyncProgram()), 5000);

  // The query shows in the log; whether the service runs is the service
  // control manager's answer.
  FRunner.RunCmd(commands::ScQuery(kSyncServiceName), 5000);
  if (SyncServiceRuns()) Log("  OK - VelmorSync çalışıyor, Port 3001");
}

// The sync service's program in the installation.
std::string TSetupEngine::SyncProgram() const {
  return FInstallDir + "\\" + kSyncFolderName + "\\" + kSyncServerImage;
}

// Stops the sync service and waits, at most stopped_ms, until it has
// stopped and its program has ended: until then it holds its files open.
void TSetupEngine::StopSyncService(uint32_t stopped_ms) {
  FRunner.RunCmd(commands::NetStop(kSyncServiceName), 10000);
  FRunner.WaitUntil(waits::ServiceStopped(kSyncServiceName, kSyncServerImage), stopped_ms);
}

// Deletes the sync service's registration and waits, at most gone_ms, until
// it is gone: a service marked for deletion cannot be registered again.
void TSetupEngine::DeleteSyncService(uint32_t gone_ms) {
  FRunner.RunCmd(commands::ScDelete(kSyncServiceName), 10000);
  FRunner.WaitUntil(waits::ServiceGone(kSyncServiceName), gone_ms);
}

// The program registers its service itself; the registration is read back
// into the log.
void TSetupEngine::RegisterSyncService(uint32_t registered_ms) {
  FRunner.RunExe(SyncProgram(), "/install", 10000);
  CheckServiceRegistration(kSyncServiceName);
  FRunner.WaitUntil(waits::ServiceRegistered(kSyncServiceName), registered_ms);
}

// Starts the service and waits, at most ready_ms, until it takes
// connections on its port.
void TSetupEngine::StartSyncService(uint32_t ready_ms) {
  FRunner.RunCmd(commands::NetStart(kSyncServiceName), 10000);
  FRunner.WaitUntil(waits::SyncServiceReady(), ready_ms);
}

// A sync service that does not run is a warning: the application works
// without it.
bool TSetupEngine::SyncServiceRuns() {
  return FRunner.ServiceReachesRunning(kSyncServiceName,
                                       "  ! UYARI: VelmorSync durumu doğrulanamadı");
}

// Writes one shell link: the target, its folder as the working folder, the
// description and the target's first icon. Throws when the shell link object
// cannot be had; a failed save goes unnoticed.
void TSetupEngine::CreateShortcut(const std::string& target_path, const std::string& link_path,
                                  const std::string& description) {
  std::unique_ptr<ShellLink> link = FPlatform.CreateShellLink();
  link->SetPath(target_path);
  link->SetWorkingDirectory(BeforeLastBackslash(target_path));
  link->SetDescription(description);
  link->SetIconLocation(target_path, 0);
  link->Save(link_path);
}

// The shortcuts step: the desktop shortcuts of the application and the printer agent.
// COM is initialised on this thread for the step and released in any case.
void TSetupEngine::StepShortcuts() {
  const std::string desktop = GetDesktopPath();
  Log("  Desktop yolu: " + desktop);
  {
    ComScope com(FPlatform);
    for (const char* name : kShortcutPrograms) PlaceShortcut(name, desktop);
  }
  Log("  OK");
}

// One shortcut "<name>.lnk" on the desktop for InstallDir\<name>.exe, with
// <name> as its description; a missing program or a failure is logged.
void TSetupEngine::PlaceShortcut(const std::string& name, const std::string& desktop) {
  const std::string target = FInstallDir + "\\" + name + ".exe";
  if (!FPlatform.FileExists(target)) {
    Log("  ! " + name + ".exe bulunamadı: " + target);
    return;
  }
  try {
    CreateShortcut(target, desktop + "\\" + name + ".lnk", name);
    Log("  " + name + ".lnk OK");
  } catch (const std::exception& e) {
    Log("  ! " + name + ".lnk: " + e.what());
  }
}

// The uninstall entry step: the entry under which Windows lists the program among the
// installed programs, in the 32-bit view of HKEY_LOCAL_MACHINE.
void TSetupEngine::StepUninstallEntry() {
  const std::string uninstaller = UninstallerPath();
  if (FPlatform.FileExists(uninstaller)) {
    Log("  Uninstaller EXE OK: " + uninstaller);
  } else {
    Log("  ! Uninstaller EXE bulunamadı: " + uninstaller);
  }
  try {
    WriteUninstallKey(uninstaller);
  } catch (const std::exception& e) {
    Log(std::string("  ! Registry hatası: ") + e.what());
  }
  Log("  OK");
}

// Opens (or creates) the uninstall key and writes its values in their fixed
// order; the key is closed before "Registry OK" and on every way out.
void TSetupEngine::WriteUninstallKey(const std::string& uninstaller) {
  uint32_t error = 0;
  std::unique_ptr<RegistryKey> key = FPlatform.CreateLocalMachineKey32(kUninstallKey, &error);
  if (!key) {
    Log("  ! Registry anahtarı açılamadı");
    return;
  }
  const std::string app = FInstallDir + "\\" + kAppExeName;
  key->SetString("DisplayName", kProductName);
  key->SetString("DisplayVersion", FProductVersion);
  key->SetString("Publisher", kProductName);
  key->SetString("InstallLocation", FInstallDir);
  key->SetString("UninstallString", "\"" + uninstaller + "\"");
  key->SetString("QuietUninstallString", QuietUninstallCommand(uninstaller));
  key->SetDword("NoModify", 1);
  key->SetDword("NoRepair", 1);
  if (FPlatform.FileExists(app)) key->SetString("DisplayIcon", app + ",0");
  key.reset();
  Log("  Registry OK");
}

}  // namespace velmor
