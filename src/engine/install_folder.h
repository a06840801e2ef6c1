// What an installation folder holds, read with nothing but the platform and
// the folder: whether the application is there, whether an update was cut
// short there, and whether the folder may be removed as an installation of
// ours. Mode detection, the updates and the removal all ask here.
#pragma once

#include <string>

#include "platform/platform.h"

namespace velmor {

// The folder holds the application: VelmorPay.exe or resources\app.asar.
bool HasInstalledApplication(Platform& platform, const std::string& dir);

// The folder holds the application, or an update was cut short there (its
// journal is left, and it may have moved the application aside). A new
// installation cut short there is none.
bool HasInstallation(Platform& platform, const std::string& dir);

// The folder may be removed with everything in it: below a drive's root,
// neither Windows nor a folder that holds everybody's or one user's files,
// and missing, empty or holding something only an installation holds.
bool IsRemovableFolder(Platform& platform, const std::string& dir);

}  // namespace velmor
