// The checks a journal entry passes before a roll-back acts on it.
//
// The journal lies in the installation folder, and whatever lies there may
// have been put there by someone else: a roll-back runs elevated and must
// never be made to touch anything outside that folder or to start anything
// but the services an update stops. An entry that fails a check is refused
// (its line is logged, nothing is done for it); the others are undone as
// usual.
#pragma once

#include <string>

#include "engine/update_journal.h"
#include "platform/platform.h"

namespace velmor {

// A path as the journal records it: relative to the installation folder,
// components separated by one backslash, none of them empty, "." or "..",
// ending in a dot or a blank, or holding a control character, ':', '/' or
// a wildcard; and not the journal or the backup folder themselves (nor a
// committed backup moved aside).
bool IsSafeJournalPath(const std::string& rel);

// The services an update stops and a roll-back may start again.
bool IsJournalService(const std::string& name);

// Empty when the roll-back may act on the entry now, else the reason (in
// Turkish) it is refused. Paths are checked as text and, on the disk, for a
// link or junction at any component below the installation folder (the
// backup's path included for R), and for R the backup's owner, which must
// be an administrator: a backup file a standard user put there is never
// put into the installation.
std::string JournalEntryRefusal(Platform& platform, const std::string& install_dir,
                                const JournalEntry& entry);

// Empty when the journal file itself may be read, else the reason (in
// Turkish) it is not: the installation folder or the journal is a link, or
// the journal's owner is not an administrator (a standard user wrote it).
std::string JournalFileRefusal(Platform& platform, const std::string& install_dir,
                               const std::string& journal_path);

// The entry as its journal line, for the log: control characters shown as
// \xNN so that a line cannot make lines of its own.
std::string ShownJournalLine(const JournalEntry& entry);

}  // namespace velmor
