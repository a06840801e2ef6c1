// The step plans as data, checked without running anything: the numbered
// headers count themselves, progress only goes forward, each option gates
// exactly its own step, and a new installation runs the numbered steps in
// their order.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "engine/step_plan.h"

namespace velmor {
namespace {

using S = TStepId;
using G = TStepGate;

// The numbered steps of the new installation's plan, in their order.
std::vector<TStepId> NumberedSteps() {
  std::vector<TStepId> out;
  for (const TStepEntry& step : NewInstallPlan().steps) {
    std::string line = StepHeaderLine(step.id);
    if (line.size() > 1 && line[0] == '[' && line[1] >= '0' && line[1] <= '9') out.push_back(step.id);
  }
  return out;
}

TEST(StepPlan, HeadersAreNumberedByTheirPlaceAndPhasesNameTheirMode) {
  const std::vector<TStepId> numbered = NumberedSteps();
  const std::string total = std::to_string(numbered.size());
  auto place = [&](TStepId id) {
    return std::to_string(std::find(numbered.begin(), numbered.end(), id) - numbered.begin() + 1);
  };
  struct Row {
    TStepId id;
    const char* text;
    bool is_numbered;
  } rows[] = {
      {S::kStopProcesses, "İşlemler durduruluyor...", true},
      {S::kCopyFiles, "Dosyalar kopyalanıyor...", true},
      {S::kDemoData, "Demo urunler...", true},
      {S::kUninstallEntry, "Program Ekle/Kaldır kaydı...", true},
      {S::kRestartSyncService, "[TAM GÜNCELLEME] VelmorSync yeniden başlatılıyor...", false},
      {S::kRemoveFiles, "[KALDIRMA] Dosyalar siliniyor...", false},
      {S::kSecureFolder, "", false},
      {S::kFailOnRemovalProblems, "", false},
  };
  for (const Row& row : rows) {
    std::string expected = row.text;
    if (row.is_numbered) expected = "[" + place(row.id) + "/" + total + "] " + expected;
    EXPECT_EQ(StepHeaderLine(row.id), expected);
  }
}

TEST(StepPlan, ANewInstallationNumbersItsNumberedStepsInOrder) {
  const std::vector<TStepId> numbered = NumberedSteps();
  for (size_t i = 0; i < numbered.size(); ++i) {
    std::string prefix =
        "[" + std::to_string(i + 1) + "/" + std::to_string(numbered.size()) + "] ";
    EXPECT_EQ(StepHeaderLine(numbered[i]).substr(0, prefix.size()), prefix);
  }
}

TEST(StepPlan, EachRunHasItsPlan) {
  EXPECT_EQ(&PlanOf(TRunMode::kNewInstall, true), &NewInstallPlan());
  EXPECT_EQ(&PlanOf(TRunMode::kFullUpdate, false), &FullUpdatePlan());
  EXPECT_EQ(&PlanOf(TRunMode::kFileUpdate, false), &FileUpdatePlan());
  EXPECT_EQ(&PlanOf(TRunMode::kUninstall, false), &UninstallPlan(false));
  EXPECT_EQ(&PlanOf(TRunMode::kUninstall, true), &UninstallPlan(true));
  EXPECT_TRUE(PlanHasGate(FullUpdatePlan(), G::kDesktopShortcut));
  EXPECT_FALSE(PlanHasGate(FileUpdatePlan(), G::kDesktopShortcut));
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
