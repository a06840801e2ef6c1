// TUpdateJournal: the record of an update under way, kept in the
// installation folder so that a roll-back can be finished after the
// installer was killed or the machine lost power.
//
// The file is InstallDir + "\update.journal", UTF-8 text, one entry a line,
// each line ended by CR LF and put on the disk before the change it names
// is made. A line without its line end (a write cut short by a power cut)
// is ignored: the change it would have named was never begun. Paths are
// relative to the installation folder; "update.backup" is the folder in it
// that keeps the previous files until the update is complete.
//
//   VELMORPAY-UPDATE 1       first line: the format and its version
//   S <service>              the update stopped this Windows service; a
//                            roll-back stops it before it undoes anything
//                            and starts it again after
//   C <path>                 the folder <path> did not exist and is created
//   A <path>                 the file <path> did not exist and is written
//   R <path>                 the file or folder <path> is moved to
//                            "update.backup\<path>"; a new file may then be
//                            written at <path>
//   M <from><TAB><to>        <from> is renamed to <to>
//   U <n>                    the n-th entry (1 = the first after the version
//                            line) has been undone by a roll-back
//   T                        the line before it was cut short by a power
//                            cut and ended by a later run; it is ignored
//
// Every entry is written before its change, and its undo looks at what is
// on the disk, so an entry whose change never happened undoes nothing:
//   C: remove the folder if it is there and empty;
//   A: delete the file if it is there;
//   R: if the backup is there, delete the new file at <path> if any and
//      rename the backup back to <path>;
//   M: if <to> is there and <from> is not, rename <to> back to <from>.
// A roll-back undoes the entries from the last to the first and marks each
// one with a U line once it is undone, so that a roll-back that is itself
// interrupted goes on where it stopped. It stops at the first undo that
// fails: an earlier entry for the same path may only be undone once the
// later ones are. It stops as well when an undone mark cannot be written:
// an undo is repeated safely only while no earlier entry has been undone
// after it. A journal that cannot be read, has another version line or
// holds an ended line that is no entry is not undone at all, and is kept
// with the backup. When an update is complete the
// journal is deleted first (from then on nothing is undone) and the backup
// folder after it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace velmor {

struct JournalEntry {
  char kind = 0;      // 'S', 'C', 'A', 'R' or 'M'
  std::string path;   // the service name for 'S'; <from> for 'M'
  std::string to;     // <to> for 'M', else empty
  bool undone = false;
};

class TUpdateJournal {
 public:
  static constexpr char kFileName[] = "update.journal";
  static constexpr char kBackupName[] = "update.backup";
  static constexpr char kVersionLine[] = "VELMORPAY-UPDATE 1";
  static constexpr char kTornMark[] = "T";

  TUpdateJournal(Platform& platform, std::string install_dir);

  const std::string& Path() const { return path_; }
  bool Exists();
  // Starts a new journal with its version line. Throws SetupError, and
  // then leaves no journal file where there was none.
  void Start();
  // Appends one entry and waits until it is on the disk. Throws SetupError
  // when it cannot be written: no change may be made without its entry.
  void Add(char kind, const std::string& path, const std::string& to = "");
  // Marks the n-th entry (1-based) as undone.
  void MarkUndone(size_t n);
  // The entries with their undone marks; empty for a missing or unreadable
  // file or one of another format, when Problem() says why.
  std::vector<JournalEntry> Read();
  // Why the last Read could not be trusted (the file could not be read,
  // has another version line, or holds a damaged line); empty when it could.
  const std::string& Problem() const { return problem_; }
  // Deletes the journal file; true when it is gone.
  bool Remove();

  // One entry as its line, and a line back as an entry (false when it is
  // not one). Exposed for tests.
  static std::string Format(char kind, const std::string& path, const std::string& to);
  static bool Parse(const std::string& line, JournalEntry* entry);

 private:
  void Append(const std::string& line);
  static bool ApplyLine(const std::string& line, std::vector<JournalEntry>* entries);

  Platform& platform_;
  std::string path_;
  std::string problem_;
  bool torn_tail_ = false;  // the last Read found a line without its end
};

}  // namespace velmor
