// The installed version in the uninstall entry after an update. Fleet tools
// (Intune, Configuration Manager, winget) detect the installed version by
// the entry's DisplayVersion; an update that ended well writes its own
// version there, and the uninstaller's quiet command line when the
// installation has an uninstaller (an entry written by an earlier
// installer lacks it). An installation without an entry gets none: the
// entry is the new installation's to make.
#include "engine/product_names.h"
#include "engine/uSetupEngine.h"

namespace velmor {

// Runs after the update's last step; a registry problem is a warning only.
void TSetupEngine::RecordUpdatedVersion() {
  if (!FPlatform.LocalMachineKeyExists32(kUninstallKey)) return;
  Log(ModeRow(FMode).log_tag + std::string("Program Ekle/Kaldır sürümü: ") + FProductVersion);
  uint32_t error = 0;
  std::unique_ptr<RegistryKey> key = FPlatform.CreateLocalMachineKey32(kUninstallKey, &error);
  if (!key) {
    Log("  ! Registry anahtarı açılamadı");
    return;
  }
  try {
    key->SetString("DisplayVersion", FProductVersion);
    const std::string uninstaller = UninstallerPath();
    if (FPlatform.FileExists(uninstaller)) {
      key->SetString("QuietUninstallString", QuietUninstallCommand(uninstaller));
    }
    Log("  OK");
  } catch (const std::exception& e) {
    Log(std::string("  ! Registry hatası: ") + e.what());
  }
}

// The uninstaller in quotes with the switches of a run without questions.
std::string TSetupEngine::QuietUninstallCommand(const std::string& uninstaller) {
  return "\"" + uninstaller + "\" " + kQuietSwitches;
}

}  // namespace velmor
