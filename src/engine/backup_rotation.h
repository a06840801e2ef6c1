// The names of the database's backups in the installation's backup folder,
// and keeping only the newest of them.
//
// A backup is named after the local time it was taken:
// zuvevuvi_<yyyymmdd>_<hhnnss>.sql.gz, with "_2", "_3", ... before
// ".sql.gz" when a backup of that second exists already. Only plain files
// named exactly so (ASCII case ignored) are backups; nothing else in the
// folder is ever listed or deleted.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "engine/command_runner.h"
#include "platform/platform.h"

namespace velmor {

// How many backups are kept when none is said.
inline constexpr size_t kDefaultBackupsKept = 5;

// The installation's backup folder: <install_dir>\Yedekler.
std::string BackupFolder(const std::string& install_dir);

// The file name of a backup taken at a local time given as yyyymmddhhnnss,
// the nth of that second (1: no suffix); empty when the time is not 14
// digits.
std::string BackupFileName(const std::string& timestamp, int nth = 1);

// The path of a new backup in folder, named after the platform's local time
// and never that of anything there already; nothing when the time is not
// 14 digits or every suffix is taken.
std::optional<std::string> NewBackupPath(Platform& platform, const std::string& folder);

// The file names of the backups in folder, newest first (by their time,
// then by their suffix); empty when the folder cannot be listed.
std::vector<std::string> ListBackups(Platform& platform, const std::string& folder);

// Deletes the oldest backups in folder until `keep` are left (at least one
// is always kept: the one just made). A backup that cannot be deleted is
// logged and left where it is, and the deletion goes on with the next;
// returns the paths of those left.
std::vector<std::string> PruneBackups(Platform& platform, const std::string& folder, size_t keep,
                                      const TLogLine& log);

}  // namespace velmor
