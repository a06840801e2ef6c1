// The settings page: the list of fixed drives with their free space, the
// installation folder that follows the chosen drive, and the options adapted
// to the mode that the engine detects there.
#include <cstdint>
#include <cstdio>

#include "engine/install_folder.h"
#include "engine/product_names.h"
#include "wizard/uMain.h"

namespace velmor {

namespace {

constexpr char kWarnKeptData[] =
    "Önceki kurulumdan kalan veritabanı bulundu - yeni kurulum yapılacak, veritabanı korunacak.";

// "X:\VelmorPay  (N MB bos)" with the free space in whole mebibytes.
std::string DriveItemText(char letter, uint64_t free_bytes) {
  auto mb = static_cast<int32_t>(free_bytes / 1048576);
  char text[64];
  std::snprintf(text, sizeof text, "%c:\\VelmorPay  (%d MB bos)", letter, mb);
  return text;
}

}  // namespace

// Lists the fixed drives C to Z and selects the installation the uninstall
// entry names when there is one; else E, else D, else C when listed.
void TfrmSetup::FillDriveList() {
  cbDrive->Clear();
  int default_index = -1;
  for (char letter = 'C'; letter <= 'Z'; ++letter) {
    if (FPlatform.GetDriveType(letter) != DriveType::kFixed) continue;
    uint64_t free_bytes = FPlatform.GetDiskFreeBytes(letter).value_or(0);
    int index = cbDrive->AddItem(DriveItemText(letter, free_bytes), letter);
    if ((letter == 'C' && default_index < 0) || letter == 'D' || letter == 'E') {
      default_index = index;
    }
  }
  // The uninstall edition takes its folder from the entry itself
  // (PrepareUninstall), which reads and judges it once.
  std::optional<std::string> installed =
      IsUninstallExe() ? std::nullopt : InstalledFolder();
  if (installed && SelectFolder(*installed)) return;
  if (default_index < 0) return;
  cbDrive->SetItemIndex(default_index);
  cbDriveChange();
}

// The folder the uninstall entry names, when it is a folder the installer
// may use and holds the application (for the removal: whatever it holds,
// it is what the entry names); nothing otherwise. Written by an installer
// under HKEY_LOCAL_MACHINE, which only administrators can change.
std::optional<std::string> TfrmSetup::InstalledFolder() {
  std::optional<std::string> value =
      FPlatform.ReadLocalMachineString32(kUninstallKey, "InstallLocation");
  if (!value) return std::nullopt;
  std::optional<std::string> dir = NormalizeInstallFolder(*value);
  if (!dir) {
    WriteLogFile("  ! UYARI: Kayıttaki kurulum klasörü kullanılamaz: " + *value);
    return std::nullopt;
  }
  if (IsUninstallExe()) return dir;
  if (!HasInstallation(FPlatform, *dir)) return std::nullopt;
  return dir;
}

// Selects the folder's drive in the list and makes the folder the
// installation folder; false when its drive is not one of the fixed drives
// listed.
bool TfrmSetup::SelectFolder(const std::string& dir) {
  const auto& items = cbDrive->Items();
  for (size_t i = 0; i < items.size(); ++i) {
    if (items[i].letter != dir[0]) continue;
    cbDrive->SetItemIndex(static_cast<int>(i));
    FEngine->SetInstallDir(dir);
    lblDriveInfo->SetText(dir);
    UpdateModeOptions();
    UpdateButtons();
    return true;
  }
  return false;
}

// The installation folder follows the chosen drive; the mode and the page
// follow the folder.
void TfrmSetup::cbDriveChange() {
  int index = cbDrive->ItemIndex();
  if (index < 0) return;
  FEngine->SetInstallDir(std::string(1, cbDrive->Items()[index].letter) + ":\\" + kProductName);
  lblDriveInfo->SetText(FEngine->InstallDir());
  UpdateModeOptions();
  UpdateButtons();
}

// Detects the mode again and shows the note and the options that fit it.
void TfrmSetup::UpdateModeOptions() {
  FEngine->DetectExistingInstall();
  if (FEngine->FoundKeptData()) {
    // Demo products would go into the shop's real data.
    lblUpdateWarn->SetText(kWarnKeptData);
    lblUpdateWarn->SetVisible(true);
    OfferFreshInstallOptions(false);
    return;
  }
  if (!UpdatesInstallation()) {
    lblUpdateWarn->SetVisible(false);
    OfferFreshInstallOptions(true);
    return;
  }
  lblUpdateWarn->SetText(EditionTexts().settings_note);
  lblUpdateWarn->SetVisible(true);
  OfferFreshInstallOptions(false);
  if (!FEngine->Edition().needs_installation) return;
  ShowOptionsOfPlan();
  lblOptionsCaption->SetText("Güncelleme Seçenekleri");
  lblSettingsTitle->SetText("Güncelleme Ayarları");
}

// The boxes of the options only a fresh new installation offers: at their
// default and enabled there; cleared and disabled over an earlier
// installation's data.
void TfrmSetup::OfferFreshInstallOptions(bool fresh) {
  for (const TOptionRow& row : OptionTable()) {
    if (!row.fresh_install_only) continue;
    OptionBox(row.id)->SetChecked(fresh && row.on_by_default);
    OptionBox(row.id)->SetEnabled(fresh);
  }
}

// An update edition shows the boxes of the options whose steps its run's
// plan has, checked, and hides the others.
void TfrmSetup::ShowOptionsOfPlan() {
  const TModePlan& plan = PlanOf(FEngine->Mode(), false);
  for (const TOptionRow& row : OptionTable()) {
    bool in_plan = PlanHasGate(plan, row.gate);
    OptionBox(row.id)->SetVisible(in_plan);
    if (in_plan) OptionBox(row.id)->SetChecked(true);
  }
}

}  // namespace velmor
