// The removal of an installation: the uninstall edition's run. It stops the
// application, removes the two services (only those whose programs lie in
// the installation folder) and the firewall rules, the desktop shortcuts
// that lead into the folder, every file and folder there but Data (unless
// the data is to go too), and last the uninstall entry. A removal that was
// cut short can be run again: every part tolerates what is gone already,
// and the entry, which names the folder, goes only when the rest is done.
// Once begun it runs to its end: what it removed cannot come back.
#include <algorithm>
#include <optional>
#include <vector>

#include "engine/uComScope.h"
#include "engine/service_ownership.h"
#include "engine/uCommands.h"
#include "engine/uInstallFolder.h"
#include "engine/uProductNames.h"
#include "engine/uSetupEngine.h"
#include "engine/uStepPlan.h"
#include "platform/delete_tree.h"
#include "platform/winpath.h"

namespace velmor {

namespace {

// How long a service is given to stop.
constexpr uint32_t kServiceStopWaitMs = 30000;

// The top-level names that mark the folder as ours, in the order they are
// deleted, after everything else: a removal cut short keeps a mark for the
// run that finishes it, the data longest of all.
const char* const kMarksLastToFirst[] = {kSyncFolderName, "mariadb", "resources", kAppExeName,
                                         kUninstallerName, "Data"};

// Where a mark goes in the order of deletion: 0 for everything else.
int DeletionRank(const std::string& name) {
  int rank = 1;
  for (const char* mark : kMarksLastToFirst) {
    if (SameTextAscii(name, mark)) return rank;
    ++rank;
  }
  return 0;
}

}  // namespace

// The removal's first phase: the application and the services stop, so
// that their files are free.
void TSetupEngine::StepStopForRemoval() {
  StopAllProcesses();
}

// A removal that could not delete everything fails before its entry goes:
// the entry leads the shop to run the uninstaller again.
void TSetupEngine::FailOnRemovalProblems() {
  if (FRemovalProblems.empty()) return;
  throw SetupError("Kaldırma tamamlanamadı (" + FRemovalProblems.front() +
                   "); kaldırma programını yeniden çalıştırın");
}

bool TSetupEngine::IsInInstallDir(const std::string& path) const {
  return IsPathBelow(path, FInstallDir);
}

// The folder is removed with everything in it (and its access list is set
// before that), so it has to be one of ours.
void TSetupEngine::CheckRemovableFolder() {
  if (IsRemovableFolder(FPlatform, FInstallDir)) return;
  throw SetupError("Klasör bir VelmorPay kurulumu değil, güvenlik nedeniyle dokunulmadı: " +
                   FInstallDir);
}

// The sync service first (it uses the database), then the database server.
void TSetupEngine::RemoveServices() {
  bool ok = RemoveOwnService(kSyncServiceName);
  ok = RemoveOwnService(kDbServiceName) && ok;
  if (ok) Log("  OK");
}

// Stops and deletes a service through the service control manager when its
// registered program lies in the installation folder; another
// installation's service of the same name is left alone. False (with the
// problem noted) when it could not be removed.
bool TSetupEngine::RemoveOwnService(const std::string& service) {
  if (FPlatform.QueryServiceState(service) == ServiceState::kNotInstalled) {
    Log("  " + service + ": kurulu değil");
    return true;
  }
  if (std::optional<std::string> foreign = ForeignServiceProgram(FPlatform, service, FInstallDir)) {
    Log("  ! " + service + " başka bir klasörden çalışıyor, dokunulmadı: " + *foreign);
    return true;
  }
  uint32_t error = 0;
  if (!FPlatform.StopSystemService(service, &error) ||
      !FRunner.WaitUntil(waits::ServiceStopped(service, ""), kServiceStopWaitMs)) {
    std::string why = error ? FPlatform.ErrorText(error) : "durmadı";
    FRemovalProblems.push_back(service + " durdurulamadı: " + why);
    Log("  ! " + service + " durdurulamadı: " + why);
    return false;
  }
  if (!FPlatform.DeleteSystemService(service, &error)) {
    FRemovalProblems.push_back(service + " kaldırılamadı: " + FPlatform.ErrorText(error));
    Log("  ! " + service + " kaldırılamadı: " + FPlatform.ErrorText(error));
    return false;
  }
  Log("  " + service + " durduruldu ve kaldırıldı");
  return true;
}

// The two rules the installation adds; a rule that is not there makes
// netsh end with a non-zero code, which is only logged.
void TSetupEngine::RemoveFirewallRules() {
  for (const char* rule : {kDbServiceName, kSyncFirewallRule}) {
    FRunner.RunCmd(commands::DeleteFirewallRule(rule), 5000);
  }
  Log("  OK");
}

// The desktop's VelmorPay.lnk and Baskio.lnk, each only when it leads into
// the installation folder (a shortcut of another installation stays).
void TSetupEngine::RemoveShortcuts() {
  const std::string desktop = GetDesktopPath();
  Log("  Desktop yolu: " + desktop);
  ComScope com(FPlatform);
  for (const char* name : kShortcutPrograms) {
    const std::string link = desktop + "\\" + name + ".lnk";
    if (!FPlatform.FileExists(link)) continue;
    std::optional<std::string> target = FPlatform.ReadShellLinkTarget(link);
    if (!target || !IsInInstallDir(*target)) {
      Log("  ! " + std::string(name) + ".lnk başka bir yeri gösteriyor, bırakıldı: " +
          target.value_or("?"));
    } else if (FPlatform.DeleteFile(link)) {
      Log("  " + std::string(name) + ".lnk silindi");
    } else {
      Log("  ! " + std::string(name) + ".lnk silinemedi");
    }
  }
  Log("  OK");
}

// Everything in the folder but Data (kept unless the data is to go too)
// and the running uninstaller, which cannot delete its own file (it goes
// after the run). The folder itself goes when nothing is left in it.
void TSetupEngine::RemoveInstalledFiles() {
  const std::string own = FPlatform.ExePath();
  std::vector<DirEntry> entries;
  size_t problems = FRemovalProblems.size();
  if (!FPlatform.ListDir(FInstallDir, &entries) && FPlatform.DirExists(FInstallDir)) {
    FRemovalProblems.push_back("klasör okunamadı: " + FInstallDir);
    Log("  ! Klasör okunamadı: " + FInstallDir);
  }
  std::stable_sort(entries.begin(), entries.end(), [](const DirEntry& a, const DirEntry& b) {
    return DeletionRank(a.name) < DeletionRank(b.name);
  });
  for (const DirEntry& entry : entries) {
    // After a failure the marks stay, so that running the removal again
    // still finds the folder to be ours.
    if (DeletionRank(entry.name) > 0 && FRemovalProblems.size() > problems) break;
    const std::string path = FInstallDir + "\\" + entry.name;
    if ((!FRemoveData && SameTextAscii(entry.name, "Data")) || SameTextAscii(path, own)) continue;
    if (entry.is_dir) {
      // A link to a folder goes as a link; what it leads to stays.
      DeleteTree(FPlatform, path, true);
    } else {
      FPlatform.ClearReadOnly(path);
      FPlatform.DeleteFile(path);
    }
    if (FPlatform.FileExists(path) || FPlatform.DirExists(path) || FPlatform.IsLink(path)) {
      FRemovalProblems.push_back("silinemedi: " + path);
      Log("  ! Silinemedi: " + path);
    }
  }
  if (FPlatform.DirExists(DataDir()) && !FRemoveData) Log("  Veriler korundu: " + DataDir());
  if (IsInInstallDir(own)) {
    Log("  Kaldırma programı kapanınca silinecek: " + own);
  } else if (FRemoveData && FRemovalProblems.size() == problems &&
             !FPlatform.RemoveDir(FInstallDir) && FPlatform.DirExists(FInstallDir)) {
    FRemovalProblems.push_back("silinemedi: " + FInstallDir);
    Log("  ! Silinemedi: " + FInstallDir);
  }
  if (FRemovalProblems.size() == problems) Log("  OK");
}

// Last, so that a removal cut short before it finds the folder again.
void TSetupEngine::RemoveUninstallEntry() {
  uint32_t error = 0;
  if (!FPlatform.DeleteLocalMachineKey32(kUninstallKey, &error)) {
    throw SetupError("Program Ekle/Kaldır kaydı silinemedi: " + FPlatform.ErrorText(error));
  }
  Log("  OK");
}

}  // namespace velmor
