// File deployment (file_deploy.h): the copy of the payload tree, each file
// with its attempts, and the failures that end the run.
#include "engine/file_deploy.h"

#include <vector>

#include "engine/product_names.h"
#include "engine/retry.h"
#include "engine/uSetupEngine.h"
#include "platform/disk_full.h"
#include "platform/winpath.h"

namespace velmor {

namespace {

const char* const kProtectedNames[] = {"Data", "mariadb", "Rapor", kSyncFolderName,
                                       "db-config.json"};

// The protected names as the log lists them: "Data, mariadb, ...".
std::string ProtectedNamesText() {
  std::string text;
  for (const char* name : kProtectedNames) text += (text.empty() ? "" : ", ") + std::string(name);
  return text;
}

bool IsProtectedName(const std::string& name) {
  for (const char* p : kProtectedNames) {
    if (SameTextAscii(name, p)) return true;
  }
  return false;
}

// The failure of an update (whose placer requires every file) that could
// not place a file, critical or not.
SetupError UpdateFileFailure(const std::string& name, const std::string& reason) {
  return SetupError("Güncellemede dosya kopyalanamadı: " + name + " - " + reason);
}

bool HasExtension(const std::string& name, std::initializer_list<const char*> exts) {
  std::string ext = ExtensionOf(name);
  for (const char* e : exts) {
    if (SameTextAscii(ext, e)) return true;
  }
  return false;
}

// The size of a file as its folder's listing gives it; 0 when it cannot be
// listed.
uint64_t ListedSize(Platform& platform, const std::string& path) {
  std::vector<DirEntry> entries;
  if (!platform.ListDir(FolderPart(path), &entries)) return 0;
  std::string name = FileNamePart(path);
  for (const DirEntry& entry : entries) {
    if (!entry.is_dir && SameTextAscii(entry.name, name)) return entry.size;
  }
  return 0;
}

// A copy that found the disk full ends the step at once: trying again frees
// no room. What the copy left at `partial` (a file written only in part) is
// deleted first; an update's placer has already put the previous file back
// at dest, so it passes nothing.
[[noreturn]] void FailDiskFull(Platform& platform, const std::string& src, const std::string& dest,
                               const std::string& partial) {
  if (!partial.empty() && platform.FileExists(partial)) platform.DeleteFile(partial);
  throw SetupError(DiskFullText(platform, dest, ListedSize(platform, src)));
}

}  // namespace

// The source's line, the copy the mode's policy asks for, then "  OK".
void TFileDeploy::CopyFiles(const std::string& source_dir, const TModeRow& mode) {
  Log("  Kaynak: " + source_dir);
  FPlatform.CreateDirs(FInstallDir);
  std::string source_prefix = source_dir;
  if (source_prefix.empty() || source_prefix.back() != '\\') source_prefix += '\\';

  switch (mode.copy) {
    case TCopyPolicy::kAllButProtected:
      Log("  " + std::string(mode.log_tag) + "Tüm dosyalar kopyalanıyor...");
      Log("  Korunan: " + ProtectedNamesText());
      CopyTopLevel(source_prefix, true);
      break;
    case TCopyPolicy::kArchiveOnly: CopyAppAsar(source_prefix); break;
    case TCopyPolicy::kAllButData: CopyTopLevel(source_prefix, false); break;
    case TCopyPolicy::kNothing: break;
  }
  Log("  OK");
}

// A placement that found the disk full ends the step (FailDiskFull); with
// undo off the placer may have left part of the file at dest.
void TFileDeploy::FailIfDiskFull(const std::string& src, const std::string& dest, uint32_t error) {
  if (!IsDiskFull(FPlatform, error)) return;
  FailDiskFull(FPlatform, src, dest, FPlacer.UndoOn() ? "" : dest);
}

// The entries directly in the source: folders through CopyDirTree, files in
// one attempt each. Skips "Data", and in a full update the protected names.
void TFileDeploy::CopyTopLevel(const std::string& source_prefix, bool full_update) {
  std::vector<DirEntry> entries;
  FPlatform.ListDir(source_prefix, &entries);
  for (const DirEntry& entry : entries) {
    bool skipped = full_update ? IsProtectedName(entry.name) : SameTextAscii(entry.name, "Data");
    if (skipped) continue;
    std::string src = source_prefix + entry.name;
    std::string dest = FInstallDir + "\\" + entry.name;
    if (entry.is_dir) {
      Log("  [klasor] " + entry.name);
      CopyDirTree(src, dest);
    } else {
      CopyTopLevelFile(src, dest, entry.name);
    }
  }
}

// One file directly in the source, in one attempt. A critical one (.exe,
// .dll, .asar) that cannot be placed ends the run; another one is warned
// about, and ends the run too when the placer requires every file.
void TFileDeploy::CopyTopLevelFile(const std::string& src, const std::string& dest,
                                   const std::string& name) {
  uint32_t error = 0;
  if (FPlacer.PlaceFile(src, dest, &error)) return;
  FailIfDiskFull(src, dest, error);
  std::string reason = FPlatform.ErrorText(error);
  if (HasExtension(name, {".exe", ".dll", ".asar"})) {
    throw SetupError("Kritik dosya kopyalanamadı: " + name + " - " + reason);
  }
  Log("  ! " + name + ": " + reason);
  if (FPlacer.EveryFileRequired()) throw UpdateFileFailure(name, reason);
}

// The file update: app.asar with five attempts and a size check, then the
// unpacked folder when the source has it. During an update the new archive
// is staged under a temporary name, and published (the installed one moved
// to the backup) only when it is complete and of the right size; in a new
// installation it is copied over the installed one.
void TFileDeploy::CopyAppAsar(const std::string& source_prefix) {
  Log("  [GUNCELLEME] app.asar kopyalaniyor...");
  std::string src_asar = source_prefix + kAppArchivePath;
  std::string dest_asar = FInstallDir + "\\" + kAppArchivePath;
  std::string src_unpacked = src_asar + kUnpackedSuffix;
  std::string dest_unpacked = dest_asar + kUnpackedSuffix;

  if (!FPlatform.FileExists(src_asar)) throw SetupError("Kaynak app.asar bulunamadı: " + src_asar);
  FPlacer.MakeFolder(FInstallDir + "\\resources");
  std::string target = FPlacer.StagingPath(dest_asar);

  bool copied = false, cleared = false;
  uint32_t error = 0;
  auto attempt = [&](int) {
    error = 0;
    if (!copied) copied = FPlatform.CopyFile(src_asar, target, &error);
    if (!copied && IsDiskFull(FPlatform, error)) FailDiskFull(FPlatform, src_asar, dest_asar, target);
    // An installed archive in use cannot be moved aside: tried again like a
    // copy over it.
    if (copied && !cleared) cleared = FPlacer.ClearTarget(dest_asar, &error);
    return copied && cleared;
  };
  auto note = [&](int n) {
    Log("  ! app.asar kilitli, tekrar deneniyor (" + std::to_string(n) + "/5)...");
  };
  if (!Retry(FPlatform, 5, GrowingPause(2000), attempt, note)) {
    throw SetupError("app.asar kopyalanamadı (5 deneme): " + FPlatform.ErrorText(error));
  }
  Log("  Yeni app.asar kopyalandı");

  if (!FPlatform.FileExists(target)) throw SetupError("app.asar kopyalama başarısız!");
  uint64_t dest_size = ListedSize(FPlatform, target);
  if (ListedSize(FPlatform, src_asar) != dest_size) throw SetupError("app.asar boyut uyuşmazlığı!");
  error = 0;
  if (!FPlacer.Publish(target, dest_asar, &error)) throw SetupError("app.asar kopyalama başarısız!");
  Log("  app.asar doğrulandı (" + std::to_string(dest_size / 1024) + " KB)");

  if (FPlatform.DirExists(src_unpacked)) {
    Log("  [klasor] app.asar.unpacked");
    CopyDirTree(src_unpacked, dest_unpacked);
    Log("  app.asar.unpacked OK");
  } else {
    Log("  app.asar.unpacked kaynakta yok - atlanıyor");
  }
}

// Copies one folder recursively. Critical files (.asar, .exe, .dll, .node)
// get five attempts and end the run when they never copy; other files get
// one attempt and a warning. Counters are per folder level.
void TFileDeploy::CopyDirTree(const std::string& src_dir, const std::string& dest_dir) {
  if (!FPlatform.DirExists(src_dir)) return;
  FPlacer.MakeFolder(dest_dir);
  int32_t copied = 0;
  int32_t given_up = 0;
  std::vector<DirEntry> entries;
  FPlatform.ListDir(src_dir, &entries);
  for (const DirEntry& entry : entries) {
    std::string src = src_dir + "\\" + entry.name;
    std::string dest = dest_dir + "\\" + entry.name;
    if (entry.is_dir) {
      CopyDirTree(src, dest);
      continue;
    }
    if (CopyTreeFile(src, dest, entry.name)) {
      ++copied;
      if (copied % 50 == 0) Log("  ... " + std::to_string(copied) + " dosya kopyalandı");
    } else {
      ++given_up;
    }
  }
  if (given_up > 0) Log("  ! UYARI: " + std::to_string(given_up) + " dosya kopyalanamadı");
}

// One file of CopyDirTree with its attempts, their pauses growing by a
// second. Returns false for a non-critical file that was given up when the
// placer does not require every file; throws for a critical one and for
// any file when it does. Before a retry the placer clears what a failed
// attempt left (never a previous file it keeps for an update), and the
// system is given half a second after a deletion.
bool TFileDeploy::CopyTreeFile(const std::string& src, const std::string& dest,
                               const std::string& name) {
  bool critical = HasExtension(name, {".asar", ".exe", ".dll", ".node"});
  uint32_t error = 0;
  auto attempt = [&](int n) {
    if (n > 1 && FPlacer.ClearForRetry(dest)) FRunner.Pause(500);
    error = 0;
    if (FPlacer.PlaceFile(src, dest, &error)) return true;
    FailIfDiskFull(src, dest, error);
    return false;
  };
  auto note = [&](int n) {
    Log("  ! " + name + " kilitli, tekrar deneniyor (" + std::to_string(n) + "/5)...");
  };
  if (Retry(FPlatform, critical ? 5 : 1, GrowingPause(1000), attempt, note)) return true;
  std::string reason = FPlatform.ErrorText(error);
  Log("  ! " + name + ": " + reason);
  if (critical) throw SetupError("Kritik dosya kopyalanamadı: " + name + " - " + reason);
  if (FPlacer.EveryFileRequired()) throw UpdateFileFailure(name, reason);
  return false;
}

}  // namespace velmor
