// TUpdateTransaction: the changes an update makes to the installation
// folder, each paired with its undo, so that a failed, cancelled or killed
// update leaves the previous version in place.
//
// Previous files are never deleted during the update: each file or folder
// that is replaced is first renamed into "update.backup" in the
// installation folder (the same volume, so a rename costs nothing), and
// every change is written to the journal (update_journal) before it is
// made. Commit deletes the journal and then the backup; RollBackUpdate
// undoes the journal's entries from the last to the first, from the live
// run or from the journal left by a killed one.
#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "engine/update_journal.h"
#include "platform/platform.h"

namespace velmor {

class TUpdateTransaction {
 public:
  // log, when set, takes the lines about a previous backup that could not
  // be deleted (uBackupLeftovers).
  TUpdateTransaction(Platform& platform, std::string install_dir,
                     std::function<void(const std::string&)> log = nullptr);

  // Creates the installation folder when missing, removes a backup folder
  // left by a committed update (or by one whose commit was cut short) or
  // moves what cannot go of it aside, deletes earlier such leftovers that
  // can go now, and starts the journal.
  // The caller has rolled back any unfinished update first. Throws
  // SetupError when the old backup stays or the journal cannot be written.
  void Begin();
  // Records that the update stops a service, to be started after a roll-back.
  void NoteStoppedService(const std::string& service);
  // Creates a folder with its missing parents, recording each one created.
  void CreateFolder(const std::string& dir);
  // Copies src to dest. A file at dest is moved to the backup first; when
  // the copy then fails it is put back at once, so a failed copy leaves dest
  // as it was. Returns false with *error set on failure (a file in use
  // cannot be moved aside); throws SetupError when the previous file cannot
  // be put back, since a later commit would lose it.
  bool ReplaceFile(const std::string& src, const std::string& dest, uint32_t* error);
  // Moves the file or folder at path to the backup; true when nothing is
  // there any more.
  bool MoveToBackup(const std::string& path, uint32_t* error);
  // Renames from to to within the installation folder (to must be free).
  bool Move(const std::string& from, const std::string& to, uint32_t* error);
  // Records a file that is about to be written where none was (a temporary
  // one), so that a roll-back deletes it.
  void NoteNewFile(const std::string& path);
  // Renames a complete new file to dest, which must be free (moved to the
  // backup or never there).
  bool RenameNew(const std::string& temp, const std::string& dest, uint32_t* error);
  // The update is complete: puts everything it wrote on the disk, deletes
  // the journal (from then on nothing is undone), then the backup; what of
  // it cannot be deleted is moved aside, marked for deletion at the next
  // start and logged. Throws SetupError when the files cannot be flushed or
  // the journal stays.
  void Commit();

  // The path of the backup of a path in the installation folder.
  std::string BackupPath(const std::string& path) const;

 private:
  std::string Relative(const std::string& path) const;
  // Writes an entry unless the same one was written before in this run.
  void Note(char kind, const std::string& rel, const std::string& to = "");
  bool Noted(char kind, const std::string& rel) const;

  Platform& platform_;
  std::string install_dir_;
  TUpdateJournal journal_;
  std::function<void(const std::string&)> log_;
  std::set<std::string> noted_;
  std::vector<std::string> written_;  // files put in place, for the commit
};

// What a roll-back did.
struct RollBackResult {
  bool found = false;      // there was a journal
  int restored = 0;        // previous files and folders put back
  int removed = 0;         // new files and folders deleted
  std::vector<std::string> failures;  // "<path>: <reason>" for the undo that failed
  std::vector<std::string> kept;      // folders the update made, kept as not empty
  std::string failed_path;  // the path of the undo that failed, relative
  std::vector<std::string> services;  // services the update had stopped
  // "<line> (<reason>)" for each entry refused unexamined (journal_guard)
  std::vector<std::string> refused;
  // "<journal> (<reason>)" when the journal file itself was refused unread
  std::string journal_refused;
  bool complete = false;   // all undone; journal and backup are gone
};

// Undoes the unfinished update recorded in the installation folder's
// journal, if there is one. Entries already undone are skipped. The first
// undo that fails ends the roll-back: its entry and the earlier ones stay in
// the journal, which is then kept (with the backup) for the next attempt. A
// journal that cannot be trusted is kept as it is, nothing undone.
// before_undo, when set, is called with the services the journal names once
// it has been read and before anything is undone.
using BeforeUndo = std::function<void(const std::vector<std::string>& services)>;
RollBackResult RollBackUpdate(Platform& platform, const std::string& install_dir,
                              const BeforeUndo& before_undo = nullptr);

}  // namespace velmor
