// The installer's entry point: the library search limited to the system
// folder, the switches from the command line, the Win32 back end, the
// wizard window on the system's platform, the message loop until the window
// has closed or the application was told to end, and the run's exit code.
// /VERYSILENT never shows the window: the loop runs all the same, for the
// work that the extraction and the engine queue.
#include "platform/platform.h"
#include "platform/win32_platform.h"
#include "win32_backend.h"
#include "wizard/switches.h"
#include "wizard/uMain.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  // Before any window, control, COM object or shell call can load a
  // library by its bare name from the folder the installer was started in.
  velmor::RestrictLibrarySearch();
  velmor::ui::Win32Backend backend(instance);
  velmor::Platform& platform = velmor::SystemPlatform();
  // From now on nobody can swap the installer's file (and so its payload)
  // under the running installer; a failure shows when the payload is read.
  try {
    platform.OpenOwnExecutable();
  } catch (const std::exception&) {
  }
  velmor::TSetupSwitches switches =
      velmor::ParseSwitches(velmor::ArgumentsOf(platform.CommandLine()));
  int exit_code;
  {
    velmor::TfrmSetup form(platform, backend,
                           [&platform] { return velmor::CreateProductPayload(platform); },
                           switches);
    if (!backend.Terminated() && !form.Closed()) {
      if (form.ShowsWindow()) backend.Show(form);
      backend.RunLoop();
    }
    exit_code = form.ExitCode();
  }
  return exit_code;
}
