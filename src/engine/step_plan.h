// The step sequences of the engine's four runs as data: for each mode the
// steps in order, each with its progress point and text, the option that
// gates it and whether a cancellation is looked for after it; and the
// header each step opens with in the log. The run driver walks a plan and
// writes each step's header before its action; a test can check a plan
// without running anything.
//
// The steps of a new installation are numbered in the log
// ("[2/14] Dosyalar kopyalanıyor..."): the number is the step's place among
// the numbered steps of the new installation's plan and the total is
// counted from that plan, so a step inserted there renumbers the others.
// The updates reuse those numbered headers for the steps they share, and
// add phases of their own, whose headers name the mode instead of a number.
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

// The engine's runs; each has its plan.
enum class TRunMode { kNewInstall, kFullUpdate, kFileUpdate, kUninstall };

// What decides whether a step runs: nothing, one of the five options, the
// sync service's program being installed, or the database server of the
// installation running under another account than its own.
enum class TStepGate {
  kAlways,
  kFirewall,
  kDemoData,
  kRemoteAccess,
  kVelmorSync,
  kDesktopShortcut,
  kSyncProgramInstalled,
  kDbServiceOnOtherAccount,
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
// The plan of a run; remove_data only matters to the removal.
const TModePlan& PlanOf(TRunMode mode, bool remove_data);

// The plan has a step that the gate decides.
bool PlanHasGate(const TModePlan& plan, TStepGate gate);

// The log line that opens a step: "[n/N] text" for a numbered step (n its
// place among the numbered steps of the new installation's plan, N their
// count), the phase's own text for the others. Empty for an action without
// a header.
std::string StepHeaderLine(TStepId id);

}  // namespace velmor
