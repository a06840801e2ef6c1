// The uninstall edition ("Uninstall VelmorPay.exe", or any edition with
// /UNINSTALL): the welcome page asks whether to remove VelmorPay from the
// folder the uninstall entry (or /DIR=) names, with a box, unchecked, to
// delete the data too; the install page then shows the removal's log and
// progress, and the finish page its outcome. Afterwards the uninstaller's
// own file goes (self_removal).
#include "engine/installer_name.h"
#include "engine/product_names.h"
#include "platform/winpath.h"
#include "wizard/colors.h"
#include "wizard/self_removal.h"
#include "wizard/uMain.h"

namespace velmor {

using namespace ui;

namespace {

constexpr char kNothingToRemove[] =
    "Kaldırılacak VelmorPay kurulumu bulunamadı.\r\n\r\n"
    "Program Ekle/Kaldır kaydı yok; VelmorPay daha önce kaldırılmış olabilir.";
constexpr char kRemoveDataCaption[] = "Veritabanını ve tüm satış verilerini de sil";
constexpr char kRemoveDataWarning[] =
    "DİKKAT: Bu kutu işaretlenirse veritabanı, tüm satışlar, ürünler ve ayarlar kalıcı olarak "
    "silinir. Geri alınamaz!";

}  // namespace

// The folder to remove: /DIR=, else the one the uninstall entry names. With
// neither there is nothing to remove: the program ends with 1605. An entry
// whose folder cannot be used is a failure (1603), not "nothing there".
bool TfrmSetup::PrepareUninstall() {
  std::string dir = FSwitches.dir;
  if (dir.empty()) dir = InstalledFolder().value_or("");
  if (dir.empty() && FPlatform.LocalMachineKeyExists32(kUninstallKey)) {
    MessageBox(TMsgKind::kError,
               "Program Ekle/Kaldır kaydındaki kurulum klasörü kullanılamıyor: " +
                   FPlatform.ReadLocalMachineString32(kUninstallKey, "InstallLocation")
                       .value_or("(yok)") +
                   "\r\n\r\nKlasörü /DIR= ile verin.");
    return EndAtStart(kExitFailed);
  }
  if (dir.empty()) {
    MessageBox(TMsgKind::kError, kNothingToRemove);
    return EndAtStart(kExitNotInstalled);
  }
  FEngine->SetInstallDir(dir);
  FEngine->SetRemoveData(FSwitches.remove_data);
  ApplyUninstallEditionTexts();
  return true;
}

// The captions of the uninstall edition and the question on the welcome
// page.
void TfrmSetup::ApplyUninstallEditionTexts() {
  const std::string& dir = FEngine->InstallDir();
  ApplyEditionTexts();
  lblWelcomeDesc->SetText(
      "VelmorPay şu klasörden kaldırılacaktır:\r\n\r\n   " + dir +
      "\r\n\r\nKaldırılacaklar:\r\n\r\n"
      "   •  Uygulama dosyaları ve masaüstü kısayolları\r\n"
      "   •  VelmorSync ve ZuvevuVI servisleri\r\n"
      "   •  Güvenlik duvarı kuralları ve Program Ekle/Kaldır kaydı");
  // The description's nine lines need more height than the welcome text's;
  // the box and the warning move down into the free space below.
  lblWelcomeDesc->SetBounds(15, 119, 442, 196);
  chkRemoveData->SetBounds(15, 318, 480, 28);
  chkRemoveData->SetText(kRemoveDataCaption);
  chkRemoveData->SetChecked(FSwitches.remove_data);
  chkRemoveData->SetVisible(true);
  lblWelcomeWarn->SetBounds(15, 350, 480, 60);
  // The sidebar names the version installed, as the entry records it.
  std::optional<std::string> installed =
      FPlatform.ReadLocalMachineString32(kUninstallKey, "DisplayVersion");
  if (installed && IsVersionNumber(*installed)) lblVersion->SetText("v" + *installed);
  lblWelcomeWarn->SetText(kRemoveDataWarning);
  lblInstallTitle->SetText("Kaldırılıyor...");
}

// "Kaldır": the question (Yes in a run without questions), then the run on
// the install page. There is nothing to extract.
void TfrmSetup::StartUninstall() {
  const std::string& dir = FEngine->InstallDir();
  bool remove_data = chkRemoveData->Checked();
  std::string question = "VelmorPay " + dir + " klasöründen kaldırılsın mı?";
  question += remove_data ? "\r\n\r\nVeritabanı ve tüm satış verileri de SİLİNECEK!"
                          : "\r\n\r\nVeritabanı korunacak: " + dir + "\\Data";
  if (MessageBox(TMsgKind::kConfirmation, question) != TMsgResult::kYes) return;
  FEngine->SetRemoveData(remove_data);
  EnterState(TWizardStep::kRunning);
  FEngine->Execute();
}

void TfrmSetup::ShowUninstallSuccessTexts() {
  const std::string& dir = FEngine->InstallDir();
  lblInstallTitle->SetText(EditionTexts().done_title);
  lblInstallTitle->SetFontColor(kGreen);
  lblFinishTitle->SetText(EditionTexts().finish_title);
  std::string text = "VelmorPay bilgisayarınızdan kaldırıldı.\r\n\r\nKlasör: " + dir;
  text += FEngine->RemoveData()
              ? "\r\n\r\nVeritabanı ve tüm veriler silindi."
              : "\r\n\r\nVeritabanı korundu: " + dir +
                    "\\Data\r\nVelmorPay yeniden kurulursa bu veriler kullanılır.";
  lblFinishDesc->SetText(text);
  chkRunApp->SetChecked(false);
  chkRunApp->SetVisible(false);
}

// After a removal that ended well, the uninstaller's own file goes when it
// lies in the removed folder.
void TfrmSetup::RemoveOwnFileAfterRun() {
  if (!FEngine || !IsUninstallExe() || FState.exit_code != kExitSuccess) return;
  const std::string own = FPlatform.ExePath();
  if (IsPathBelow(own, FEngine->InstallDir())) ScheduleRemovalOf(FPlatform, own);
}

}  // namespace velmor
