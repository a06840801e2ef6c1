// The backup of a committed update that could not be deleted: a program
// still runs from a file the update moved into "update.backup" (Windows lets
// a running program's file be renamed, never deleted).
//
// Once the journal is gone the backup is nobody's previous version any
// more, and it must not stand in the next update's way. What cannot be
// deleted is moved aside to "update.backup-<16 hex digits>", a new name
// each time, and marked there for deletion at the next start of Windows;
// later updates delete such folders when they can. The marks point only at
// those unique names, never at "update.backup", which a later update fills
// again with the previous version it must keep.
//
// Only a backup without a journal is ever handled so: with a journal it is
// the previous version of an update not yet rolled back, and is kept.
#pragma once

#include <functional>
#include <string>

#include "platform/platform.h"

namespace velmor {

using TLeftoverLog = std::function<void(const std::string& line)>;

// The leftover folder's name for 16 hex digits ("update.backup-<hex>").
std::string LeftoverName(const std::string& hex);
// The name is one LeftoverName makes (ASCII case ignored).
bool IsLeftoverName(const std::string& name);

// Deletes the committed update's backup folder of the installation; what
// stays is moved aside, marked for deletion at the next start and logged,
// file by file. True when "update.backup" is gone.
bool ClearCommittedBackup(Platform& platform, const std::string& install_dir,
                          const TLeftoverLog& log);

// Deletes what it can of the leftover folders in the installation folder
// (only folders, never links, and only those an administrator owns).
void SweepLeftovers(Platform& platform, const std::string& install_dir);

}  // namespace velmor
