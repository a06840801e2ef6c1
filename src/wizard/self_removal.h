// How the uninstaller removes its own file. A running program cannot
// delete the file it was started from, so after a removal that ended well
// the uninstaller starts a copy of itself from a private temporary folder,
// which waits until the uninstaller has ended and then deletes its file
// (and the installation folder, when nothing else is left in it). Only
// when the copy cannot be started, or cannot delete the file within a
// minute, is the file marked for deletion at the next start of the
// machine (a mark made regardless would delete the uninstaller of a later
// installation). The copy's own file and folder go at the next start, or
// with the next installer's removal of leftover temporary folders.
#pragma once

#include <string>

#include "platform/platform.h"

namespace velmor {

// Starts the copy for the running uninstaller's file exe; false when it
// could not be started (the file then goes at the next start).
bool ScheduleRemovalOf(Platform& platform, const std::string& exe);

// The copy's work (the switch /REMOVEAFTER=exe): waits at most a minute
// until exe can be deleted, deletes it, removes its folder when that is
// empty, and marks its own file and folder for deletion at the next start.
// Only a plain file whose name begins with "Uninstall", ends in ".exe" and
// holds the same bytes as the copy itself is ever deleted.
void RemoveFinishedUninstaller(Platform& platform, const std::string& exe);

}  // namespace velmor
