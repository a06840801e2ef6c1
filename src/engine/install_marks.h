// The marks a new installation leaves while it is made. Only an elevated
// installer writes them; like the update journal, a mark counts only when
// neither it nor the installation folder is a link and its owner is an
// administrator (a standard user may have been able to write the folder
// of an installation made by an earlier installer).
//
// Installations made before the marks existed have none: their
// application counts as installed and their Data\mysql as initialised.
#pragma once

#include <cstdint>
#include <string>

#include "platform/platform.h"

namespace velmor {

// A new installation into the folder began and did not reach its end.
bool IsUnfinishedNewInstall(Platform& platform, const std::string& install_dir);
// Sets that mark (on the disk before it returns); false with *error when
// it cannot.
bool MarkNewInstallUnfinished(Platform& platform, const std::string& install_dir,
                              uint32_t* error);
// Removes it; false when it is still there.
bool ClearUnfinishedMark(Platform& platform, const std::string& install_dir);

// The server's initialisation tool ended well in this Data folder.
bool IsInitialisedMarked(Platform& platform, const std::string& install_dir);
bool MarkInitialised(Platform& platform, const std::string& install_dir, uint32_t* error);

// The Data folder holds an initialisation that was cut short and that may
// be cleared and made anew: the new installation that began it did not
// end, the initialisation never ended well, and no folder in Data can
// hold a database of the shop's (only the server's own system folders).
bool IsHalfMadeInit(Platform& platform, const std::string& install_dir);

}  // namespace velmor
