#include "engine/step_plan.h"

namespace velmor {

namespace {

using G = TStepGate;
using S = TStepId;

// The header a step opens with. A numbered header gets its number from the
// step's place in the new installation's plan.
struct THeader {
  TStepId id;
  bool numbered;
  const char* text;
};

const THeader kHeaders[] = {
    {S::kStopProcesses, true, "İşlemler durduruluyor..."},
    {S::kCopyFiles, true, "Dosyalar kopyalanıyor..."},
    {S::kCreateFolders, true, "Klasörler..."},
    {S::kWriteMyIni, true, "my.ini..."},
    {S::kWriteDbConfig, true, "db-config.json..."},
    {S::kInitDatabase, true, "MariaDB init..."},
    {S::kInstallDbService, true, "ZuvevuVI servisi..."},
    {S::kFirewall, true, "Firewall..."},
    {S::kCreateDatabase, true, "Veritabanı..."},
    {S::kDemoData, true, "Demo urunler..."},
    {S::kRemoteAccess, true, "Uzak erişim..."},
    {S::kSyncService, true, "VelmorSync..."},
    {S::kShortcuts, true, "Kısayollar..."},
    {S::kUninstallEntry, true, "Program Ekle/Kaldır kaydı..."},
    {S::kStopForFullUpdate, false, "[TAM GÜNCELLEME] Tüm işlemler durduruluyor..."},
    {S::kMoveDbServiceAccount, false,
     "[TAM GÜNCELLEME] ZuvevuVI servisi kendi hesabına (NT SERVICE\\ZuvevuVI) alınıyor..."},
    {S::kRestartSyncService, false, "[TAM GÜNCELLEME] VelmorSync yeniden başlatılıyor..."},
    {S::kStopApplication, false,
     "[DOSYA GÜNCELLEME] Sadece VelmorPay kapatılıyor (servisler dokunulmuyor)..."},
    {S::kStopForRemoval, false, "[KALDIRMA] Uygulama ve servisler durduruluyor..."},
    {S::kRemoveServices, false, "[KALDIRMA] Servisler kaldırılıyor..."},
    {S::kRemoveFirewallRules, false, "[KALDIRMA] Güvenlik duvarı kuralları siliniyor..."},
    {S::kRemoveShortcuts, false, "[KALDIRMA] Kısayollar siliniyor..."},
    {S::kRemoveFiles, false, "[KALDIRMA] Dosyalar siliniyor..."},
    {S::kRemoveUninstallEntry, false, "[KALDIRMA] Program Ekle/Kaldır kaydı siliniyor..."},
};

// An unset option skips its progress report and its step.
const TStepEntry kNewInstallSteps[] = {
    {S::kStopProcesses, 2, "İşlemler durduruluyor...", G::kAlways, true},
    // The folder is made, secured and marked as an unfinished new
    // installation before anything is copied into it.
    {S::kSecureFolder, 5, "Dosyalar kopyalanıyor..."},
    {S::kCopyFiles, -1, "", G::kAlways, true},
    {S::kCreateFolders, 30, "Klasörler oluşturuluyor..."},
    {S::kWriteMyIni, 34, "MariaDB yapılandırılıyor..."},
    {S::kWriteDbConfig},
    {S::kInitDatabase, 40, "MariaDB başlatılıyor...", G::kAlways, true},
    {S::kInstallDbService, 50, "ZuvevuVI servisi kuruluyor...", G::kAlways, true},
    {S::kFirewall, 60, "Güvenlik duvarı ayarlanıyor...", G::kFirewall},
    {S::kCreateDatabase, 66, "Veritabanı oluşturuluyor...", G::kAlways, true},
    {S::kDemoData, 74, "Demo ürünler yükleniyor...", G::kDemoData},
    {S::kRemoteAccess, 80, "Uzak erişim ayarlanıyor...", G::kRemoteAccess},
    {S::kSyncService, 86, "VelmorSync kuruluyor...", G::kVelmorSync},
    {S::kShortcuts, 92, "Kısayollar oluşturuluyor...", G::kDesktopShortcut},
    {S::kUninstallEntry, 96, "Kayıt defteri..."},
};

// Stops everything, replaces all but the protected files, restarts the sync
// service when its program is installed, and refreshes the shortcuts.
const TStepEntry kFullUpdateSteps[] = {
    {S::kStopForFullUpdate, 2, "İşlemler durduruluyor...", G::kAlways, true},
    {S::kMoveArchiveAside, 10, "Dosyalar kopyalanıyor..."},
    {S::kCopyFiles, -1, "", G::kAlways, true},
    // An earlier installation's database server leaves LocalSystem.
    {S::kMoveDbServiceAccount, -1, "", G::kDbServiceOnOtherAccount},
    {S::kRestartSyncService, 70, "VelmorSync yeniden başlatılıyor...", G::kSyncProgramInstalled},
    {S::kShortcuts, 85, "Kısayollar güncelleniyor...", G::kDesktopShortcut},
};

// Stops the application only and replaces its archive; services stay.
const TStepEntry kFileUpdateSteps[] = {
    {S::kStopApplication, 5, "VelmorPay kapatılıyor...", G::kAlways, true},
    {S::kMoveArchiveAside, 30, "app.asar güncelleniyor..."},
    {S::kCopyFiles, -1, "", G::kAlways, true},
};

// Services before their programs' files, the entry last: a removal cut
// short keeps its entry, and the next run finishes it.
const TStepEntry kUninstallSteps[] = {
    {S::kStopForRemoval, 5, "İşlemler durduruluyor..."},
    {S::kRemoveServices, 20, "Servisler kaldırılıyor..."},
    {S::kRemoveFirewallRules, 40, "Güvenlik duvarı kuralları siliniyor..."},
    {S::kRemoveShortcuts, 50, "Kısayollar siliniyor..."},
    {S::kRemoveFiles, 60, "Dosyalar siliniyor..."},
    {S::kFailOnRemovalProblems},
    {S::kRemoveUninstallEntry, 95, "Kayıt defteri..."},
};

const TModePlan kNewInstall = {"Mod: YENİ KURULUM", kNewInstallSteps, "Tamamlandı!",
                               "KURULUM BAŞARIYLA TAMAMLANDI"};
const TModePlan kFullUpdate = {"Mod: TAM GÜNCELLEME", kFullUpdateSteps, "Güncelleme tamamlandı!",
                               "TAM GÜNCELLEME BAŞARIYLA TAMAMLANDI"};
const TModePlan kFileUpdate = {"Mod: DOSYA GÜNCELLEME (sadece app.asar)", kFileUpdateSteps,
                               "Güncelleme tamamlandı!", "DOSYA GÜNCELLEME BAŞARIYLA TAMAMLANDI"};
const TModePlan kUninstall = {"Mod: KALDIRMA", kUninstallSteps, "Kaldırma tamamlandı!",
                              "KALDIRMA BAŞARIYLA TAMAMLANDI"};
const TModePlan kUninstallWithData = {"Mod: KALDIRMA (veriler de silinecek)", kUninstallSteps,
                                      "Kaldırma tamamlandı!", "KALDIRMA BAŞARIYLA TAMAMLANDI"};

}  // namespace

const TModePlan& NewInstallPlan() { return kNewInstall; }
const TModePlan& FullUpdatePlan() { return kFullUpdate; }
const TModePlan& FileUpdatePlan() { return kFileUpdate; }
const TModePlan& UninstallPlan(bool with_data) {
  return with_data ? kUninstallWithData : kUninstall;
}

const TModePlan& PlanOf(TRunMode mode, bool remove_data) {
  switch (mode) {
    case TRunMode::kNewInstall: return kNewInstall;
    case TRunMode::kFullUpdate: return kFullUpdate;
    case TRunMode::kFileUpdate: return kFileUpdate;
    case TRunMode::kUninstall: return UninstallPlan(remove_data);
  }
  return kNewInstall;
}

bool PlanHasGate(const TModePlan& plan, TStepGate gate) {
  for (const TStepEntry& step : plan.steps) {
    if (step.gate == gate) return true;
  }
  return false;
}

namespace {

// The header row of a step; null for an action without a header.
const THeader* HeaderOf(TStepId id) {
  for (const THeader& header : kHeaders) {
    if (header.id == id) return &header;
  }
  return nullptr;
}

bool IsNumbered(TStepId id) {
  const THeader* header = HeaderOf(id);
  return header && header->numbered;
}

}  // namespace

std::string StepHeaderLine(TStepId id) {
  const THeader* header = HeaderOf(id);
  if (!header) return std::string();
  if (!header->numbered) return header->text;
  int total = 0, number = 0;
  for (const TStepEntry& step : kNewInstallSteps) {
    if (!IsNumbered(step.id)) continue;
    ++total;
    if (step.id == id) number = total;
  }
  return "[" + std::to_string(number) + "/" + std::to_string(total) + "] " + header->text;
}

}  // namespace velmor
