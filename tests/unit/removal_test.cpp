// The removal's parts on the fake platform: which services it stops and
// deletes and which it leaves, what it notes when it cannot, the order it
// deletes the folder's files in, the shortcuts it leaves to others, and
// the failure it ends with.
#include "engine/removal.h"

#include <gtest/gtest.h>

#include "collaborator_harness.h"
#include "engine_harness.h"

namespace velmor {
namespace {

using Lines = std::vector<std::string>;
using S = ServiceState;

const char kDesktop[] = "C:\\Users\\Public\\Desktop";

struct RemovalHarness : CollaboratorHarness {
  TRemoval removal{fake, log, runner, install_dir};
};

// One service's removal: the manager's answers, the errors of the stop and
// the deletion, and what comes of it.
TEST(Removal, AServiceIsRemovedOnlyWhenItIsOursAndStops) {
  struct Case {
    const char* what;
    std::vector<S> states;
    std::string program;
    uint32_t stop_error, delete_error;
    bool removed;
    std::string line;  // the one line logged; with "  ! " a problem
    Lines journal;     // the manager's calls
  } cases[] = {
      {"not installed", {S::kNotInstalled}, "", 0, 0, true, "  VelmorService: kurulu değil", {}},
      {"another installation's", {S::kRunning}, "\"D:\\Eski\\VelmorServis\\VelmorServer.exe\"", 0,
       0, true,
       "  ! VelmorService başka bir klasörden çalışıyor, dokunulmadı: "
       "D:\\Eski\\VelmorServis\\VelmorServer.exe",
       {}},
      {"ours", {S::kRunning, S::kStopped}, "\"C:\\VelmorPay\\VelmorServis\\VelmorServer.exe\"", 0,
       0, true, "  VelmorService durduruldu ve kaldırıldı",
       {"stop service VelmorService", "delete service VelmorService"}},
      {"a refused stop", {S::kRunning}, "", 5, 0, false,
       "  ! VelmorService durdurulamadı: Sistem hatası 5", {"stop service VelmorService"}},
      {"a refused deletion", {S::kRunning, S::kStopped}, "", 0, 1072, false,
       "  ! VelmorService kaldırılamadı: Sistem hatası 1072",
       {"stop service VelmorService", "delete service VelmorService"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RemovalHarness h;
    h.fake.service_states["VelmorService"] = c.states;
    if (!c.program.empty()) h.fake.service_configs["VelmorService"] = {"LocalSystem", c.program};
    if (c.stop_error) h.fake.service_stop_errors["VelmorService"] = c.stop_error;
    if (c.delete_error) h.fake.service_delete_errors["VelmorService"] = c.delete_error;
    EXPECT_EQ(h.removal.RemoveOwnService("VelmorService"), c.removed);
    EXPECT_EQ(h.lines, (Lines{c.line}));
    Lines calls;
    for (const std::string& e : h.fake.Journal()) {
      if (e.find(" service ") != std::string::npos) calls.push_back(e);
    }
    EXPECT_EQ(calls, c.journal);
    // A problem is kept as logged, without its mark.
    EXPECT_EQ(h.removal.Problems(), c.removed ? Lines{} : Lines{c.line.substr(4)});
  }
}

// A service that never stops is given 30 s, then the removal fails with
// it: the service is not deleted, and the database server is still
// removed.
TEST(Removal, AServiceThatNeverStopsFailsTheRemovalAfterThirtySeconds) {
  RemovalHarness h;
  h.fake.service_states["VelmorService"] = {S::kRunning, S::kStopPending};
  h.fake.service_states["ZuvevuVI"] = {S::kRunning, S::kStopped};
  h.fake.service_configs["VelmorService"] = {"LocalSystem", "C:\\VelmorPay\\VelmorServis\\x.exe"};
  h.removal.RemoveServices();
  EXPECT_EQ(h.lines, (Lines{"  ! VelmorService durdurulamadı: durmadı",
                            "  ZuvevuVI durduruldu ve kaldırıldı"}));
  EXPECT_GE(h.fake.clock_ms, 30000u);
  EXPECT_LT(h.fake.clock_ms, 40000u);
  EXPECT_EQ(h.fake.service_configs.count("VelmorService"), 1u);
  EXPECT_EQ(StepFailure([&] { h.removal.FailOnRemovalProblems(); }),
            "Kaldırma tamamlanamadı (VelmorService durdurulamadı: durmadı); kaldırma programını "
            "yeniden çalıştırın");
}

TEST(Removal, WithoutProblemsTheRemovalDoesNotFailAndBothServicesEndOk) {
  RemovalHarness h;
  h.fake.service_states["VelmorService"] = {S::kNotInstalled};
  h.fake.service_states["ZuvevuVI"] = {S::kNotInstalled};
  h.removal.RemoveServices();
  EXPECT_EQ(h.lines, (Lines{"  VelmorService: kurulu değil", "  ZuvevuVI: kurulu değil", "  OK"}));
  EXPECT_EQ(StepFailure([&] { h.removal.FailOnRemovalProblems(); }), "(no failure)");
}

// An installation's files in C:\VelmorPay, with a file that cannot go.
void LayOut(RemovalHarness& h, const std::string& held) {
  for (const char* rel : {"VelmorPay.exe", "Baskio.exe", "Uninstall VelmorPay.exe",
                          "resources\\app.asar", "VelmorServis\\VelmorServer.exe",
                          "mariadb\\bin\\mariadbd.exe", "vulkan-1.dll", "Data\\ibdata1"}) {
    h.fake.AddFile(h.install_dir + "\\" + rel, "x");
  }
  h.fake.SetReadOnly(h.install_dir + "\\resources\\app.asar");
  h.fake.on_delete = [held](const std::string& path) {
    return held.empty() || path.find(held) == std::string::npos;
  };
}

// With the data kept and the uninstaller in the folder, everything else
// goes (read-only files too); the uninstaller goes after the run.
TEST(Removal, TheFilesGoButTheDataAndTheRunningUninstaller) {
  RemovalHarness h;
  LayOut(h, "");
  h.fake.exe_path = "C:\\VelmorPay\\Uninstall VelmorPay.exe";
  h.removal.RemoveInstalledFiles(false);
  EXPECT_EQ(h.lines, (Lines{"  Veriler korundu: C:\\VelmorPay\\Data",
                            "  Kaldırma programı kapanınca silinecek: "
                            "C:\\VelmorPay\\Uninstall VelmorPay.exe",
                            "  OK"}));
  EXPECT_EQ(h.fake.Tree("C:\\VelmorPay"),
            (Lines{"C:\\VelmorPay\\Data", "C:\\VelmorPay\\Data\\ibdata1",
                   "C:\\VelmorPay\\Uninstall VelmorPay.exe"}));
  EXPECT_TRUE(h.removal.Problems().empty());
}

// Run from elsewhere with the data to go: the folder goes too; a file that
// cannot go keeps every mark of the installation (they are deleted last)
// and the folder, for the run that finishes the removal.
TEST(Removal, AFileThatCannotGoKeepsTheMarksAndTheFolder) {
  struct Case {
    std::string held;
    Lines left;
    Lines problems;
  } cases[] = {
      {"", {}, {}},
      {"vulkan",
       {"C:\\VelmorPay\\Data", "C:\\VelmorPay\\Data\\ibdata1", "C:\\VelmorPay\\mariadb",
        "C:\\VelmorPay\\mariadb\\bin", "C:\\VelmorPay\\mariadb\\bin\\mariadbd.exe",
        "C:\\VelmorPay\\resources", "C:\\VelmorPay\\resources\\app.asar",
        "C:\\VelmorPay\\Uninstall VelmorPay.exe", "C:\\VelmorPay\\VelmorPay.exe",
        "C:\\VelmorPay\\VelmorServis", "C:\\VelmorPay\\VelmorServis\\VelmorServer.exe",
        "C:\\VelmorPay\\vulkan-1.dll"},
       {"silinemedi: C:\\VelmorPay\\vulkan-1.dll"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.held);
    RemovalHarness h;
    LayOut(h, c.held);
    h.removal.RemoveInstalledFiles(true);
    EXPECT_EQ(h.fake.Tree("C:\\VelmorPay"), c.left);
    EXPECT_EQ(h.fake.Exists("C:\\VelmorPay"), !c.problems.empty());
    EXPECT_EQ(h.removal.Problems(), c.problems);
    EXPECT_EQ(h.lines.back(), c.problems.empty() ? "  OK" : "  ! Silinemedi: C:\\VelmorPay\\vulkan-1.dll");
  }
}

// Only the shortcuts that lead into the folder go.
TEST(Removal, ShortcutsOfOtherInstallationsStay) {
  RemovalHarness h;
  h.fake.AddFile(std::string(kDesktop) + "\\VelmorPay.lnk", "lnk C:\\VelmorPay\\VelmorPay.exe");
  h.fake.AddFile(std::string(kDesktop) + "\\Baskio.lnk", "lnk D:\\Eski\\Baskio.exe");
  h.removal.RemoveShortcuts(kDesktop);
  EXPECT_EQ(h.lines, (Lines{std::string("  Desktop yolu: ") + kDesktop, "  VelmorPay.lnk silindi",
                            "  ! Baskio.lnk başka bir yeri gösteriyor, bırakıldı: D:\\Eski\\Baskio.exe",
                            "  OK"}));
  EXPECT_FALSE(h.fake.Exists(std::string(kDesktop) + "\\VelmorPay.lnk"));
  EXPECT_TRUE(h.fake.Exists(std::string(kDesktop) + "\\Baskio.lnk"));
  EXPECT_EQ(h.fake.Journal(), (Lines{"com init", "com uninit"}));
}

TEST(Removal, AnEntryThatCannotGoAndAFolderNotOursAreFailures) {
  RemovalHarness h;
  h.fake.registry_delete_error = 5;
  EXPECT_EQ(StepFailure([&] { h.removal.RemoveUninstallEntry(); }),
            "Program Ekle/Kaldır kaydı silinemedi: Sistem hatası 5");
  // The folder is read at each use: the removal checks the folder it is
  // given last.
  h.install_dir = "C:\\Users\\kasa";
  h.fake.AddFile("C:\\Users\\kasa\\rapor.docx", "keep");
  EXPECT_EQ(StepFailure([&] { h.removal.CheckRemovableFolder(); }),
            "Klasör bir VelmorPay kurulumu değil, güvenlik nedeniyle dokunulmadı: C:\\Users\\kasa");
  h.install_dir = "C:\\VelmorPay";
  h.fake.AddFile("C:\\VelmorPay\\VelmorPay.exe", "x");
  EXPECT_EQ(StepFailure([&] { h.removal.CheckRemovableFolder(); }), "(no failure)");
}

}  // namespace
}  // namespace velmor
