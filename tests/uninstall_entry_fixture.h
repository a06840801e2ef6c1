// The key of the installation's entry in Windows' list of installed
// programs (the 32-bit view), where Windows and an update look for it. The
// tests check the installer against this path rather than against the
// installer's own constant.
#pragma once

#include <memory>
#include <string>

#include "platform/platform.h"

namespace velmor {

inline constexpr char kUninstallEntryKey[] =
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\VelmorPay";

// Gives the entry the version an earlier installation recorded, making the
// entry when there is none.
inline void RecordInstalledVersion(Platform& platform, const std::string& version) {
  platform.CreateLocalMachineKey32(kUninstallEntryKey, nullptr)
      ->SetString("DisplayVersion", version);
}

}  // namespace velmor
