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

#include "engine/uUpdateJournal.h"
#include "platform/platform.h"

namespace velmor {

// A path as the journal records it: relative to the installation folder,
// components separated by one backslash, none of them empty, "." or "..",
// ending in a dot or a blank, or holding a control character, ':', '/' or
// a wildcard; and not the journal or the backup folder themselves.
bool IsSafeJournalPath(const std::string& rel);

// The services an update stops and a roll-back may start again.
bool IsJournalService(const std::string& name);

// Empty when the roll-back may act on the entry now, else the reason (in
// Turkish) it is refused. Paths are checked as text and, on the disk, for a
// link or junction at any component below the installation folder (the
// backup's path included for R).
std::string JournalEntryRefusal(Platform& platform, const std::string& install_dir,
                                const JournalEntry& entry);

// The entry as its journal line, for the log: control characters shown as
// \xNN so that a line cannot make lines of its own.
std::string ShownJournalLine(const JournalEntry& entry);

}  // namespace velmor
