// The wizard window's life: creation with the administrator check and the
// update edition, page switching with the step indicator and the button bar,
// the Back and Cancel buttons, the close request and the clean-up.
#include "wizard/uMain.h"

#include "engine/installer_name.h"
#include "platform/winpath.h"
#include "wizard/self_removal.h"

namespace velmor {

using namespace ui;

namespace {

constexpr char kNotAdminText[] =
    "BU PROGRAM YONETICI OLARAK CALISTIRILMALI!\r\n\r\n"
    "EXE'ye Sağ tıklayın > Yönetici olarak çalıştır seçin.\r\n\r\n"
    "Admin hakları olmadan servisler kurulamaz.";
constexpr char kCloseQuestion[] = "Kurulum devam ediyor! İptal edilsin mi?";
constexpr char kCancelling[] = "İptal ediliyor, lütfen bekleyin...";

// Fill of a step mark, colour and weight of its label.
struct StepLook {
  TColor fill, font;
  bool bold;
};
constexpr StepLook kStepDone = {14745568, 15269864, false};     // #E0FFE0, #E8FFE8
constexpr StepLook kStepCurrent = {16777215, 16777215, true};   // white
constexpr StepLook kStepToCome = {12303291, 13684944, false};   // #BBBBBB, #D0D0D0

}  // namespace

TfrmSetup::TfrmSetup(Platform& platform, UiBackend& backend, TPayloadFactory make_payload,
                     TSetupSwitches switches)
    : TForm(backend, "frmSetup"),
      FPlatform(platform),
      FMakePayload(std::move(make_payload)),
      FExeName(FileNamePart(platform.ExePath())),
      FInstallerName(ReadInstallerName(FExeName)),
      FSwitches(std::move(switches)) {
  // Fleet tools start installers as LocalSystem in a session nobody sees:
  // a window or a box there would wait for ever while holding the
  // installer lock.
  if (FPlatform.IsLocalSystem() && (!FSwitches.very_silent || !FSwitches.suppress_boxes)) {
    FSwitches.very_silent = FSwitches.suppress_boxes = true;
    FForcedSilent = true;
  }
  SetAppTitle(kAppTitle);
  CreateControls();
  FormCreate();
}

TfrmSetup::~TfrmSetup() { FormDestroy(); }

// The window starts on the welcome page with no run under way (FState's
// defaults); the start checks may end the program before any page is used.
void TfrmSetup::FormCreate() {
  if (!FSwitches.remove_after.empty()) {
    RemoveFinishedUninstaller(FPlatform, FSwitches.remove_after);
    EndAtStart(kExitSuccess);
    return;
  }
  if (!PassStartChecks()) return;
  if (!IsRunningAsAdmin()) {
    MessageBox(TMsgKind::kError, kNotAdminText);
    EndAtStart(kExitFailed);
    return;
  }
  FEngine = std::make_unique<TSetupEngine>(FPlatform);
  FEngine->SetOnLog([this](const std::string& m) { OnEngineLog(m); });
  FEngine->SetOnProgress([this](int p, const std::string& s) { OnEngineProgress(p, s); });
  FEngine->SetOnFinished([this](bool ok, const std::string& e) { OnEngineFinished(ok, e); });
  FPayload = FMakePayload();
  ReadEdition();
  if (!IsUninstallExe()) ApplyEditionTexts();
  if (!FVersionStr.empty()) lblVersion->SetText("v" + FVersionStr);
  // The page area has no tabs: its pages are switched by EnterState only.
  FillDriveList();
  if (IsUninstallExe() && !PrepareUninstall()) return;
  EnterState(TWizardStep::kWelcome);
  ApplySwitches();
}

// The edition from the file name (or /UNINSTALL), the mode the engine
// detects from it, and the version to record.
void TfrmSetup::ReadEdition() {
  if (FSwitches.uninstall) FEngine->AskUninstall();
  FEngine->SetAllowDowngrade(FSwitches.allow_downgrade);
  FEngine->SetDbPasswordFile(FSwitches.db_password_file);
  FEngine->DetectExistingInstall();
  ChooseVersion(FInstallerName.version);
}

// The payload's version, else the file name's when it is a version number;
// the sidebar and the finish texts show it, the uninstall entry records it
// (the default when there is none), and the log file says when the file
// name's was left out or differs.
void TfrmSetup::ChooseVersion(const std::string& name_version) {
  std::string payload_version =
      IsUninstallExe() || !FPayload ? std::string() : FPayload->PayloadVersion();
  TVersionChoice choice = ChooseProductVersion(payload_version, name_version);
  FEngine->SetProductVersion(choice.version);
  FVersionStr = payload_version.empty() && !IsVersionNumber(name_version) ? "" : choice.version;
  for (const std::string& note : choice.notes) WriteLogFile(note);
}

// The edition's captions and welcome texts, where it has its own.
void TfrmSetup::ApplyEditionTexts() {
  const TEditionTexts& texts = EditionTexts();
  if (texts.caption) SetText(texts.caption);
  if (texts.app_name) lblAppName->SetText(texts.app_name);
  if (texts.app_desc) lblAppDesc->SetText(texts.app_desc);
  if (texts.welcome_title) lblWelcomeTitle->SetText(texts.welcome_title);
  if (texts.welcome_desc) lblWelcomeDesc->SetText(texts.welcome_desc);
}

// The removal has pages of its own (uninstall_page).
bool TfrmSetup::IsUninstallExe() const {
  if (!FEngine) return false;
  switch (FEngine->Mode()) {
    case TRunMode::kUninstall: return true;
    case TRunMode::kNewInstall:
    case TRunMode::kFullUpdate:
    case TRunMode::kFileUpdate: return false;
  }
  return false;
}

// The run updates the installation in the folder: asked for first, with
// the update's note on the settings page.
bool TfrmSetup::UpdatesInstallation() const {
  switch (FEngine->Mode()) {
    case TRunMode::kFullUpdate:
    case TRunMode::kFileUpdate: return true;
    case TRunMode::kNewInstall:
    case TRunMode::kUninstall: return false;
  }
  return false;
}

// Waits for the extraction thread, destroys the engine (which waits for its
// worker, and with it any roll-back that still reads the extracted tree),
// removes the extracted folder, and destroys the extractor. The folder is
// the recorded one, or the one the extraction made when its queued result
// never ran.
void TfrmSetup::FormDestroy() {
  WriteLogFile("Çıkış kodu: " + std::to_string(FState.exit_code));
  if (FExtractThread.joinable()) FExtractThread.join();
  RemoveOwnFileAfterRun();
  FEngine.reset();
  std::string dir = FExtractedDir.empty() ? FThreadExtractedDir : FExtractedDir;
  if (!dir.empty() && FPlatform.DirExists(dir)) {
    try {
      TSetupEngine::DeleteDirRecursive(FPlatform, dir);
    } catch (...) {
      // What could not be deleted stays in the temporary folder.
    }
  }
  FPayload.reset();
  FLock.reset();
}

// Closing is free unless a run is under way; then the user is asked, and a
// Yes cancels the run and lets the window close when the run has ended.
bool TfrmSetup::FormCloseQuery() {
  if (!FState.IsInstalling()) return true;
  if (MessageBox(TMsgKind::kConfirmation, kCloseQuestion) != TMsgResult::kYes) return false;
  EnterState(TWizardStep::kCloseAsked);
  FEngine->Cancel();
  // Queued work runs while the question is open: the run may have ended
  // meanwhile, and then nothing is left that would close the window later.
  if (!FState.IsInstalling()) return true;
  lblCurrentStep->SetText(kCancelling);
  btnCancel->SetEnabled(false);
  return false;
}

bool TfrmSetup::IsRunningAsAdmin() { return FPlatform.IsUserAdmin(); }

// The one place the wizard's state changes: the step's values (EnterStep)
// and, with them, what the window shows for it, so that page, buttons and
// exit code never disagree. Ending and the close request show nothing new:
// the caller closes or ends the program.
void TfrmSetup::EnterState(TWizardStep step, int exit_code) {
  FState = EnterStep(FState, step, exit_code);
  switch (step) {
    case TWizardStep::kWelcome:
    case TWizardStep::kSettings:
    case TWizardStep::kFinished:
      ShowPage();
      break;
    case TWizardStep::kRunning:
      // The log starts empty; Next and Cancel wait for the run's outcome.
      ShowPage();
      memoLog->ClearLines();
      btnNext->SetEnabled(false);
      btnCancel->SetEnabled(false);
      break;
    case TWizardStep::kFailed:
      ShowFailureButtons();
      UpdateStepIndicator();
      break;
    case TWizardStep::kEnded:
    case TWizardStep::kCloseAsked:
      break;
  }
}

// The state's page in the page area, the step indicator and the button bar.
void TfrmSetup::ShowPage() {
  pcPages->SetActivePageIndex(FState.page);
  UpdateStepIndicator();
  UpdateButtons();
}

// The failure screen keeps the install page in view (its texts say what
// failed) and offers only "Kapat", which takes the finish page's action.
void TfrmSetup::ShowFailureButtons() {
  pbProgress->SetVisible(false);
  btnNext->SetVisible(true);
  btnNext->SetText("Kapat");
  btnNext->SetEnabled(true);
  btnCancel->SetVisible(false);
}

// Done steps pale, the current one white and bold, the rest grey.
void TfrmSetup::UpdateStepIndicator() {
  for (int i = 0; i < 4; ++i) {
    const StepLook& look =
        i < FState.page ? kStepDone : (i == FState.page ? kStepCurrent : kStepToCome);
    shpStep[i]->SetFill(look.fill);
    TFont font = lblStep[i]->Font();
    font.color = look.font;
    font.bold = look.bold;
    lblStep[i]->SetFont(font);
  }
}

// The button bar for the current page. The enabled state of Cancel, the
// captions of Back and Cancel and the progress bar's style stay as they are.
void TfrmSetup::UpdateButtons() {
  btnBack->SetVisible(FState.page == 1);
  btnNext->SetVisible(FState.page != 2);
  btnCancel->SetVisible(FState.page != 3);
  pbProgress->SetVisible(FState.page == 2);
  switch (FState.page) {
    case 0:
      btnNext->SetEnabled(true);
      btnNext->SetText(IsUninstallExe() ? "Kaldır" : "İleri >");
      break;
    case 1:
      btnNext->SetText(EditionTexts().run_button);
      btnNext->SetEnabled(cbDrive->ItemIndex() >= 0);
      break;
    case 2:
      pbProgress->SetPosition(0);
      break;
    case 3:
      btnNext->SetEnabled(true);
      btnNext->SetText("Bitir");
      break;
  }
}

void TfrmSetup::btnNextClick() {
  if (FState.page == 0 && IsUninstallExe()) StartUninstall();
  else if (FState.page == 0) EnterState(TWizardStep::kSettings);
  else if (FState.page == 1) StartRun();
  else if (FState.page == 3) FinishAction();
}

void TfrmSetup::btnBackClick() {
  if (!FState.IsInstalling() && FState.page == 1) EnterState(TWizardStep::kWelcome);
}

void TfrmSetup::btnCancelClick() {
  if (!FState.IsInstalling()) Close();
}

}  // namespace velmor
