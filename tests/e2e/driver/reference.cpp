// The reference window for the responsiveness probe: an idle window in a
// process of its own (this program started with "reference-window"). Each
// probe asks it too, right after the wizard; what the machine's own load
// adds to every answer shows in the reference's time, and what the wizard's
// UI thread adds shows in the difference.
#include "driver.h"

namespace driver {

namespace {

constexpr wchar_t kReferenceClass[] = L"VelmorE2EReference";

LRESULT CALLBACK ReferenceProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_DESTROY) {
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

}  // namespace

int RunIdleWindow(const wchar_t* window_class, const wchar_t* title, WNDPROC proc) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = proc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = window_class;
  RegisterClassW(&wc);
  // Never shown: it is on no screenshot and takes no focus.
  if (!CreateWindowExW(0, window_class, title, WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr,
                       wc.hInstance, nullptr)) {
    throw Failure("the window \"" + Utf8(title) + "\" could not be made: error " + std::to_string(GetLastError()));
  }
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
  return 0;
}

int RunReferenceWindow() { return RunIdleWindow(kReferenceClass, L"reference", ReferenceProc); }

HWND StartReferenceWindow() {
  if (HWND existing = FindWindowW(kReferenceClass, nullptr)) return existing;
  wchar_t self[4096];
  GetModuleFileNameW(nullptr, self, 4096);
  std::wstring line = L"\"" + std::wstring(self) + L"\" reference-window";
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
    throw Failure("the reference window's process could not start");
  }
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  HWND hwnd = nullptr;
  if (!WaitUntil([&] { return (hwnd = FindWindowW(kReferenceClass, nullptr)) != nullptr; }, 30000)) {
    throw Failure("the reference window did not appear");
  }
  return hwnd;
}

void StopReferenceWindow() {
  if (HWND hwnd = FindWindowW(kReferenceClass, nullptr)) PostMessageW(hwnd, WM_CLOSE, 0, 0);
}

}  // namespace driver
