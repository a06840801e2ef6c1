// TfrmSetup: the installer's four-page wizard window (welcome, settings,
// install, finish).
//
// The window owns the setup engine and the payload extractor. It checks for
// administrator rights, tells the update edition and the version from its
// own file name (the engine's edition and mode), lets the user pick a drive and the options, extracts the
// payload on a thread of its own, runs the engine and shows what both report.
// Work from other threads reaches the window only as queued records that own
// copies of their values.
//
// The members are split by concern: uMain (creation, pages, buttons, close
// and clean-up), main_layout (the controls and their looks), settings_page
// (drive list and mode options), install_flow (the run and its outcome) and
// unattended (switches, log file, exit code, the one-installer guard, and
// the runs without pages that go through the same flow).
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "engine/installer_name.h"
#include "engine/uSetupEngine.h"
#include "platform/platform.h"
#include "wizard/log_file.h"
#include "wizard/payload_source.h"
#include "wizard/switches.h"
#include "wizard/ui/ui_form.h"
#include "wizard/wizard_state.h"

namespace velmor {

// The application's title, set at program start.
inline constexpr char kAppTitle[] = "VelmorPay Kurulum Sihirbazi";

class TfrmSetup : public ui::TForm {
 public:
  // Builds the window and runs FormCreate. With switches that ask for an
  // unattended run the run starts at once, without pages.
  TfrmSetup(Platform& platform, ui::UiBackend& backend, TPayloadFactory make_payload,
            TSetupSwitches switches = {});
  // Runs FormDestroy.
  ~TfrmSetup() override;

  // The wizard's state, for tools and tests.
  int CurrentPage() const { return FState.page; }
  bool IsInstalling() const { return FState.IsInstalling(); }
  bool IsClosing() const { return FState.closing; }
  const std::string& ExtractedDir() const { return FExtractedDir; }
  // An update edition: it needs an installation to update.
  bool IsUpdateExe() const { return FEngine && FEngine->Edition().needs_installation; }
  // The uninstall edition ("Uninstall ..." or /UNINSTALL): the engine's run
  // is the removal.
  bool IsUninstallExe() const;
  // The window is ever shown: never with /VERYSILENT (which LocalSystem
  // implies).
  bool ShowsWindow() const { return !FSwitches.very_silent; }
  const std::string& VersionStr() const { return FVersionStr; }
  TSetupEngine* Engine() const { return FEngine.get(); }
  // The process's exit code as things stand: one of the exit codes of
  // switches.h (kExitSuccess ... kExitNotInstalled).
  int ExitCode() const { return FState.exit_code; }
  // The log file, or null when none could be made.
  const TLogFile* LogFile() const { return FLog.get(); }

  // Frame.
  ui::TPanel* pnlSidebar;
  ui::TLabel *lblAppName, *lblAppDesc, *lblVersion;
  ui::TShape* shpStep[4];
  ui::TLabel* lblStep[4];
  ui::TPanel *pnlContent, *pnlButtons;
  ui::TShape* shpAccent;
  ui::TProgressBar* pbProgress;
  ui::TButton *btnBack, *btnNext, *btnCancel;
  ui::TPageControl* pcPages;
  ui::TPage *tsWelcome, *tsSettings, *tsInstall, *tsFinish;
  // Welcome page; the uninstall edition's question adds the data box.
  ui::TLabel *lblWelcomeTitle, *lblWelcomeDesc, *lblWelcomeWarn;
  ui::TCheckBox* chkRemoveData;
  // Settings page.
  ui::TLabel *lblSettingsTitle, *lblDiskCaption, *lblDriveInfo, *lblUpdateWarn,
      *lblOptionsCaption;
  ui::TComboBox* cbDrive;
  ui::TShape* shpDivider;
  // The options' boxes, one for each row of the options table.
  std::array<ui::TCheckBox*, kOptionCount> chkOptions{};
  ui::TCheckBox* OptionBox(TOptionId id) const { return chkOptions[static_cast<size_t>(id)]; }
  // Install page.
  ui::TLabel *lblInstallTitle, *lblCurrentStep;
  ui::TMemo* memoLog;
  // Finish page.
  ui::TLabel *lblFinishTitle, *lblFinishDesc;
  ui::TCheckBox* chkRunApp;
  // The small progress window of /SILENT (made only then).
  ui::TPanel* pnlSilent = nullptr;
  ui::TLabel* lblSilentStep = nullptr;
  ui::TProgressBar* pbSilent = nullptr;

 protected:
  bool CloseQuery() override { return FormCloseQuery(); }

 private:
  // main_layout.
  void CreateControls();
  void CreateFrame();
  void CreateWelcomePage();
  void CreateSettingsPage();
  void CreateOptionBoxes();
  void CreateInstallPage();
  void CreateFinishPage();

  // uMain.
  void FormCreate();
  void ReadEdition();
  void ChooseVersion(const std::string& name_version);
  void ApplyEditionTexts();
  const TEditionTexts& EditionTexts() const { return FEngine->Edition().texts; }
  bool UpdatesInstallation() const;
  void FormDestroy();
  bool FormCloseQuery();
  bool IsRunningAsAdmin();
  // Enters a step: its state, page and buttons together (wizard_state.h).
  void EnterState(TWizardStep step, int exit_code = kExitCancelled);
  void ShowPage();
  void ShowFailureButtons();
  void UpdateStepIndicator();
  void UpdateButtons();
  void btnNextClick();
  void btnBackClick();
  void btnCancelClick();

  // settings_page.
  void FillDriveList();
  bool SelectFolder(const std::string& dir);
  std::optional<std::string> InstalledFolder();
  void cbDriveChange();
  void UpdateModeOptions();
  void OfferFreshInstallOptions(bool fresh);
  void ShowOptionsOfPlan();

  // install_flow.
  void StartRun();
  bool ConfirmUpdate();
  void CopyOptionsToEngine();
  void AddLog(const std::string& line);
  void StartExtractionThread();
  void ExtractionNotice();
  void ExtractionResult(const std::string& dir, const std::string& error);
  bool ExtractedTreeIsComplete();
  void OnEngineLog(const std::string& msg);
  void OnEngineProgress(int percent, const std::string& step);
  void OnEngineFinished(bool success, const std::string& error_msg);
  void ShowOutcome(bool ok, const std::string& err);
  void ShowSuccessTexts();
  void ShowRunFailure(const std::string& step_text, const std::string& title);
  void FinishAction();
  void StartInstalledApp(const std::string& exe);

  // uninstall_page: the uninstall edition's question, run and outcome.
  bool PrepareUninstall();
  void ApplyUninstallEditionTexts();
  void StartUninstall();
  void ShowUninstallSuccessTexts();
  void RemoveOwnFileAfterRun();

  // unattended. MessageBox and Post hide the form's own: every box of the
  // window answers to the switches and is logged, and under /SILENT every
  // piece of queued work refreshes the progress window.
  ui::TMsgResult MessageBox(ui::TMsgKind kind, const std::string& text);
  void Post(std::function<void()> work);
  bool PassStartChecks();
  void OpenLogFile();
  void WriteLogFile(const std::string& line);
  bool EndAtStart(int exit_code);
  void ApplySwitches();
  void CreateProgressWindow();
  void SyncProgressWindow();
  void StartUnattendedRun();
  bool ChooseSwitchFolder();
  void ApplyOptionSwitches();
  void EndUnattendedFailure(const std::string& step_text, const std::string& title);

  Platform& FPlatform;
  TPayloadFactory FMakePayload;

  // The executable's file name, and the edition and version it names.
  const std::string FExeName;
  const TInstallerName FInstallerName;
  // Changed only by EnterState.
  TWizardState FState;
  std::unique_ptr<TSetupEngine> FEngine;
  std::unique_ptr<IPayloadSource> FPayload;
  std::string FExtractedDir;
  std::string FVersionStr;
  // The extraction thread of the run; joined when the window is destroyed.
  std::thread FExtractThread;
  // The folder the extraction thread produced; written by that thread and
  // read only after it has been joined.
  std::string FThreadExtractedDir;
  // The switches as given; under LocalSystem with /VERYSILENT
  // /SUPPRESSMSGBOXES added (FForcedSilent).
  TSetupSwitches FSwitches;
  bool FForcedSilent = false;
  std::unique_ptr<TLogFile> FLog;
  // Held from the start checks until the window is destroyed.
  std::unique_ptr<InstallerLock> FLock;
};

}  // namespace velmor
