#include "engine/uSetupEngine.h"

#include <cstring>

#include "engine/install_folder.h"
#include "engine/install_marks.h"
#include "engine/product_names.h"
#include "engine/update_transaction.h"
#include "platform/delete_tree.h"
#include "platform/winpath.h"

namespace velmor {

TSetupEngine::TSetupEngine(Platform& platform) : FPlatform(platform) {}

TSetupEngine::~TSetupEngine() {
  // From here on no event is raised; a run under way ends at its next
  // cancellation check, and we wait for it.
  FDestroying.store(true);
  FCancelled.store(true);
  if (FThread.joinable()) FThread.join();
}

void TSetupEngine::DetectExistingInstall() {
  FEdition = FAskedEdition ? FAskedEdition
                           : &EditionRow(ReadInstallerName(FileNamePart(FPlatform.ExePath())).edition);
  FMode = FEdition->mode;
  FFoundKeptData = false;
  if (FEdition->mode_over_installation == FEdition->mode) return;
  // Only an earlier installation leaves the database's data folder behind;
  // without the application beside it (it was removed, the data kept) it is
  // a new installation that finds its old tables.
  bool has_data = FPlatform.DirExists(DataDir() + "\\" + kDatabaseName);
  bool has_app = HasInstallation();
  if (has_data && has_app) FMode = FEdition->mode_over_installation;
  // A new installation cut short made the database itself: it is made
  // anew, not kept from an earlier installation.
  FFoundKeptData = has_data && !has_app && !IsUnfinishedNewInstall(FPlatform, FInstallDir);
}

bool TSetupEngine::HasInstallation() const {
  return velmor::HasInstallation(FPlatform, FInstallDir);
}

bool TSetupEngine::HasInstalledApplication() const {
  return velmor::HasInstalledApplication(FPlatform, FInstallDir);
}

void TSetupEngine::Execute() {
  FCancelled.store(false);
  FThread = std::thread([this] { RunInstall(); });
}

void TSetupEngine::DeleteDirRecursive(Platform& platform, const std::string& dir) {
  DeleteTree(platform, dir);
}

bool TSetupEngine::IsSafePassword(const std::string& pw) {
  if (pw.empty()) return false;
  for (char c : pw) {
    bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!alnum && (c == 0 || std::strchr("_-.@#%+=!?*,:~", c) == nullptr)) return false;
  }
  return true;
}

void TSetupEngine::Log(const std::string& msg) {
  if (FDestroying.load() || !FOnLog) return;
  FOnLog(msg);
}

void TSetupEngine::Progress(int percent, const std::string& step) {
  if (FDestroying.load() || !FOnProgress) return;
  FOnProgress(percent, step);
}

void TSetupEngine::Finish(bool success, const std::string& error_msg) {
  if (FDestroying.load() || !FOnFinished) return;
  FOnFinished(success, error_msg);
}

void TSetupEngine::CheckCancelled() {
  if (FCancelled.load()) throw SetupError("Kullanıcı tarafından iptal edildi");
}

}  // namespace velmor
