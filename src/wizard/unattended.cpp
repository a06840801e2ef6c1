// What the window does for the switches: the log file, the checks at start
// (bad switches, help, another installer running), the exit code, the
// message boxes answered by policy, and the runs without pages.
//
// An unattended run (/SILENT or /VERYSILENT) takes the same road as a person
// clicking through: the drive list picks the folder, the option boxes take
// the switches, StartRun asks its questions (answered Yes here), moves the
// archive aside, extracts and runs the engine, and the outcome ends the run
// as "Bitir" or "Kapat" would, without starting the application.
#include "engine/installer_name.h"
#include "wizard/uMain.h"

namespace velmor {

using namespace ui;

namespace {

constexpr char kBadSwitchesBox[] = "Komut satırı anahtarları hatalı!\r\n\r\n";
constexpr char kBadSwitchesHint[] = "\r\n\r\nKullanılabilir anahtarlar için /? ile çalıştırın.";
constexpr char kAnotherInstaller[] =
    "Başka bir VelmorPay kurulumu veya güncellemesi şu anda çalışıyor.\r\n\r\n"
    "Lütfen o bitince yeniden deneyin.";

// A box's text on one line: its lines joined by blanks, empty ones left out.
std::string OneLine(const std::string& text) {
  std::string out, line;
  auto flush = [&] {
    if (line.empty()) return;
    out += (out.empty() ? "" : " ") + line;
    line.clear();
  };
  for (char c : text) {
    if (c == '\r' || c == '\n') flush();
    else line += c;
  }
  flush();
  return out;
}

}  // namespace

// Questions are answered Yes in an unattended run and never shown; other
// boxes appear only when the switches allow boxes. Every box is logged.
TMsgResult TfrmSetup::MessageBox(TMsgKind kind, const std::string& text) {
  if (kind == TMsgKind::kConfirmation) {
    if (FSwitches.AnswersQuestions()) {
      WriteLogFile("  Soru otomatik olarak \"Evet\" yanıtlandı: " + OneLine(text));
      return TMsgResult::kYes;
    }
    TMsgResult answer = TForm::MessageBox(kind, text);
    WriteLogFile("  Soru: " + OneLine(text) + " -> " +
                 (answer == TMsgResult::kYes ? "Evet" : "Hayır"));
    return answer;
  }
  if (kind == TMsgKind::kError) WriteLogFile("!!! HATA: " + OneLine(text));
  if (kind == TMsgKind::kWarning) WriteLogFile("  ! UYARI: " + OneLine(text));
  if (!FSwitches.ShowsBoxes()) return TMsgResult::kOk;
  return TForm::MessageBox(kind, text);
}

// Under /SILENT each piece of queued work may have changed the step text or
// the progress bar: the progress window follows.
void TfrmSetup::Post(std::function<void()> work) {
  if (!FSwitches.ShowsProgressWindow()) {
    TForm::Post(std::move(work));
    return;
  }
  TForm::Post([this, work = std::move(work)] {
    work();
    SyncProgressWindow();
  });
}

// The log file first, so that every refusal is logged; then the switches,
// the help and the one-installer guard. False when the program is to end.
bool TfrmSetup::PassStartChecks() {
  OpenLogFile();
  if (FForcedSilent) {
    WriteLogFile("  LocalSystem hesabıyla çalışıyor: /VERYSILENT /SUPPRESSMSGBOXES ile "
                 "çalışılıyor (kimsenin görmediği pencere ve soru yok)");
  }
  if (!FSwitches.error.empty()) {
    MessageBox(TMsgKind::kError, kBadSwitchesBox + FSwitches.error + kBadSwitchesHint);
    return EndAtStart(kExitBadSwitches);
  }
  if (FSwitches.help) {
    if (FSwitches.ShowsBoxes()) TForm::MessageBox(TMsgKind::kInformation, SwitchesHelpText());
    else FPlatform.PrintToConsole(SwitchesHelpText() + "\r\n");
    return EndAtStart(kExitSuccess);
  }
  FLock = FPlatform.TryLockInstaller();
  if (!FLock) {
    WriteLogFile("!!! HATA: " + OneLine(kAnotherInstaller));
    // A silent run says it by its exit code only.
    if (!FSwitches.Unattended() && FSwitches.ShowsBoxes()) {
      TForm::MessageBox(TMsgKind::kError, kAnotherInstaller);
    }
    return EndAtStart(kExitAnotherInstaller);
  }
  return true;
}

// /LOG= when it can be made, else the default place (with a warning line).
void TfrmSetup::OpenLogFile() {
  if (!FSwitches.log.empty()) FLog = TLogFile::Create(FPlatform, FSwitches.log);
  if (!FLog) FLog = TLogFile::CreateDefault(FPlatform);
  if (!FLog) return;
  const std::string& version = FInstallerName.version;
  FLog->WriteLine(LogHeaderLine(FPlatform.LocalTimestamp(), FExeName,
                                version.empty() ? kDefaultProductVersion : version,
                                FSwitches.given));
  if (!FSwitches.log.empty() && FLog->Path() != FSwitches.log) {
    WriteLogFile("  ! UYARI: Günlük dosyası açılamadı: " + FSwitches.log);
  }
}

void TfrmSetup::WriteLogFile(const std::string& line) {
  if (FLog) FLog->WriteLine(line);
}

// Ends the program before any page is used.
bool TfrmSetup::EndAtStart(int exit_code) {
  EnterState(TWizardStep::kEnded, exit_code);
  Terminate();
  return false;
}

// After the window has been made: the folder and option switches preset the
// settings page (the wizard's too); LocalSystem never starts the
// application (nobody would see it, and it would run as LocalSystem); an
// unattended run starts at once.
void TfrmSetup::ApplySwitches() {
  if (!FSwitches.dir.empty() && !IsUninstallExe() && !ChooseSwitchFolder()) return;
  ApplyOptionSwitches();
  if (FSwitches.Unattended() || FPlatform.IsLocalSystem()) {
    chkRunApp->SetChecked(false);
    chkRunApp->SetVisible(false);
  }
  if (!FSwitches.Unattended()) return;
  if (FSwitches.ShowsProgressWindow()) CreateProgressWindow();
  StartUnattendedRun();
}

// /SILENT: the window shrinks to the step text and the progress bar.
void TfrmSetup::CreateProgressWindow() {
  pnlSidebar->SetVisible(false);
  pnlContent->SetVisible(false);
  SetBounds(0, 0, 420, 84);
  pnlSilent = Add<TPanel>("pnlSilent", nullptr);
  pnlSilent->SetBounds(0, 0, 420, 84);
  pnlSilent->SetColor(16777215);
  lblSilentStep = Add<TLabel>("lblSilentStep", pnlSilent);
  lblSilentStep->SetBounds(16, 14, 0, 0);
  lblSilentStep->SetFont(lblCurrentStep->Font());
  lblSilentStep->SetFixedSize(388, 22);
  pbSilent = Add<TProgressBar>("pbSilent", pnlSilent);
  pbSilent->SetBounds(16, 46, 388, 20);
  SyncProgressWindow();
}

// Copies the install page's step text (with its colour) and progress bar.
void TfrmSetup::SyncProgressWindow() {
  if (!pnlSilent) return;
  if (lblSilentStep->Text() != lblCurrentStep->Text()) lblSilentStep->SetText(lblCurrentStep->Text());
  if (lblSilentStep->Font().color != lblCurrentStep->Font().color) {
    lblSilentStep->SetFontColor(lblCurrentStep->Font().color);
  }
  if (pbSilent->Style() != pbProgress->Style()) pbSilent->SetStyle(pbProgress->Style());
  if (pbSilent->Position() != pbProgress->Position()) pbSilent->SetPosition(pbProgress->Position());
}

// The settings page's Next button, with the folder and options as the
// switches left them. A run that does not start ends the program with 1603.
void TfrmSetup::StartUnattendedRun() {
  if (IsUninstallExe()) StartUninstall();
  else StartRun();
  if (!FState.IsInstalling()) EndAtStart(kExitFailed);
}

// The drive of /DIR= must be one of the drive list's fixed drives; the
// folder then replaces the drive's default folder and the mode is detected
// there.
bool TfrmSetup::ChooseSwitchFolder() {
  const std::string& dir = FSwitches.dir;
  if (SelectFolder(dir)) return true;
  MessageBox(TMsgKind::kError, kBadSwitchesBox + std::string("Kurulum klasörü sabit bir diskte değil: ") +
                                   dir + kBadSwitchesHint);
  return EndAtStart(kExitBadSwitches);
}

// The /NO... switches clear their boxes after the mode has set them.
void TfrmSetup::ApplyOptionSwitches() {
  for (const TOptionRow& row : OptionTable()) {
    if (FSwitches.options.Clears(row.id)) OptionBox(row.id)->SetChecked(false);
  }
}

// The failure screen of an unattended run closes the window at once; under
// /SILENT (boxes allowed) an error box first says what failed and where the
// log is. The log already holds the reason.
void TfrmSetup::EndUnattendedFailure(const std::string& step_text, const std::string& title) {
  if (FSwitches.ShowsBoxes()) {
    std::string text = title + "\r\n\r\n" + step_text;
    if (FLog) text += "\r\n\r\nGünlük dosyası: " + FLog->Path();
    TForm::MessageBox(TMsgKind::kError, text);
  }
  Close();
}

}  // namespace velmor
