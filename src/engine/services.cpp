// Sync service, desktop shortcuts and the uninstall entry: the last three
// steps of a new installation (the shortcut step also serves the full
// update). None of them raises a failure of its own: every problem becomes a
// log line and the run goes on.
#include <cstdint>
#include <exception>
#include <memory>
#include <string>

#include "engine/com_scope.h"
#include "engine/product_names.h"
#include "engine/step_plan.h"
#include "engine/uSetupEngine.h"

namespace velmor {

namespace {


// Everything before the last backslash ("C:" for "C:\x.exe"); empty when
// there is none.
std::string BeforeLastBackslash(const std::string& path) {
  size_t pos = path.rfind('\\');
  return pos == std::string::npos ? std::string() : path.substr(0, pos);
}

}  // namespace

// The sync service step: replaces the sync service by a freshly registered one, opens its
// port in the firewall and checks that it runs (sync_service).
void TSetupEngine::StepSyncService() {
  FSyncService.Replace();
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
