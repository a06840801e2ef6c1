#include "engine/backup_leftovers.h"

#include <vector>

#include "engine/update_journal.h"
#include "platform/delete_tree.h"
#include "platform/winpath.h"

namespace velmor {

namespace {

constexpr size_t kHexDigits = 16;
// New names tried for the folder moved aside before giving up.
constexpr int kAsideAttempts = 4;

bool AnyExists(Platform& platform, const std::string& path) {
  return platform.FileExists(path) || platform.DirExists(path);
}

std::string Prefix() { return std::string(TUpdateJournal::kBackupName) + "-"; }

// Moves every file below from to the same place below to, one by one:
// Windows refuses to rename a folder that holds a file in use, but renames
// the file itself. Links are left (DeleteTree has removed them already).
void MoveFilesAside(Platform& platform, const std::string& from, const std::string& to) {
  std::vector<DirEntry> entries;
  if (!platform.ListDir(from, &entries)) return;
  platform.CreateDirs(to);
  for (const DirEntry& entry : entries) {
    if (entry.is_link) continue;
    std::string src = from + "\\" + entry.name;
    std::string dest = to + "\\" + entry.name;
    uint32_t error = 0;
    if (entry.is_dir) MoveFilesAside(platform, src, dest);
    else platform.Rename(src, dest, &error);
  }
}

// Marks what is left below dir for deletion at the next start, files before
// the folders that hold them, and logs each file.
void MarkForReboot(Platform& platform, const std::string& dir, const TLeftoverLog& log) {
  std::vector<DirEntry> entries;
  if (platform.ListDir(dir, &entries)) {
    for (const DirEntry& entry : entries) {
      std::string path = dir + "\\" + entry.name;
      if (entry.is_dir && !entry.is_link) {
        MarkForReboot(platform, path, log);
        continue;
      }
      bool marked = platform.DeleteAtReboot(path);
      if (log) {
        log("  ! UYARI: Önceki sürümün dosyası silinemedi (kullanımda): " + path +
            (marked ? " - bilgisayar yeniden başlatıldığında silinecek"
                    : " - bir sonraki güncellemede yeniden silinecek"));
      }
    }
  }
  platform.DeleteAtReboot(dir);
}

}  // namespace

std::string LeftoverName(const std::string& hex) { return Prefix() + hex; }

bool IsLeftoverName(const std::string& name) {
  std::string prefix = Prefix();
  if (name.size() != prefix.size() + kHexDigits ||
      !SameTextAscii(name.substr(0, prefix.size()), prefix)) {
    return false;
  }
  for (size_t i = prefix.size(); i < name.size(); ++i) {
    char c = name[i];
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

bool ClearCommittedBackup(Platform& platform, const std::string& install_dir,
                          const TLeftoverLog& log) {
  std::string backup = install_dir + "\\" + TUpdateJournal::kBackupName;
  DeleteTree(platform, backup, true);
  if (!AnyExists(platform, backup)) return true;
  // Only a folder is moved aside: a file or a link of that name is no
  // backup of ours (DeleteTree removes a link as a link).
  if (!platform.DirExists(backup) || platform.IsLink(backup)) return false;
  std::string aside;
  for (int attempt = 0; attempt < kAsideAttempts && aside.empty(); ++attempt) {
    std::string name = install_dir + "\\" + LeftoverName(platform.RandomHex());
    if (!AnyExists(platform, name)) aside = name;
  }
  if (aside.empty()) return false;
  uint32_t error = 0;
  if (!platform.Rename(backup, aside, &error)) {
    MoveFilesAside(platform, backup, aside);
    DeleteTree(platform, backup, true);
    // Folders made for files that would not move either.
    DeleteTree(platform, aside, true);
  }
  if (platform.DirExists(aside)) MarkForReboot(platform, aside, log);
  return !AnyExists(platform, backup);
}

void SweepLeftovers(Platform& platform, const std::string& install_dir) {
  std::vector<DirEntry> entries;
  if (!platform.ListDir(install_dir, &entries)) return;
  for (const DirEntry& entry : entries) {
    std::string path = install_dir + "\\" + entry.name;
    if (entry.is_dir && !entry.is_link && IsLeftoverName(entry.name) &&
        platform.HasTrustedOwner(path)) {
      DeleteTree(platform, path, true);
    }
  }
}

}  // namespace velmor
