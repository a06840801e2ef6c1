// The installer's entry point: the Win32 back end, the wizard window on the
// system's platform, and the message loop until the window has closed or the
// application was told to end.
#include "platform/platform.h"
#include "win32_backend.h"
#include "wizard/uMain.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  velmor::ui::Win32Backend backend(instance);
  velmor::Platform& platform = velmor::SystemPlatform();
  {
    velmor::TfrmSetup form(platform, backend,
                           [&platform] { return velmor::CreateProductPayload(platform); });
    if (!backend.Terminated()) {
      backend.Show(form);
      backend.RunLoop();
    }
  }
  return 0;
}
