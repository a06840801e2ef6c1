#include "step_header_file.h"

#include <algorithm>
#include <vector>

namespace velmor {

// Spelled out for each id, with no default: a new id without a name here
// does not build (-Wswitch), so no script meets a step it cannot name.
const char* StepVariableName(TStepId id) {
  switch (id) {
    case TStepId::kStopProcesses: return "STOP_PROCESSES";
    case TStepId::kCopyFiles: return "COPY_FILES";
    case TStepId::kCreateFolders: return "CREATE_FOLDERS";
    case TStepId::kWriteMyIni: return "WRITE_MY_INI";
    case TStepId::kWriteDbConfig: return "WRITE_DB_CONFIG";
    case TStepId::kInitDatabase: return "INIT_DATABASE";
    case TStepId::kInstallDbService: return "INSTALL_DB_SERVICE";
    case TStepId::kFirewall: return "FIREWALL";
    case TStepId::kCreateDatabase: return "CREATE_DATABASE";
    case TStepId::kDemoData: return "DEMO_DATA";
    case TStepId::kRemoteAccess: return "REMOTE_ACCESS";
    case TStepId::kSyncService: return "SYNC_SERVICE";
    case TStepId::kShortcuts: return "SHORTCUTS";
    case TStepId::kUninstallEntry: return "UNINSTALL_ENTRY";
    case TStepId::kSecureFolder: return "SECURE_FOLDER";
    case TStepId::kMoveArchiveAside: return "MOVE_ARCHIVE_ASIDE";
    case TStepId::kFailOnRemovalProblems: return "FAIL_ON_REMOVAL_PROBLEMS";
    case TStepId::kStopForFullUpdate: return "STOP_FOR_FULL_UPDATE";
    case TStepId::kMoveDbServiceAccount: return "MOVE_DB_SERVICE_ACCOUNT";
    case TStepId::kRestartSyncService: return "RESTART_SYNC_SERVICE";
    case TStepId::kStopApplication: return "STOP_APPLICATION";
    case TStepId::kStopForRemoval: return "STOP_FOR_REMOVAL";
    case TStepId::kRemoveServices: return "REMOVE_SERVICES";
    case TStepId::kRemoveFirewallRules: return "REMOVE_FIREWALL_RULES";
    case TStepId::kRemoveShortcuts: return "REMOVE_SHORTCUTS";
    case TStepId::kRemoveFiles: return "REMOVE_FILES";
    case TStepId::kRemoveUninstallEntry: return "REMOVE_UNINSTALL_ENTRY";
  }
  return "";
}

// Inside single quotes sh takes every byte as it is but the quote itself,
// which closes the word, is written as an escaped quote, and the word opens
// again.
std::string ShellQuoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

namespace {

// The steps of the four runs that write a header, each once, in the order
// the runs meet them.
std::vector<TStepId> HeadedSteps() {
  std::vector<TStepId> ids;
  for (const TModePlan* plan : {&NewInstallPlan(), &FullUpdatePlan(), &FileUpdatePlan(),
                                &UninstallPlan(false), &UninstallPlan(true)}) {
    for (const TStepEntry& step : plan->steps) {
      if (StepHeaderLine(step.id).empty()) continue;
      if (std::find(ids.begin(), ids.end(), step.id) != ids.end()) continue;
      ids.push_back(step.id);
    }
  }
  return ids;
}

// How many headers a new installation writes when every option is set.
int NewInstallHeaderCount() {
  int count = 0;
  for (const TStepEntry& step : NewInstallPlan().steps) {
    count += StepHeaderLine(step.id).empty() ? 0 : 1;
  }
  return count;
}

}  // namespace

std::string StepHeaderFile() {
  std::string file =
      "# The log line that opens each step of the installer's runs, made from\n"
      "# the engine's plans by write_step_headers at build time.\n";
  for (TStepId id : HeadedSteps()) {
    file += std::string("H_") + StepVariableName(id) + "=" + ShellQuoted(StepHeaderLine(id)) + "\n";
  }
  file += "NEW_INSTALL_HEADER_COUNT=" + std::to_string(NewInstallHeaderCount()) + "\n";
  return file;
}

}  // namespace velmor
