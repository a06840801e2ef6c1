#include "engine/update_transaction.h"

#include "engine/backup_leftovers.h"
#include "engine/journal_guard.h"
#include "engine/uSetupEngine.h"
#include "platform/delete_tree.h"
#include "platform/winpath.h"

namespace velmor {

namespace {

std::string LowerAscii(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

bool AnyExists(Platform& platform, const std::string& path) {
  return platform.FileExists(path) || platform.DirExists(path);
}

}  // namespace

TUpdateTransaction::TUpdateTransaction(Platform& platform, std::string install_dir,
                                       std::function<void(const std::string&)> log)
    : platform_(platform),
      install_dir_(std::move(install_dir)),
      journal_(platform, install_dir_),
      log_(std::move(log)) {}

void TUpdateTransaction::Begin() {
  platform_.CreateDirs(install_dir_);
  // Without a journal the backup belongs to a committed update. A file left
  // in it would stand for the previous version of its path: a roll-back of
  // this update would put it back over the one installed now. What cannot
  // be deleted (a program still runs from it) is moved aside.
  std::string backup = install_dir_ + "\\" + TUpdateJournal::kBackupName;
  SweepLeftovers(platform_, install_dir_);
  if (!ClearCommittedBackup(platform_, install_dir_, log_)) {
    throw SetupError("Önceki güncellemenin yedeği silinemedi, güncelleme başlatılmadı: " + backup);
  }
  journal_.Start();
}

void TUpdateTransaction::NoteStoppedService(const std::string& service) { Note('S', service); }

void TUpdateTransaction::CreateFolder(const std::string& dir) {
  if (platform_.DirExists(dir)) return;
  // The missing folders from the top down, so that a roll-back (which goes
  // backwards) removes the deepest first.
  std::vector<std::string> missing;
  for (std::string d = dir; d.size() > install_dir_.size() && !platform_.DirExists(d);
       d = FolderPart(d)) {
    missing.push_back(d);
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) Note('C', Relative(*it));
  platform_.CreateDirs(dir);
}

bool TUpdateTransaction::ReplaceFile(const std::string& src, const std::string& dest,
                                     uint32_t* error) {
  std::string rel = Relative(dest);
  bool had_file = platform_.FileExists(dest);
  if (had_file) {
    if (!MoveToBackup(dest, error)) return false;
  } else {
    Note('A', rel);
  }
  if (platform_.CopyFile(src, dest, error)) {
    written_.push_back(dest);
    return true;
  }
  // A copy cut short may leave part of a file behind.
  platform_.DeleteFile(dest);
  if (had_file) {
    uint32_t back_error = 0;
    if (!platform_.Rename(BackupPath(dest), dest, &back_error)) {
      throw SetupError("Önceki dosya geri konamadı: " + dest + " - " +
                       platform_.ErrorText(back_error));
    }
  }
  return false;
}

bool TUpdateTransaction::MoveToBackup(const std::string& path, uint32_t* error) {
  if (!AnyExists(platform_, path)) return true;
  std::string backup = BackupPath(path);
  Note('R', Relative(path));
  platform_.CreateDirs(FolderPart(backup));
  return platform_.Rename(path, backup, error);
}

bool TUpdateTransaction::Move(const std::string& from, const std::string& to, uint32_t* error) {
  Note('M', Relative(from), Relative(to));
  return platform_.Rename(from, to, error);
}

void TUpdateTransaction::NoteNewFile(const std::string& path) { Note('A', Relative(path)); }

bool TUpdateTransaction::RenameNew(const std::string& temp, const std::string& dest,
                                   uint32_t* error) {
  // A dest moved to the backup is covered by its R entry, whose undo
  // deletes what stands at dest.
  std::string rel = Relative(dest);
  if (!Noted('R', rel)) Note('A', rel);
  if (!platform_.Rename(temp, dest, error)) return false;
  written_.push_back(dest);
  return true;
}

void TUpdateTransaction::Commit() {
  // What the update wrote is on the disk before the journal goes: a power
  // cut right after the commit must find whole files, with no journal and no
  // backup left to undo it. The whole volume at once when it can be had
  // (administrator rights), else each file written. The volume's flush
  // also writes out the renames; NTFS keeps its own records in order.
  if (!platform_.FlushVolume(install_dir_)) {
    for (const std::string& path : written_) {
      if (!platform_.FlushFile(path)) throw SetupError("Güncelleme diske yazılamadı: " + path);
    }
  }
  if (!journal_.Remove()) {
    throw SetupError("Güncelleme kaydı silinemedi: " + journal_.Path());
  }
  std::string backup = install_dir_ + "\\" + TUpdateJournal::kBackupName;
  if (!ClearCommittedBackup(platform_, install_dir_, log_) && log_) {
    log_("  ! UYARI: Önceki sürümün yedeği silinemedi: " + backup);
  }
  SweepLeftovers(platform_, install_dir_);
}

std::string TUpdateTransaction::BackupPath(const std::string& path) const {
  return install_dir_ + "\\" + TUpdateJournal::kBackupName + "\\" + Relative(path);
}

std::string TUpdateTransaction::Relative(const std::string& path) const {
  size_t n = install_dir_.size();
  if (path.size() <= n + 1 || path[n] != '\\' || !SameTextAscii(path.substr(0, n), install_dir_)) {
    throw SetupError("Kurulum klasörü dışında bir yol: " + path);
  }
  return path.substr(n + 1);
}

void TUpdateTransaction::Note(char kind, const std::string& rel, const std::string& to) {
  std::string key = std::string(1, kind) + LowerAscii(rel) + "\t" + LowerAscii(to);
  if (!noted_.insert(key).second) return;
  journal_.Add(kind, rel, to);
}

bool TUpdateTransaction::Noted(char kind, const std::string& rel) const {
  return noted_.count(std::string(1, kind) + LowerAscii(rel) + "\t") > 0;
}

namespace {

// Deletes a file, clearing its read-only attribute when that is what kept
// it (a payload may carry read-only files, and copies keep the attribute).
void DeleteEvenReadOnly(Platform& platform, const std::string& path) {
  if (platform.DeleteFile(path)) return;
  if (platform.ClearReadOnly(path)) platform.DeleteFile(path);
}

// Undoes one entry; returns false with the reason when it could not be.
bool UndoEntry(Platform& platform, const std::string& root, const JournalEntry& e,
               RollBackResult* result, std::string* reason) {
  std::string path = root + "\\" + e.path;
  uint32_t error = 0;
  switch (e.kind) {
    case 'C':
      if (!platform.DirExists(path)) return true;
      platform.RemoveDir(path);
      // A folder the update made that now holds files it did not write
      // (the application's own, say) is kept: no earlier entry needs its
      // place, so the roll-back goes on.
      if (platform.DirExists(path)) {
        result->kept.push_back(e.path);
        return true;
      }
      ++result->removed;
      return true;
    case 'A':
      if (!platform.FileExists(path)) return true;
      DeleteEvenReadOnly(platform, path);
      if (platform.FileExists(path)) {
        *reason = "silinemedi";
        return false;
      }
      ++result->removed;
      return true;
    case 'R': {
      std::string backup = root + "\\" + TUpdateJournal::kBackupName + "\\" + e.path;
      if (!AnyExists(platform, backup)) return true;
      if (platform.FileExists(path)) DeleteEvenReadOnly(platform, path);
      else if (platform.DirExists(path)) platform.RemoveDir(path);
      if (AnyExists(platform, path)) {
        *reason = "silinemedi";
        return false;
      }
      if (!platform.Rename(backup, path, &error)) {
        *reason = platform.ErrorText(error);
        return false;
      }
      ++result->restored;
      return true;
    }
    case 'M': {
      // A rename that never happened (its target was taken) left from alone.
      std::string to = root + "\\" + e.to;
      if (!AnyExists(platform, to) || AnyExists(platform, path)) return true;
      if (!platform.Rename(to, path, &error)) {
        *reason = platform.ErrorText(error);
        return false;
      }
      ++result->restored;
      return true;
    }
    default:
      return true;
  }
}

// A journal file that is not the installer's own is never read: it is
// deleted (a link as a link) and nothing is undone.
bool RefuseJournalFile(Platform& platform, const std::string& install_dir,
                       TUpdateJournal& journal, RollBackResult* result) {
  std::string refusal = JournalFileRefusal(platform, install_dir, journal.Path());
  if (refusal.empty()) return false;
  result->journal_refused = journal.Path() + " (" + refusal + ")";
  result->complete = !platform.IsLink(install_dir) && journal.Remove();
  return true;
}

}  // namespace

RollBackResult RollBackUpdate(Platform& platform, const std::string& install_dir,
                              const BeforeUndo& before_undo) {
  RollBackResult result;
  TUpdateJournal journal(platform, install_dir);
  if (!journal.Exists()) return result;
  result.found = true;
  if (RefuseJournalFile(platform, install_dir, journal, &result)) return result;
  std::vector<JournalEntry> entries = journal.Read();
  if (!journal.Problem().empty()) {
    result.failures.push_back(std::string(TUpdateJournal::kFileName) + ": " + journal.Problem());
    return result;
  }
  // Only the services the installer itself stops are stopped and started
  // again; any other name is refused below.
  for (const JournalEntry& e : entries) {
    if (e.kind == 'S' && JournalEntryRefusal(platform, install_dir, e).empty()) {
      result.services.push_back(e.path);
    }
  }
  if (before_undo) before_undo(result.services);
  for (size_t n = entries.size(); n >= 1; --n) {
    const JournalEntry& e = entries[n - 1];
    std::string refusal = e.kind == 0 ? "" : JournalEntryRefusal(platform, install_dir, e);
    if (!refusal.empty()) {
      result.refused.push_back(ShownJournalLine(e) + " (" + refusal + ")");
      continue;
    }
    if (e.undone || e.kind == 'S' || e.kind == 0) continue;
    std::string reason;
    // An earlier entry may name the same path: it is not undone over what a
    // later one left there.
    if (!UndoEntry(platform, install_dir, e, &result, &reason)) {
      result.failures.push_back(e.path + ": " + reason);
      result.failed_path = e.path;
      return result;
    }
    // An undo is repeated safely only as long as nothing earlier has been
    // undone after it: the undo of an earlier entry may put back a file at
    // the path this one deleted ("A app.asar" after "M app.asar ->
    // old_app.asar"), which a repeated undo would then delete. So a mark
    // that cannot be written (the journal held by another program, a full
    // disk) ends the roll-back here, journal and backup kept; the next
    // attempt repeats this undo, which then finds nothing to do.
    try {
      journal.MarkUndone(n);
    } catch (const std::exception& ex) {
      result.failures.push_back(std::string(TUpdateJournal::kFileName) + ": " + ex.what());
      result.failed_path = TUpdateJournal::kFileName;
      return result;
    }
  }
  DeleteTree(platform, install_dir + "\\" + TUpdateJournal::kBackupName, true);
  result.complete = journal.Remove();
  return result;
}

}  // namespace velmor
