// Mapping between Windows paths and host paths on POSIX systems. Each drive
// letter that the drive map names stands for one host folder; a path on any
// other drive does not exist. Pure string work: nothing here asks the system.
#pragma once

#include <map>
#include <optional>
#include <string>

namespace velmor {

// Drive letter (upper case) to the host folder that is its root, without a
// trailing slash ("" for the host's root "/").
using DriveMap = std::map<char, std::string>;

// Reads a drive map written as "C=/srv/c;D=/srv/d". Letters are taken
// without regard to case; malformed items are left out.
DriveMap ParseDriveMap(const std::string& text);

// The host path of a Windows path, or nothing when its drive is not mapped.
// Backslashes and slashes both separate names; "." and ".." are resolved
// by name and never climb above the drive's root. A path without a drive
// letter is taken on the drive of host_cwd (which must be absolute), from
// its root when it starts with a backslash, else from host_cwd itself.
std::optional<std::string> WinToHost(const DriveMap& drives, const std::string& win_path,
                                     const std::string& host_cwd);

// The Windows path of an absolute host path: the drive whose root holds it
// (the deepest root when several do), else "Z:" followed by the host path
// with backslashes, the way Wine shows the host's root.
std::string HostToWin(const DriveMap& drives, const std::string& host_path);

}  // namespace velmor
