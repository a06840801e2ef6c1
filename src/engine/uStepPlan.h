// The step sequences of the engine's four runs as data: for each mode the
// steps in order, each with its progress point and text, the option that
// gates it and whether a cancellation is looked for after it; and the
// headers the steps write to the log. The run driver walks a plan; a test
// can check a plan without running anything.
//
// The fourteen steps of a new installation are numbered in the log
// ("[2/14] Dosyalar kopyalanıyor..."): the number is the step's place among
// the numbered headers below, so a step inserted there renumbers the
// others. The updates and the removal add phases of their own, whose
// headers name the mode instead of a number.
#pragma once

#include <span>
#include <string>

namespace velmor {

enum class TStepId {
  // The numbered steps, in their order.
  kStopProcesses,
  kCopyFiles,
  kCreateFolders,
  kWriteMyIni,
  kWriteDbConfig,
  kInitDatabase,
  kInstallDbService,
  kFirewall,
  kCreateDatabase,
  kDemoData,
  kRemoteAccess,
  kSyncService,
  kShortcuts,
  kUninstallEntry,
  // Actions without a header of their own.
  kSecureFolder,
  kMoveArchiveAside,
  kFailOnRemovalProblems,
  // The phases of the updates and the removal.
  kStopForFullUpdate,
  kMoveDbServiceAccount,
  kRestartSyncService,
  kStopApplication,
  kStopForRemoval,
  kRemoveServices,
  kRemoveFirewallRules,
  kRemoveShortcuts,
  kRemoveFiles,
  kRemoveUninstallEntry,
};

// What decides whether a step runs: nothing, one of the five options, or
// the sync service's program being installed.
enum class TStepGate {
  kAlways,
  kFirewall,
  kDemoData,
  kRemoteAccess,
  kVelmorSync,
  kDesktopShortcut,
  kSyncProgramInstalled,
};

struct TStepEntry {
  TStepId id;
  // The progress reported before the step; none when below 0.
  int progress = -1;
  const char* progress_text = "";
  TStepGate gate = TStepGate::kAlways;
  // A cancellation asked for during the step ends the run after it.
  bool then_check_cancel = false;
};

// One run's texts around its steps.
struct TModePlan {
  const char* mode_line;
  std::span<const TStepEntry> steps;
  const char* last_progress_text;
  const char* closing_line;
};

const TModePlan& NewInstallPlan();
const TModePlan& FullUpdatePlan();
const TModePlan& FileUpdatePlan();
// The removal; with_data: the Data folder is deleted too.
const TModePlan& UninstallPlan(bool with_data);

// The log line that opens a step: "[n/14] text" for a numbered step, the
// phase's own text for the others. Empty for an action without a header.
std::string StepHeaderLine(TStepId id);

}  // namespace velmor
