// The Windows headers as the Win32 back end uses them. <windows.h> defines
// MessageBox as a macro for MessageBoxW, which would rename the back end's
// own MessageBox member; the macro is removed here, and every file of the
// back end includes this header instead of <windows.h>.
#pragma once

#include <windows.h>
#include <commctrl.h>
#include <uxtheme.h>

#undef MessageBox
