// The desktop keeper: a hidden window in a process of its own (this program
// started with "keep-desktop") for the whole of a test. Wine closes a
// desktop one second after the last program with a window on it has ended:
// explorer.exe, which owns the desktop window, gets WM_CLOSE and quits. A
// program started in that second joins the desktop on its way out, and its
// windows go with it; the program then runs on with none on screen. On
// Windows the desktop lasts as long as the session; with the keeper it
// lasts as long as the test.
#include "driver.h"

namespace driver {

int RunDesktopKeeper() {
  return RunIdleWindow(L"VelmorE2EDesktopKeeper", L"desktop keeper", DefWindowProcW);
}

}  // namespace driver
