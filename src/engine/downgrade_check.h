// No downgrade by replay: an update never puts an older version over a
// newer one unless the administrator asks for it.
//
// An old, genuinely signed installer stays genuinely signed, and its
// version may have known faults: whoever can start an update (a fleet
// tool's package, a script) could otherwise put it back over a fixed one.
// The version installed is the uninstall entry's DisplayVersion, which
// only administrators can write; the version coming is the payload's (its
// version record, else the installer's file name).
#pragma once

#include <functional>
#include <string>

#include "platform/platform.h"

namespace velmor {

// Compares two version numbers (IsVersionNumber) part by part as numbers,
// a missing part counting as 0: "3.10.0" > "3.9.0", "3.2" == "3.2.0".
// Negative, zero or positive as a is lower, equal or higher than b.
int CompareVersionNumbers(const std::string& a, const std::string& b);

// Empty when the update may go on, else the reason (in Turkish) it is
// refused: the installed version is higher than the payload's, or the
// entry names a version that cannot be read (then the update cannot tell
// that it is no downgrade). With allow_downgrade neither is refused; the
// log gets a warning line instead. Without an entry or without a
// DisplayVersion in it there is nothing to compare: the update goes on.
std::string DowngradeRefusal(Platform& platform, const std::function<void(const std::string&)>& log,
                             const std::string& payload_version, bool allow_downgrade);

}  // namespace velmor
