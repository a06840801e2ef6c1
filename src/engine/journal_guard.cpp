#include "engine/journal_guard.h"

#include <cstdio>

#include "engine/backup_leftovers.h"
#include "engine/product_names.h"
#include "platform/winpath.h"

namespace velmor {

namespace {

// A component that Windows could read as another one (trailing dots and
// blanks are dropped there) or that reaches out of its folder.
bool IsSafeComponent(const std::string& part) {
  if (part.empty() || part.back() == '.' || part.back() == ' ') return false;
  for (unsigned char c : part) {
    if (c < 0x20 || c == 0x7F) return false;
    switch (c) {
      case ':': case '/': case '*': case '?': case '"': case '<': case '>': case '|':
        return false;
      default:
        break;
    }
  }
  return true;
}

// The first component names a file of the transaction itself, or a
// committed update's backup moved aside.
bool IsTransactionFile(const std::string& first) {
  return SameTextAscii(first, TUpdateJournal::kFileName) ||
         SameTextAscii(first, TUpdateJournal::kBackupName) || IsLeftoverName(first);
}

// Some folder from below root down to root\rel itself is a link.
bool CrossesLink(Platform& platform, const std::string& root, const std::string& rel) {
  for (size_t end = rel.find('\\');; end = rel.find('\\', end + 1)) {
    if (platform.IsLink(root + "\\" + rel.substr(0, end))) return true;
    if (end == std::string::npos) return false;
  }
}

}  // namespace

bool IsSafeJournalPath(const std::string& rel) {
  size_t start = 0;
  for (size_t end;; start = end + 1) {
    end = rel.find('\\', start);
    std::string part = rel.substr(start, end == std::string::npos ? end : end - start);
    if (!IsSafeComponent(part)) return false;
    if (start == 0 && IsTransactionFile(part)) return false;
    if (end == std::string::npos) return true;
  }
}

bool IsJournalService(const std::string& name) { return name == kSyncServiceName; }

std::string JournalEntryRefusal(Platform& platform, const std::string& install_dir,
                                const JournalEntry& entry) {
  if (entry.kind == 'S') return IsJournalService(entry.path) ? "" : "bilinmeyen servis";
  if (!IsSafeJournalPath(entry.path) || (entry.kind == 'M' && !IsSafeJournalPath(entry.to))) {
    return "kurulum klasörü dışına çıkan ya da geçersiz yol";
  }
  std::string backup = std::string(TUpdateJournal::kBackupName) + "\\" + entry.path;
  if (CrossesLink(platform, install_dir, entry.path) ||
      (entry.kind == 'M' && CrossesLink(platform, install_dir, entry.to)) ||
      (entry.kind == 'R' && CrossesLink(platform, install_dir, backup))) {
    return "yol bir bağlantıdan (junction/symlink) geçiyor";
  }
  std::string backup_path = install_dir + "\\" + backup;
  if (entry.kind == 'R' && (platform.FileExists(backup_path) || platform.DirExists(backup_path)) &&
      !platform.HasTrustedOwner(backup_path)) {
    return "yedeğin sahibi yönetici değil";
  }
  return "";
}

std::string JournalFileRefusal(Platform& platform, const std::string& install_dir,
                               const std::string& journal_path) {
  if (platform.IsLink(install_dir) || platform.IsLink(journal_path)) {
    return "kayıt ya da kurulum klasörü bir bağlantı (junction/symlink)";
  }
  if (!platform.HasTrustedOwner(journal_path)) return "kaydın sahibi yönetici değil";
  return "";
}

std::string ShownJournalLine(const JournalEntry& entry) {
  return ShowControlCharacters(TUpdateJournal::Format(entry.kind, entry.path, entry.to), false);
}

}  // namespace velmor
