#include "engine/backup_rotation.h"

#include <algorithm>
#include <tuple>

#include "engine/product_names.h"
#include "platform/winpath.h"

namespace velmor {

namespace {

constexpr char kBackupExtension[] = ".sql.gz";
constexpr size_t kDateDigits = 8;
constexpr size_t kTimeDigits = 6;
// The highest suffix a backup of one second gets.
constexpr int kMaxNth = 99;

// A backup's file name and what it says: the time (yyyymmddhhnnss) and
// which backup of that second it is.
struct BackupStamp {
  std::string name;
  std::string time;
  int nth = 1;
};

bool IsDigits(const std::string& text) {
  return !text.empty() && std::all_of(text.begin(), text.end(),
                                      [](char c) { return c >= '0' && c <= '9'; });
}

std::string Prefix() { return std::string(kDatabaseName) + "_"; }

// The suffix's number (2 to kMaxNth, written without leading zeros, as
// BackupFileName writes it); 0 for anything else.
int NthOfSuffix(const std::string& digits) {
  if (!IsDigits(digits) || digits[0] == '0' || digits.size() > 2) return 0;
  int nth = std::stoi(digits);
  return nth >= 2 && nth <= kMaxNth ? nth : 0;
}

// What a backup's file name says; nothing for any other name.
std::optional<BackupStamp> ParseBackupName(const std::string& name) {
  const std::string prefix = Prefix();
  const std::string ext = kBackupExtension;
  const size_t fixed = prefix.size() + kDateDigits + 1 + kTimeDigits;
  if (name.size() < fixed + ext.size() ||
      !SameTextAscii(name.substr(0, prefix.size()), prefix) ||
      !SameTextAscii(name.substr(name.size() - ext.size()), ext)) {
    return std::nullopt;
  }
  std::string date = name.substr(prefix.size(), kDateDigits);
  std::string time = name.substr(prefix.size() + kDateDigits + 1, kTimeDigits);
  if (!IsDigits(date) || name[prefix.size() + kDateDigits] != '_' || !IsDigits(time)) {
    return std::nullopt;
  }
  BackupStamp stamp{name, date + time, 1};
  std::string rest = name.substr(fixed, name.size() - ext.size() - fixed);
  if (rest.empty()) return stamp;
  stamp.nth = rest[0] == '_' ? NthOfSuffix(rest.substr(1)) : 0;
  if (stamp.nth == 0) return std::nullopt;
  return stamp;
}

// The backups in folder with what their names say, newest first.
std::vector<BackupStamp> ListStamps(Platform& platform, const std::string& folder) {
  std::vector<DirEntry> entries;
  std::vector<BackupStamp> stamps;
  if (!platform.ListDir(folder, &entries)) return stamps;
  for (const DirEntry& entry : entries) {
    if (entry.is_dir || entry.is_link) continue;
    if (std::optional<BackupStamp> stamp = ParseBackupName(entry.name)) stamps.push_back(*stamp);
  }
  std::sort(stamps.begin(), stamps.end(), [](const BackupStamp& a, const BackupStamp& b) {
    return std::tie(a.time, a.nth, a.name) > std::tie(b.time, b.nth, b.name);
  });
  return stamps;
}

}  // namespace

std::string BackupFolder(const std::string& install_dir) {
  return install_dir + "\\" + kBackupFolderName;
}

std::string BackupFileName(const std::string& timestamp, int nth) {
  if (timestamp.size() != kDateDigits + kTimeDigits || !IsDigits(timestamp)) return "";
  std::string name = Prefix() + timestamp.substr(0, kDateDigits) + "_" +
                     timestamp.substr(kDateDigits);
  if (nth > 1) {
    name += '_';
    name += std::to_string(nth);
  }
  return name + kBackupExtension;
}

std::optional<std::string> NewBackupPath(Platform& platform, const std::string& folder) {
  std::string timestamp = platform.LocalTimestamp();
  for (int nth = 1; nth <= kMaxNth; ++nth) {
    std::string name = BackupFileName(timestamp, nth);
    if (name.empty()) return std::nullopt;
    std::string path = folder + "\\" + name;
    if (!platform.FileExists(path) && !platform.DirExists(path)) return path;
  }
  return std::nullopt;
}

std::vector<std::string> ListBackups(Platform& platform, const std::string& folder) {
  std::vector<std::string> names;
  for (const BackupStamp& stamp : ListStamps(platform, folder)) names.push_back(stamp.name);
  return names;
}

std::vector<std::string> PruneBackups(Platform& platform, const std::string& folder, size_t keep,
                                      const TLogLine& log) {
  std::vector<BackupStamp> stamps = ListStamps(platform, folder);
  std::vector<std::string> left;
  // Oldest first, down to the newest `keep` (at least one).
  for (size_t i = stamps.size(); i > std::max<size_t>(keep, 1); --i) {
    std::string path = folder + "\\" + stamps[i - 1].name;
    if (platform.DeleteFile(path)) continue;
    left.push_back(path);
    if (log) log("  ! UYARI: Eski yedek silinemedi: " + path);
  }
  return left;
}

}  // namespace velmor
