// The run as the window sees it: the question before an update, the options,
// the extraction thread (which first lets the engine finish an update that
// was cut short), the checks of the extracted tree, the engine's run with its
// queued log, progress and outcome, the failure screen and the finish action.
// The update edition's archive is moved aside by the engine's update itself,
// right before its copy, so that nothing before the run touches the
// installation and the run's roll-back covers the move.
//
// The extraction thread and the engine's worker thread never touch a control
// or a field: they queue records (lambdas owning copies of their values) that
// run on the UI thread in the order queued.
#include "engine/product_names.h"
#include "wizard/colors.h"
#include "wizard/uMain.h"

namespace velmor {

using namespace ui;

namespace {

constexpr char kMissingUpdateFiles[] = "HATA: Güncelleme dosyaları eksik";
constexpr char kUpdateFailed[] = "Güncelleme Başarısız!";

}  // namespace

// A. The settings page's Next button: confirm, hand over the options, switch
// to the install page and start the extraction.
void TfrmSetup::StartRun() {
  if (cbDrive->ItemIndex() < 0) {
    MessageBox(TMsgKind::kWarning, "Lütfen bir kurulum diski seçin!");
    return;
  }
  if (FEngine->Edition().needs_installation && !FEngine->HasInstallation()) {
    MessageBox(TMsgKind::kError, TSetupEngine::NoInstallationMessage(FEngine->InstallDir()) +
                                     "\r\n\r\nGüncelleme kurulu bir VelmorPay gerektirir; önce "
                                     "VelmorPaySetup.exe ile kurun.");
    return;
  }
  if (UpdatesInstallation() && !ConfirmUpdate()) return;
  CopyOptionsToEngine();
  EnterState(TWizardStep::kRunning);
  StartExtractionThread();
}

// The question before an update; true only for Yes.
bool TfrmSetup::ConfirmUpdate() {
  return MessageBox(TMsgKind::kConfirmation, EditionTexts().question) == TMsgResult::kYes;
}

// Hidden or disabled boxes pass their checked state all the same.
void TfrmSetup::CopyOptionsToEngine() {
  for (const TOptionRow& row : OptionTable()) {
    FEngine->SetOption(row.id, OptionBox(row.id)->Checked());
  }
}

// Adds a line at the end of the log and scrolls it into view.
void TfrmSetup::AddLog(const std::string& line) {
  WriteLogFile(line);
  memoLog->AddLine(line);
  memoLog->ScrollToEnd();
}

// B. The extraction thread: lets the engine finish an update that was cut
// short (its lines come through the engine's queued log), removes what
// killed installers left in the temporary folder (this one holds the
// installer lock), queues the notice, extracts, and queues the result. The folder is also kept in
// FThreadExtractedDir, read only after the thread has been joined, so that
// the window removes it even when the queued result never runs.
void TfrmSetup::StartExtractionThread() {
  IPayloadSource* payload = FPayload.get();
  TSetupEngine* engine = FEngine.get();
  FExtractThread = std::thread([this, payload, engine] {
    engine->FinishInterruptedUpdate();
    payload->RemoveLeftoverFolders();
    Post([this] { ExtractionNotice(); });
    std::string dir, error;
    try {
      dir = payload->ExtractToTemp();
    } catch (const std::exception& e) {
      error = e.what();
      dir.clear();
    }
    FThreadExtractedDir = dir;
    // A payload without an uninstaller gets this program as its own.
    std::string uninstaller = dir.empty() ? "" : dir + "\\" + kUninstallerName;
    std::string note = payload->SignatureNote();
    std::string warning;
    if (!uninstaller.empty() && !FPlatform.FileExists(uninstaller) &&
        !payload->WriteUninstaller(uninstaller)) {
      warning = "! Kaldırma programı yazılamadı: " + uninstaller;
    }
    Post([this, dir, error, note, warning] {
      if (!note.empty()) AddLog(note);
      if (!warning.empty()) AddLog(warning);
      ExtractionResult(dir, error);
    });
  });
}

// C1.
void TfrmSetup::ExtractionNotice() {
  lblCurrentStep->SetText("Dosyalar çıkartılıyor (bu 1-2 dk surebilir)...");
  AddLog("Payload çıkartılıyor...");
  pbProgress->SetStyle(TProgressStyle::kMarquee);
}

// C2. Closes when the user asked to, else reports a failure, or checks the
// extracted tree (update edition) and starts the engine.
void TfrmSetup::ExtractionResult(const std::string& dir, const std::string& error) {
  pbProgress->SetStyle(TProgressStyle::kNormal);
  pbProgress->SetPosition(0);
  if (FState.closing) {
    // The engine does not start; the folder is recorded so that the window
    // removes it as it closes.
    FExtractedDir = dir;
    EnterState(TWizardStep::kEnded, kExitCancelled);
    Close();
    return;
  }
  if (!error.empty()) {
    AddLog("!!! PAYLOAD HATASI: " + error);
    ShowRunFailure("HATA: Dosyalar çıkartılamadı", "Kurulum Başarısız!");
    return;
  }
  if (dir.empty()) {
    AddLog("!!! HATA: Kurulum paketi bozuk veya eksik.");
    AddLog("Lutfen kurulum dosyasini yeniden indirin.");
    ShowRunFailure("HATA: Kurulum paketi bozuk", "Kurulum Basarisiz!");
    return;
  }
  FExtractedDir = dir;
  FEngine->SetSourceDir(FExtractedDir);
  AddLog("Payload OK: " + FExtractedDir);
  if (!ExtractedTreeIsComplete()) {
    ShowRunFailure(kMissingUpdateFiles, kUpdateFailed);
    return;
  }
  FEngine->Execute();
}

// The edition's check of the extracted tree; logs what is missing.
bool TfrmSetup::ExtractedTreeIsComplete() {
  const std::string& src = FEngine->SourceDir();
  const std::string asar = src + "\\" + kAppArchivePath;
  switch (FEngine->Edition().tree_check) {
    case TTreeCheck::kNone: return true;
    case TTreeCheck::kAppOrArchive:
      if (FPlatform.FileExists(src + "\\" + kAppExeName) || FPlatform.FileExists(asar)) return true;
      AddLog("!!! HATA: Güncelleme dosyaları bulunamadı");
      return false;
    case TTreeCheck::kArchive:
      if (FPlatform.FileExists(asar)) return true;
      AddLog("!!! HATA: " + asar + " bulunamadı");
      return false;
  }
  return true;
}

// D. On the worker thread: queue a copy of the line.
void TfrmSetup::OnEngineLog(const std::string& msg) {
  Post([this, line = msg] { AddLog(line); });
}

// D. On the worker thread: queue copies of the percentage and step text.
void TfrmSetup::OnEngineProgress(int percent, const std::string& step) {
  Post([this, percent, text = step] {
    pbProgress->SetPosition(percent);
    lblCurrentStep->SetText(text);
  });
}

// E. On the worker thread: queue a copy of the outcome.
void TfrmSetup::OnEngineFinished(bool success, const std::string& error_msg) {
  Post([this, success, err = error_msg] { ShowOutcome(success, err); });
}

// E, on the UI thread: close when the user asked to, else show the finish
// page or the failure screen.
void TfrmSetup::ShowOutcome(bool ok, const std::string& err) {
  if (FState.closing) {
    // A removal cannot be cancelled once begun: one that fails failed.
    EnterState(TWizardStep::kEnded,
               ok ? kExitSuccess
                  : (ModeRow(FEngine->Mode()).can_cancel ? kExitCancelled : kExitFailed));
    Close();
    return;
  }
  if (!ok) {
    ShowRunFailure("HATA: " + err, EditionTexts().failure_title);
    return;
  }
  EnterState(TWizardStep::kFinished);
  ShowSuccessTexts();
  if (FSwitches.Unattended()) FinishAction();
}

// The finish texts of the edition and the mode.
void TfrmSetup::ShowSuccessTexts() {
  if (IsUninstallExe()) {
    ShowUninstallSuccessTexts();
    return;
  }
  const TEditionTexts& texts = EditionTexts();
  lblInstallTitle->SetFontColor(kGreen);
  lblInstallTitle->SetText(texts.done_title);
  if (texts.finish_title) lblFinishTitle->SetText(texts.finish_title);
  lblFinishDesc->SetText(FillEditionText(texts.finish_desc, FEngine->InstallDir(), FVersionStr));
}

// F. The failure screen: red texts on the install page, then the failed
// step (only "Kapat", exit code 1603).
void TfrmSetup::ShowRunFailure(const std::string& step_text, const std::string& title) {
  lblCurrentStep->SetText(step_text);
  lblCurrentStep->SetFontColor(kRed);
  lblInstallTitle->SetText(title);
  lblInstallTitle->SetFontColor(kRed);
  EnterState(TWizardStep::kFailed);
  if (FSwitches.Unattended()) EndUnattendedFailure(step_text, title);
}

// G. "Bitir" or "Kapat": start the installed application when chosen and
// present, then close.
void TfrmSetup::FinishAction() {
  const std::string exe = FEngine->InstallDir() + "\\" + kAppExeName;
  if (chkRunApp->Checked() && FPlatform.FileExists(exe)) StartInstalledApp(exe);
  Close();
}

// Starts the application as the signed-in user through the desktop shell,
// never with the installer's administrator rights: where no shell answers
// (no Explorer running, another desktop), it is not started at all; the
// log and a box say so, and the user starts it.
void TfrmSetup::StartInstalledApp(const std::string& exe) {
  if (FPlatform.ShellOpenAsDesktopUser(exe, FEngine->InstallDir())) return;
  AddLog("! Masaüstü kabuğu yanıt vermedi, VelmorPay kurulum programının yönetici haklarıyla "
         "başlatılmadı");
  MessageBox(ui::TMsgKind::kInformation,
             "VelmorPay başlatılamadı: masaüstü kabuğu yanıt vermedi.\n\nUygulama, kurulum "
             "programının yönetici haklarıyla başlatılmaz; lütfen VelmorPay'i kendiniz açın.");
}

}  // namespace velmor
