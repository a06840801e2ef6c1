// The step plans as data, checked without running anything: the numbered
// headers count themselves, progress only goes forward, each option gates
// exactly its own step, and a new installation runs the numbered steps in
// their order.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "engine/uStepPlan.h"

namespace velmor {
namespace {

using S = TStepId;
using G = TStepGate;

TEST(StepPlan, HeadersAreNumberedByTheirPlaceAndPhasesNameTheirMode) {
  struct Row {
    TStepId id;
    const char* line;
  } rows[] = {
      {S::kStopProcesses, "[1/14] İşlemler durduruluyor..."},
      {S::kCopyFiles, "[2/14] Dosyalar kopyalanıyor..."},
      {S::kDemoData, "[10/14] Demo urunler..."},
      {S::kUninstallEntry, "[14/14] Program Ekle/Kaldır kaydı..."},
      {S::kRestartSyncService, "[TAM GÜNCELLEME] VelmorSync yeniden başlatılıyor..."},
      {S::kRemoveFiles, "[KALDIRMA] Dosyalar siliniyor..."},
      {S::kSecureFolder, ""},
      {S::kFailOnRemovalProblems, ""},
  };
  for (const Row& row : rows) EXPECT_EQ(StepHeaderLine(row.id), row.line);
}

TEST(StepPlan, ANewInstallationRunsTheFourteenNumberedStepsInOrder) {
  std::vector<std::string> numbered;
  for (const TStepEntry& step : NewInstallPlan().steps) {
    std::string line = StepHeaderLine(step.id);
    if (!line.empty() && line[0] == '[') numbered.push_back(line);
  }
  ASSERT_EQ(numbered.size(), 14u);
  for (size_t i = 0; i < numbered.size(); ++i) {
    std::string prefix = "[" + std::to_string(i + 1) + "/14] ";
    EXPECT_EQ(numbered[i].substr(0, prefix.size()), prefix);
  }
}

TEST(StepPlan, ProgressOnlyGoesForwardBelowTheEndInEveryMode) {
  for (const TModePlan* plan : {&NewInstallPlan(), &FullUpdatePlan(), &FileUpdatePlan(),
                                &UninstallPlan(false), &UninstallPlan(true)}) {
    int last = 0;
    for (const TStepEntry& step : plan->steps) {
      if (step.progress < 0) continue;
      EXPECT_GT(step.progress, last) << plan->mode_line << " " << step.progress_text;
      EXPECT_LT(step.progress, 100) << plan->mode_line;
      EXPECT_NE(std::string(step.progress_text), "") << plan->mode_line;
      last = step.progress;
    }
  }
}

TEST(StepPlan, EachOptionGatesItsOwnStepOnly) {
  struct Row {
    TStepGate gate;
    std::set<TStepId> steps;
  } rows[] = {
      {G::kFirewall, {S::kFirewall}},
      {G::kDemoData, {S::kDemoData}},
      {G::kRemoteAccess, {S::kRemoteAccess}},
      {G::kVelmorSync, {S::kSyncService}},
      {G::kDesktopShortcut, {S::kShortcuts}},
  };
  for (const Row& row : rows) {
    std::set<TStepId> gated;
    for (const TStepEntry& step : NewInstallPlan().steps) {
      if (step.gate == row.gate) gated.insert(step.id);
    }
    EXPECT_EQ(gated, row.steps);
  }
  // A full update refreshes the shortcuts under the option, and restarts
  // the sync service whenever its program is installed, whatever the
  // option says.
  for (const TStepEntry& step : FullUpdatePlan().steps) {
    if (step.id == S::kShortcuts) {
      EXPECT_EQ(step.gate, G::kDesktopShortcut);
    }
    if (step.id == S::kRestartSyncService) {
      EXPECT_EQ(step.gate, G::kSyncProgramInstalled);
    }
  }
}

}  // namespace
}  // namespace velmor
