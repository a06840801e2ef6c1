#include "engine/uninstall_entry.h"

#include <cstdint>
#include <exception>
#include <memory>

#include "engine/product_names.h"

namespace velmor {

std::string TUninstallEntry::UninstallerPath() const {
  return FInstallDir + "\\" + kUninstallerName;
}

// A registry failure is logged and the step still ends with "  OK".
void TUninstallEntry::Write() {
  const std::string uninstaller = UninstallerPath();
  if (FPlatform.FileExists(uninstaller)) {
    Log("  Uninstaller EXE OK: " + uninstaller);
  } else {
    Log("  ! Uninstaller EXE bulunamadı: " + uninstaller);
  }
  try {
    WriteKey(uninstaller);
  } catch (const std::exception& e) {
    Log(std::string("  ! Registry hatası: ") + e.what());
  }
  Log("  OK");
}

std::unique_ptr<RegistryKey> TUninstallEntry::OpenKey() {
  uint32_t error = 0;
  std::unique_ptr<RegistryKey> key = FPlatform.CreateLocalMachineKey32(kUninstallKey, &error);
  if (!key) Log("  ! Registry anahtarı açılamadı");
  return key;
}

// The key is closed before "Registry OK" and on every way out.
void TUninstallEntry::WriteKey(const std::string& uninstaller) {
  std::unique_ptr<RegistryKey> key = OpenKey();
  if (!key) return;
  const std::string app = FInstallDir + "\\" + kAppExeName;
  key->SetString("DisplayName", kProductName);
  key->SetString("DisplayVersion", FVersion);
  key->SetString("Publisher", kProductName);
  key->SetString("InstallLocation", FInstallDir);
  key->SetString("UninstallString", "\"" + uninstaller + "\"");
  key->SetString("QuietUninstallString", QuietCommand(uninstaller));
  key->SetDword("NoModify", 1);
  key->SetDword("NoRepair", 1);
  if (FPlatform.FileExists(app)) key->SetString("DisplayIcon", app + ",0");
  key.reset();
  Log("  Registry OK");
}

// Says nothing when there is no entry.
void TUninstallEntry::RecordUpdatedVersion(const std::string& log_tag) {
  if (!FPlatform.LocalMachineKeyExists32(kUninstallKey)) return;
  Log(log_tag + "Program Ekle/Kaldır sürümü: " + FVersion);
  std::unique_ptr<RegistryKey> key = OpenKey();
  if (!key) return;
  try {
    key->SetString("DisplayVersion", FVersion);
    const std::string uninstaller = UninstallerPath();
    if (FPlatform.FileExists(uninstaller)) {
      key->SetString("QuietUninstallString", QuietCommand(uninstaller));
    }
    Log("  OK");
  } catch (const std::exception& e) {
    Log(std::string("  ! Registry hatası: ") + e.what());
  }
}

std::string TUninstallEntry::QuietCommand(const std::string& uninstaller) {
  return "\"" + uninstaller + "\" " + kQuietSwitches;
}

}  // namespace velmor
