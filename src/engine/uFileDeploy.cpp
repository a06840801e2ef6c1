// File deployment: copies the extracted payload tree into the installation
// folder. A new installation copies everything but "Data", a full update
// everything but the protected names, a file update only resources\app.asar
// (with retries and a size check) and its unpacked folder. During an update
// every file and folder goes through the update's transaction (PlaceFile,
// MakeFolder), which keeps the previous ones until the update is complete.
#include <vector>

#include "engine/uSetupEngine.h"
#include "engine/uStepPlan.h"
#include "engine/uUpdateTransaction.h"
#include "platform/delete_tree.h"
#include "platform/winpath.h"

namespace velmor {

namespace {

const char* const kProtectedNames[] = {"Data", "mariadb", "Rapor", "VelmorServis",
                                       "db-config.json"};

bool IsProtectedName(const std::string& name) {
  for (const char* p : kProtectedNames) {
    if (SameTextAscii(name, p)) return true;
  }
  return false;
}

// An update is all or nothing: a file it cannot place, critical or not,
// ends it and the roll-back puts the previous version back. A new
// installation only warns about a non-critical file.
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

}  // namespace

void TSetupEngine::StepCopyFiles() {
  StepHeader(TStepId::kCopyFiles);
  Log("  Kaynak: " + FSourceDir);
  FPlatform.CreateDirs(FInstallDir);
  std::string source_prefix = FSourceDir;
  if (source_prefix.empty() || source_prefix.back() != '\\') source_prefix += '\\';

  if (FIsUpdate && FIsFullUpdate) {
    Log("  [TAM GÜNCELLEME] Tüm dosyalar kopyalanıyor...");
    Log("  Korunan: Data, mariadb, Rapor, VelmorServis, db-config.json");
    CopyTopLevel(source_prefix, true);
  } else if (FIsUpdate) {
    CopyAppAsar(source_prefix);
  } else {
    CopyTopLevel(source_prefix, false);
  }
  Log("  OK");
}

// The entries directly in the source: folders through CopyDirTree, files in
// one attempt each. Skips "Data", and in a full update the protected names.
void TSetupEngine::CopyTopLevel(const std::string& source_prefix, bool full_update) {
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

void TSetupEngine::CopyTopLevelFile(const std::string& src, const std::string& dest,
                                    const std::string& name) {
  uint32_t error = 0;
  if (PlaceFile(src, dest, &error)) return;
  std::string reason = FPlatform.ErrorText(error);
  if (HasExtension(name, {".exe", ".dll", ".asar"})) {
    throw SetupError("Kritik dosya kopyalanamadı: " + name + " - " + reason);
  }
  Log("  ! " + name + ": " + reason);
  if (FUpdate) throw UpdateFileFailure(name, reason);
}

// The file update: app.asar with five attempts and a size check, then the
// unpacked folder when the source has it. During an update the new archive
// is written under a temporary name, and renamed into place (the installed
// one moved to the backup) only when it is complete and of the right size.
void TSetupEngine::CopyAppAsar(const std::string& source_prefix) {
  Log("  [GUNCELLEME] app.asar kopyalaniyor...");
  std::string src_asar = source_prefix + "resources\\app.asar";
  std::string dest_asar = FInstallDir + "\\resources\\app.asar";
  std::string src_unpacked = source_prefix + "resources\\app.asar.unpacked";
  std::string dest_unpacked = FInstallDir + "\\resources\\app.asar.unpacked";

  if (!FPlatform.FileExists(src_asar)) throw SetupError("Kaynak app.asar bulunamadı: " + src_asar);
  MakeFolder(FInstallDir + "\\resources");
  std::string target = dest_asar;
  if (FUpdate) {
    target = dest_asar + ".new";
    FUpdate->NoteNewFile(target);
  }

  bool copied = false, cleared = !FUpdate;
  for (int attempt = 1; attempt <= 5; ++attempt) {
    uint32_t error = 0;
    if (!copied) copied = FPlatform.CopyFile(src_asar, target, &error);
    // An installed archive in use cannot be moved aside: tried again like a
    // copy over it.
    if (copied && !cleared) cleared = FUpdate->MoveToBackup(dest_asar, &error);
    if (copied && cleared) {
      Log("  Yeni app.asar kopyalandı");
      break;
    }
    if (attempt == 5) {
      throw SetupError("app.asar kopyalanamadı (5 deneme): " + FPlatform.ErrorText(error));
    }
    Log("  ! app.asar kilitli, tekrar deneniyor (" + std::to_string(attempt) + "/5)...");
    Pause(attempt * 2000);
  }

  if (!FPlatform.FileExists(target)) throw SetupError("app.asar kopyalama başarısız!");
  uint64_t dest_size = ListedSize(target);
  if (ListedSize(src_asar) != dest_size) throw SetupError("app.asar boyut uyuşmazlığı!");
  uint32_t error = 0;
  if (FUpdate && !FUpdate->RenameNew(target, dest_asar, &error)) {
    throw SetupError("app.asar kopyalama başarısız!");
  }
  Log("  app.asar doğrulandı (" + std::to_string(dest_size / 1024) + " KB)");

  if (FPlatform.DirExists(src_unpacked)) {
    Log("  [klasor] app.asar.unpacked");
    CopyDirTree(src_unpacked, dest_unpacked);
    Log("  app.asar.unpacked OK");
  } else {
    Log("  app.asar.unpacked kaynakta yok - atlanıyor");
  }
}

// The size of a file as its folder's listing gives it; 0 when it cannot be
// listed.
uint64_t TSetupEngine::ListedSize(const std::string& path) {
  std::vector<DirEntry> entries;
  if (!FPlatform.ListDir(FolderPart(path), &entries)) return 0;
  std::string name = FileNamePart(path);
  for (const DirEntry& entry : entries) {
    if (!entry.is_dir && SameTextAscii(entry.name, name)) return entry.size;
  }
  return 0;
}

// Copies one folder recursively. Critical files (.asar, .exe, .dll, .node)
// get five attempts and end the run when they never copy; other files get
// one attempt and a warning. Counters are per folder level.
void TSetupEngine::CopyDirTree(const std::string& src_dir, const std::string& dest_dir) {
  if (!FPlatform.DirExists(src_dir)) return;
  MakeFolder(dest_dir);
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

// One file of CopyDirTree with its attempts. Returns false for a non-critical
// file that was given up in a new installation; throws for a critical one
// and for any file of an update. During an update a
// failed attempt has already put the previous file back, so it is never
// deleted before the next one.
bool TSetupEngine::CopyTreeFile(const std::string& src, const std::string& dest,
                                const std::string& name) {
  bool critical = HasExtension(name, {".asar", ".exe", ".dll", ".node"});
  int attempts = critical ? 5 : 1;
  for (int attempt = 1; attempt <= attempts; ++attempt) {
    if (critical && attempt > 1 && !FUpdate && FPlatform.FileExists(dest)) {
      FPlatform.DeleteFile(dest);
      Pause(500);
    }
    uint32_t error = 0;
    if (PlaceFile(src, dest, &error)) return true;
    if (attempt < attempts) {
      Log("  ! " + name + " kilitli, tekrar deneniyor (" + std::to_string(attempt) + "/5)...");
      Pause(attempt * 1000);
      continue;
    }
    std::string reason = FPlatform.ErrorText(error);
    Log("  ! " + name + ": " + reason);
    if (critical) throw SetupError("Kritik dosya kopyalanamadı: " + name + " - " + reason);
    if (FUpdate) throw UpdateFileFailure(name, reason);
  }
  return false;
}

void TSetupEngine::DeleteDirRecursive(Platform& platform, const std::string& dir) {
  DeleteTree(platform, dir);
}

}  // namespace velmor
