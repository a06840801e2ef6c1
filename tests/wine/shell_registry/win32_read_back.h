// Reading back through the Windows APIs what the installer wrote: shell
// link files and registry values, for the tests under Wine.
#pragma once

#include "platform/win32_windows.h"

#include <optional>
#include <string>

#include "platform/win32_text.h"

namespace velmor {

struct LinkProperties {
  std::string target, work_dir, description, icon;
  int icon_index = -1;
};

// Loads a .lnk file through the shell link object (COM must be initialised
// on the calling thread).
LinkProperties LoadLink(const std::string& link_path);

struct RegValue {
  DWORD type = REG_NONE;
  std::string text;   // a REG_SZ without its terminating NUL
  DWORD number = 0;   // a REG_DWORD
  DWORD size = 0;     // the stored size in bytes
};

// Reads one value of a key under HKEY_LOCAL_MACHINE in the given view
// (KEY_WOW64_32KEY or KEY_WOW64_64KEY); nothing when the key or value is
// missing.
std::optional<RegValue> ReadValue(const std::string& key, const std::string& name, REGSAM view);
// The number of values under the key, or -1 when the key is missing.
int CountValues(const std::string& key, REGSAM view);
// Removes a key (no subkeys) from the view; missing keys are fine.
void DeleteKey(const std::string& key, REGSAM view);

// Creates a file with some bytes, replacing one of that name.
void WriteTestFile(const std::string& path, const std::string& content);

}  // namespace velmor
