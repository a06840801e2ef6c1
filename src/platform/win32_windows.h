// The Windows headers as the Win32 platform uses them. <windows.h> defines
// CopyFile, DeleteFile and GetDriveType as macros for their A/W forms; those
// are also names of Platform's members, so the macros are removed here and
// every Win32 file includes this header instead of <windows.h>.
#pragma once

#include <windows.h>
#include <shellapi.h>
#include <shlobj.h>

#undef CopyFile
#undef DeleteFile
#undef GetDriveType

#include <functional>
#include <string>

namespace velmor {

// Reads the user of this process's token and asks test about it; false
// when the token cannot be read (win32_installer.cpp).
bool TokenUserIs(const std::function<bool(PSID)>& test);

// The handle on the running executable, opened with read sharing only at
// its first use and kept until the process ends (win32_files.cpp);
// INVALID_HANDLE_VALUE, with the reason as the last error, when it could
// not be opened.
HANDLE OwnExecutableHandle(const std::string& exe_path);

}  // namespace velmor
