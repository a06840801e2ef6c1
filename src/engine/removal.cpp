#include "engine/removal.h"

#include <algorithm>
#include <optional>

#include "engine/com_scope.h"
#include "engine/commands.h"
#include "engine/install_folder.h"
#include "engine/product_names.h"
#include "engine/service_ownership.h"
#include "engine/uSetupEngine.h"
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

void TRemoval::CheckRemovableFolder() {
  if (IsRemovableFolder(FPlatform, FInstallDir)) return;
  throw SetupError("Klasör bir VelmorPay kurulumu değil, güvenlik nedeniyle dokunulmadı: " +
                   FInstallDir);
}

void TRemoval::Problem(const std::string& what, const std::string& line) {
  FProblems.push_back(what);
  Log(line);
}

void TRemoval::RemoveServices() {
  bool ok = RemoveOwnService(kSyncServiceName);
  ok = RemoveOwnService(kDbServiceName) && ok;
  if (ok) Log("  OK");
}

// Through the service control manager: the name is never made part of a
// command line.
bool TRemoval::RemoveOwnService(const std::string& service) {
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
    std::string what = service + " durdurulamadı: " + (error ? FPlatform.ErrorText(error) : "durmadı");
    Problem(what, "  ! " + what);
    return false;
  }
  if (!FPlatform.DeleteSystemService(service, &error)) {
    std::string what = service + " kaldırılamadı: " + FPlatform.ErrorText(error);
    Problem(what, "  ! " + what);
    return false;
  }
  Log("  " + service + " durduruldu ve kaldırıldı");
  return true;
}

// A rule that is not there makes netsh end with a non-zero code, which is
// only logged.
void TRemoval::RemoveFirewallRules() {
  for (const char* rule : {kDbServiceName, kSyncFirewallRule}) {
    FRunner.RunCmd(commands::DeleteFirewallRule(rule), 5000);
  }
  Log("  OK");
}

// The shell link object needs COM on this thread, released in any case.
void TRemoval::RemoveShortcuts(const std::string& desktop) {
  Log("  Desktop yolu: " + desktop);
  ComScope com(FPlatform);
  for (const char* name : kShortcutPrograms) {
    const std::string link = desktop + "\\" + name + ".lnk";
    if (!FPlatform.FileExists(link)) continue;
    std::optional<std::string> target = FPlatform.ReadShellLinkTarget(link);
    if (!target || !IsPathBelow(*target, FInstallDir)) {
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

// A folder that cannot be read (but is there) is a problem.
std::vector<DirEntry> TRemoval::EntriesToDelete() {
  std::vector<DirEntry> entries;
  if (!FPlatform.ListDir(FInstallDir, &entries) && FPlatform.DirExists(FInstallDir)) {
    Problem("klasör okunamadı: " + FInstallDir, "  ! Klasör okunamadı: " + FInstallDir);
  }
  std::stable_sort(entries.begin(), entries.end(), [](const DirEntry& a, const DirEntry& b) {
    return DeletionRank(a.name) < DeletionRank(b.name);
  });
  return entries;
}

// A link to a folder goes as a link; what it leads to stays. A read-only
// file goes too.
bool TRemoval::RemoveEntry(const DirEntry& entry) {
  const std::string path = FInstallDir + "\\" + entry.name;
  if (entry.is_dir) {
    DeleteTree(FPlatform, path, true);
  } else {
    FPlatform.ClearReadOnly(path);
    FPlatform.DeleteFile(path);
  }
  return !(FPlatform.FileExists(path) || FPlatform.DirExists(path) || FPlatform.IsLink(path));
}

// The running uninstaller cannot delete its own file: it goes after the
// run.
void TRemoval::RemoveInstalledFiles(bool remove_data) {
  const std::string own = FPlatform.ExePath();
  const std::string data_dir = FInstallDir + "\\Data";
  size_t problems = FProblems.size();
  for (const DirEntry& entry : EntriesToDelete()) {
    // After a failure the marks stay, so that running the removal again
    // still finds the folder to be ours.
    if (DeletionRank(entry.name) > 0 && FProblems.size() > problems) break;
    const std::string path = FInstallDir + "\\" + entry.name;
    if ((!remove_data && SameTextAscii(entry.name, "Data")) || SameTextAscii(path, own)) continue;
    if (!RemoveEntry(entry)) Problem("silinemedi: " + path, "  ! Silinemedi: " + path);
  }
  if (FPlatform.DirExists(data_dir) && !remove_data) Log("  Veriler korundu: " + data_dir);
  if (IsPathBelow(own, FInstallDir)) {
    Log("  Kaldırma programı kapanınca silinecek: " + own);
  } else if (remove_data && FProblems.size() == problems && !FPlatform.RemoveDir(FInstallDir) &&
             FPlatform.DirExists(FInstallDir)) {
    Problem("silinemedi: " + FInstallDir, "  ! Silinemedi: " + FInstallDir);
  }
  if (FProblems.size() == problems) Log("  OK");
}

// The entry leads the shop to run the uninstaller again.
void TRemoval::FailOnRemovalProblems() const {
  if (FProblems.empty()) return;
  throw SetupError("Kaldırma tamamlanamadı (" + FProblems.front() +
                   "); kaldırma programını yeniden çalıştırın");
}

// Last, so that a removal cut short before it finds the folder again.
void TRemoval::RemoveUninstallEntry() {
  uint32_t error = 0;
  if (!FPlatform.DeleteLocalMachineKey32(kUninstallKey, &error)) {
    throw SetupError("Program Ekle/Kaldır kaydı silinemedi: " + FPlatform.ErrorText(error));
  }
  Log("  OK");
}

}  // namespace velmor
