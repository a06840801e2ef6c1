// TSetupEngine: installs or updates VelmorPay on the local machine.
//
// The owner (the wizard, or the console runner) creates one engine, binds its
// three events, sets the installation folder and asks it to detect the mode,
// sets the source folder and the five options, and calls Execute once. The
// whole job then runs on the engine's own worker thread, which reports one
// log line at a time, progress values and exactly one outcome. The events are
// raised on the worker thread; a handler that touches a user interface must
// hand the work over itself.
//
// The members are split by concern over several files: this one (the object,
// events, paths, mode detection, thread), run_driver (walks the step plans of
// step_plan), db_server_steps and db_content_steps (the database server and
// its content), uninstall (the removal's steps) and update_safety (the
// updates' transaction glue). Collaborators the engine owns or makes do the
// work of several of them: command_runner (RunCmd/RunExe and the waits),
// db_server and db_content, sync_service, shortcuts, uninstall_entry,
// removal, update_session (the update's transaction, roll-back, interrupted
// updates, the update edition's old_app.asar), file_deploy (copying the
// tree) and folder_security (the installation folder's owner, link test and
// access lists).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "engine/command_runner.h"
#include "engine/db_server.h"
#include "engine/edition_table.h"
#include "engine/folder_security.h"
#include "engine/installer_name.h"
#include "engine/removal.h"
#include "engine/setup_options.h"
#include "engine/shortcuts.h"
#include "engine/step_plan.h"
#include "engine/sync_service.h"
#include "engine/uninstall_entry.h"
#include "engine/update_session.h"
#include "engine/waits.h"
#include "platform/platform.h"

namespace velmor {

class TDbContent;

// A failure that ends a run; the message is Turkish and shown as it is.
class SetupError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

using TLogEvent = std::function<void(const std::string& msg)>;
using TProgressEvent = std::function<void(int percent, const std::string& step)>;
using TFinishedEvent = std::function<void(bool success, const std::string& error_msg)>;

class TSetupEngine {
 public:
  static constexpr const char* kDefaultPassword = "hguqjz639";

  explicit TSetupEngine(Platform& platform);
  // Stops reporting, cancels, and waits for the worker thread to end.
  ~TSetupEngine();
  TSetupEngine(const TSetupEngine&) = delete;
  TSetupEngine& operator=(const TSetupEngine&) = delete;

  const std::string& InstallDir() const { return FInstallDir; }
  void SetInstallDir(const std::string& dir) { FInstallDir = dir; }
  const std::string& SourceDir() const { return FSourceDir; }
  void SetSourceDir(const std::string& dir) { FSourceDir = dir; }
  // The run DetectExistingInstall chose.
  TRunMode Mode() const { return FMode; }
  // The edition the run is made as: the file name's, or the uninstall
  // edition when asked to with AskUninstall.
  const TEditionRow& Edition() const { return *FEdition; }
  // Makes every later DetectExistingInstall choose the removal.
  void AskUninstall() { FAskedEdition = &EditionRow(TEdition::kUninstall); }
  // A removal also deletes the Data folder: the database and all sales.
  bool RemoveData() const { return FRemoveData; }
  void SetRemoveData(bool v) { FRemoveData = v; }
  // A new installation finds the database of an earlier installation whose
  // application is gone (it was removed, its data kept): the installation
  // keeps and uses it.
  bool FoundKeptData() const { return FFoundKeptData; }
  // InstallDir holds the application: VelmorPay.exe or resources\app.asar.
  bool HasInstalledApplication() const;
  // InstallDir holds the application, or an update was cut short there (its
  // journal is left, and it may have moved the application aside): what an
  // update may work on, and what the start of its run puts back.
  bool HasInstallation() const;

  // The options of the run (setup_options), each at its default until set.
  const TSetupOptions& Options() const { return FOptions; }
  void SetOptions(const TSetupOptions& options) { FOptions = options; }
  void SetOption(TOptionId id, bool on) { FOptions.Set(id, on); }

  void SetOnLog(TLogEvent handler) { FOnLog = std::move(handler); }
  void SetOnProgress(TProgressEvent handler) { FOnProgress = std::move(handler); }
  void SetOnFinished(TFinishedEvent handler) { FOnFinished = std::move(handler); }

  const std::string& DbRootPassword() const { return FDbRootPassword; }
  void SetDbRootPassword(const std::string& pw) { FDbRootPassword = pw; }
  // A file that holds the password instead (/DBPASSWORDFILE=): read once at
  // the start of the run, when only administrators can reach it
  // (password_file); a file that fails the checks fails the run.
  void SetDbPasswordFile(const std::string& path) { FDbPasswordFile = path; }

  // The version that the uninstall entry's DisplayVersion names (default
  // "3.2.0"); the wizard sets the payload's, else its file name's. A new installation
  // writes it with the entry, an update that ends well into an existing
  // entry, so that fleet tools detect the version installed.
  const std::string& ProductVersion() const { return FProductVersion; }
  void SetProductVersion(const std::string& version) { FProductVersion = version; }
  // An update whose version is lower than the installed one (the entry's
  // DisplayVersion) is refused before anything changes, unless allowed
  // (/ALLOWDOWNGRADE); equal versions go on (downgrade_check).
  bool AllowDowngrade() const { return FAllowDowngrade; }
  void SetAllowDowngrade(bool v) { FAllowDowngrade = v; }

  // Sets the mode from the edition first (the running executable's file
  // name, see edition_table, or the removal AskUninstall asked for) and
  // from the target folder second, for the setup edition: the application
  // with its Data\zuvevuvi: file update; the data alone: a new installation
  // that keeps it.
  void DetectExistingInstall();
  // Starts the worker thread and returns at once. Called once per engine.
  void Execute();
  // Asks the run to stop at its next cancellation check.
  void Cancel() { FCancelled.store(true); }
  // Finishes what an update cut short left in InstallDir, before anything
  // else is done there: rolls back an update whose journal is still there
  // (the installer was killed or the machine lost power), and puts back an
  // app.asar that an earlier update moved to old_app.asar without putting a
  // new one in its place. Reports through OnLog; says nothing when there is
  // nothing to do. Runs at the start of every run; the wizard also calls it
  // before the extraction.
  void FinishInterruptedUpdate();

  // The failure of an update where nothing is installed.
  static std::string NoInstallationMessage(const std::string& dir);

  // Removes a folder with everything in it; links are removed, never
  // followed. Failures are passed over silently.
  static void DeleteDirRecursive(Platform& platform, const std::string& dir);

  std::string MariaDir() const { return DbPlace().MariaDir(); }
  std::string MariaBin(const std::string& exe) const { return DbPlace().MariaBin(exe); }
  std::string DataDir() const { return DbPlace().DataDir(); }
  // The one folder the database server may read and write files in
  // (secure_file_priv).
  std::string SecureFileDir() const { return DbPlace().SecureFileDir(); }

  // True when the password may be put into command lines, SQL and JSON as
  // it is: printable ASCII letters, digits and a few safe punctuation marks.
  static bool IsSafePassword(const std::string& pw);

 private:
  friend class EngineTestPeer;

  void Log(const std::string& msg);
  void Progress(int percent, const std::string& step);
  void CheckCancelled();
  void Finish(bool success, const std::string& error_msg);

  // Run driver: the mode's plan (step_plan), each step's action and header.
  void RunInstall();
  void CheckBeforeRun();
  void FinishEarlierRun();
  void RunMode(const TModePlan& plan);
  void BeginRun();
  void EndRun();
  bool GateOpen(TStepGate gate);
  // Writes the step's header, then runs its action.
  void RunStepWithHeader(TStepId id);
  void RunStep(TStepId id);
  void StepStopForFullUpdate();
  void StepRestartSyncService();
  void StepStopApplication();
  void RefuseWithoutInstallation();
  void RefuseDowngrade();
  void ReadDbPasswordFile();
  void MarkInstallUnfinished();
  void ClearInstallUnfinished();
  void StopAllProcesses();
  void StepStopProcesses();
  void StopDbServerInTarget();
  void RestartStoppedDbServer();

  // Update transaction (update_safety, update_session).
  void BeginUpdate(bool stops_sync_service);
  void MovePreviousArchiveAside();
  void CommitUpdate();
  void RollBackFailedUpdate();
  void RefuseOverUnfinishedUpdate(const std::string& what_not);

  // File deployment (file_deploy), through the update session's placer.
  void StepCopyFiles();

  // Database server.
  void StepCreateFolders();
  // An earlier installation's database server goes under its own account
  // in the full update (db_service_account).
  void StepMoveDbServiceAccount();
  bool DbServiceOnOtherAccount();
  void StepWriteMyIni();
  void StepWriteDbConfig();
  void StepInitMariaDB();
  void StepInstallDbService();
  void StepFirewall();
  // The collaborators that do the database steps' work, for InstallDir and
  // the run's password (DbPlace).
  TDbPlace DbPlace() const { return {FInstallDir, FDbRootPassword}; }
  TDbServer DbServer();
  TDbContent DbContent();

  // Database content.
  void StepCreateDatabase();
  void StepDemoData();
  void StepRemoteAccess();

  // Removal (uninstall, removal).
  void StepStopForRemoval();
  void FailOnRemovalProblems();
  void CheckRemovableFolder();
  void RemoveServices();
  void RemoveFirewallRules();
  void RemoveShortcuts();
  void RemoveInstalledFiles();
  void RemoveUninstallEntry();
  // The path lies inside InstallDir.
  bool IsInInstallDir(const std::string& path) const;

  Platform& FPlatform;
  std::string FInstallDir;
  std::string FSourceDir;
  TRunMode FMode = TRunMode::kNewInstall;
  const TEditionRow* FEdition = &EditionRow(TEdition::kSetup);
  // The edition AskUninstall chose instead of the file name's; null: none.
  const TEditionRow* FAskedEdition = nullptr;
  bool FRemoveData = false;
  bool FFoundKeptData = false;
  // The first step of a new installation (stopping the processes) stopped a
  // database server that runs from the target folder; the step that
  // installs the database service starts it anew, a failure before that
  // again.
  bool FDbServerStopped = false;
  // The account the full update's gate found the database server under,
  // which its step moves it from; none when it is not to move.
  std::optional<std::string> FDbAccountToMove;
  std::atomic<bool> FCancelled{false};
  std::atomic<bool> FDestroying{false};
  std::thread FThread;
  TSetupOptions FOptions;
  TLogEvent FOnLog;
  TProgressEvent FOnProgress;
  TFinishedEvent FOnFinished;
  std::string FDbRootPassword = kDefaultPassword;
  std::string FDbPasswordFile;
  std::string FProductVersion = kDefaultProductVersion;
  bool FAllowDowngrade = false;
  // Starts the programs and waits for what they bring about; masks
  // FDbRootPassword in the log.
  TLogLine FLogLine{[this](const std::string& msg) { Log(msg); }};
  TCommandRunner FRunner{FPlatform, FLogLine, FDbRootPassword};
  // The installation's sync service.
  TSyncService FSyncService{FPlatform, FLogLine, FRunner, FInstallDir};
  // The desktop shortcuts of the programs.
  TShortcuts FShortcuts{FPlatform, FLogLine, FInstallDir};
  // The entry in Windows' list of installed programs.
  TUninstallEntry FUninstallEntry{FPlatform, FLogLine, FInstallDir, FProductVersion};
  // The removal, and what it could not do; the run fails with it at the end.
  TRemoval FRemoval{FPlatform, FLogLine, FRunner, FInstallDir};
  // The update under way (none in a new installation and between runs) and
  // what the shop has to do about the last roll-back that stopped, given
  // with the refusal of a new update over it.
  TUpdateSession FUpdateSession{FPlatform, FLogLine, FRunner, FSyncService, FInstallDir};
  // The installation folder's owner, link test and access lists.
  TFolderSecurity FFolderSecurity{FPlatform, FLogLine, FInstallDir};
};

}  // namespace velmor
