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
