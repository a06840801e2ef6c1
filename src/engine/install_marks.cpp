#include "engine/install_marks.h"

#include <vector>

#include "engine/journal_guard.h"
#include "engine/product_names.h"
#include "platform/winpath.h"

namespace velmor {

namespace {

std::string UnfinishedPath(const std::string& install_dir) {
  return install_dir + "\\" + kUnfinishedInstallMark;
}

std::string InitialisedPath(const std::string& install_dir) {
  return install_dir + "\\Data\\" + kInitialisedMark;
}

// The mark is there and was written by an administrator, through no link:
// the update journal's checks (the folder and the file no link, the owner
// an administrator), and the Data folder no link either.
bool TrustedMark(Platform& platform, const std::string& install_dir, const std::string& path) {
  if (!platform.FileExists(path) || platform.IsLink(FolderPart(path))) return false;
  return JournalFileRefusal(platform, install_dir, path).empty();
}

// A mark made anew: whatever had its name (a link, a file of someone
// else's) goes first, so that the write lands in a new file of ours.
bool WriteMark(Platform& platform, const std::string& path, const std::string& text,
               uint32_t* error) {
  platform.DeleteFile(path);
  if (platform.FileExists(path) || platform.IsLink(path)) {
    if (error) *error = 5;  // ERROR_ACCESS_DENIED
    return false;
  }
  return platform.AppendDurably(path, text, error);
}

// The folders the server's initialisation makes in its data folder.
bool IsServerSystemFolder(const std::string& name) {
  for (const char* own : {"mysql", "performance_schema", "sys", "test"}) {
    if (SameTextAscii(name, own)) return true;
  }
  return false;
}

}  // namespace

bool IsUnfinishedNewInstall(Platform& platform, const std::string& install_dir) {
  return TrustedMark(platform, install_dir, UnfinishedPath(install_dir));
}

bool MarkNewInstallUnfinished(Platform& platform, const std::string& install_dir,
                              uint32_t* error) {
  return WriteMark(platform, UnfinishedPath(install_dir),
                   "VelmorPay yeni kurulumu tamamlanmadı\r\n", error);
}

bool ClearUnfinishedMark(Platform& platform, const std::string& install_dir) {
  const std::string path = UnfinishedPath(install_dir);
  return platform.DeleteFile(path) || !platform.FileExists(path);
}

bool IsInitialisedMarked(Platform& platform, const std::string& install_dir) {
  return TrustedMark(platform, install_dir, InitialisedPath(install_dir));
}

bool MarkInitialised(Platform& platform, const std::string& install_dir, uint32_t* error) {
  return WriteMark(platform, InitialisedPath(install_dir), "MariaDB init tamamlandı\r\n", error);
}

bool IsHalfMadeInit(Platform& platform, const std::string& install_dir) {
  const std::string data = install_dir + "\\Data";
  if (!IsUnfinishedNewInstall(platform, install_dir) || IsInitialisedMarked(platform, install_dir)) {
    return false;
  }
  if (platform.IsLink(data)) return false;
  std::vector<DirEntry> entries;
  if (!platform.ListDir(data, &entries)) return false;
  for (const DirEntry& entry : entries) {
    if (entry.is_link) return false;
    if (entry.is_dir && !IsServerSystemFolder(entry.name)) return false;
  }
  return true;
}

}  // namespace velmor
