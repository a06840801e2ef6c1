// A small console helper that drives the installer's window from outside,
// as a user would, for the screenshot test under Wine. It finds the window
// by its class "TfrmSetup", its controls by their IDs, and message boxes by
// their owner process. One command per call:
//   wizard_driver wait SECONDS              the window is on screen
//   wizard_driver click NAME                click a button or check box
//   wizard_driver text NAME                 print a control's text (UTF-8)
//   wizard_driver wait-text NAME TEXT SECONDS
//   wizard_driver answer yes|no|ok SECONDS  press a button of a message box
//   wizard_driver wait-gone SECONDS         the window has closed
// Exit code 0 on success, 1 on failure or time-out.
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <string>

#include "wizard/control_ids.h"

namespace {

std::string Utf8(const std::wstring& w) {
  if (w.empty()) return "";
  int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
  std::string s(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), s.data(), n, nullptr, nullptr);
  return s;
}

HWND Wizard() { return FindWindowW(velmor::kWizardWindowClass, nullptr); }

struct ChildSearch {
  int id;
  HWND found;
};

BOOL CALLBACK MatchId(HWND hwnd, LPARAM lp) {
  auto* s = reinterpret_cast<ChildSearch*>(lp);
  if (GetDlgCtrlID(hwnd) != s->id) return TRUE;
  s->found = hwnd;
  return FALSE;
}

// The named control anywhere below the wizard's window.
HWND Control(const std::string& name) {
  HWND top = Wizard();
  ChildSearch s{velmor::ControlIdOf(name), nullptr};
  if (top && s.id) EnumChildWindows(top, MatchId, reinterpret_cast<LPARAM>(&s));
  return s.found;
}

std::wstring TextOf(HWND hwnd) {
  int n = GetWindowTextLengthW(hwnd);
  std::wstring t(static_cast<size_t>(n) + 1, L'\0');
  GetWindowTextW(hwnd, t.data(), n + 1);
  t.resize(static_cast<size_t>(n));
  return t;
}

struct BoxSearch {
  DWORD pid;
  HWND found;
};

BOOL CALLBACK MatchBox(HWND hwnd, LPARAM lp) {
  auto* s = reinterpret_cast<BoxSearch*>(lp);
  wchar_t cls[32] = {};
  GetClassNameW(hwnd, cls, 32);
  DWORD pid = 0;
  GetWindowThreadProcessId(hwnd, &pid);
  if (pid != s->pid || std::wstring(cls) != L"#32770" || !IsWindowVisible(hwnd)) return TRUE;
  s->found = hwnd;
  return FALSE;
}

// A visible message box of the wizard's process.
HWND MessageBoxWindow() {
  HWND top = Wizard();
  if (!top) return nullptr;
  BoxSearch s{0, nullptr};
  GetWindowThreadProcessId(top, &s.pid);
  EnumWindows(MatchBox, reinterpret_cast<LPARAM>(&s));
  return s.found;
}

// Polls until done() or the time-out.
template <class F>
bool WaitFor(double seconds, F done) {
  for (DWORD waited = 0; waited <= seconds * 1000; waited += 100) {
    if (done()) return true;
    Sleep(100);
  }
  return false;
}

int Run(int argc, wchar_t** argv) {
  std::wstring cmd = argc > 1 ? argv[1] : L"";
  auto arg = [&](int i) { return i < argc ? Utf8(argv[i]) : std::string(); };
  auto seconds = [&](int i) { return i < argc ? _wtof(argv[i]) : 30.0; };
  if (cmd == L"wait") {
    return WaitFor(seconds(2), [] { HWND w = Wizard(); return w && IsWindowVisible(w); }) ? 0 : 1;
  }
  if (cmd == L"wait-gone") {
    return WaitFor(seconds(2), [] { return Wizard() == nullptr || !IsWindowVisible(Wizard()); }) ? 0 : 1;
  }
  if (cmd == L"click") {
    HWND c = Control(arg(2));
    if (!c) return 1;
    PostMessageW(c, BM_CLICK, 0, 0);
    return 0;
  }
  if (cmd == L"text") {
    HWND c = arg(2) == "frmSetup" ? Wizard() : Control(arg(2));
    if (!c) return 1;
    std::printf("%s\n", Utf8(TextOf(c)).c_str());
    return 0;
  }
  if (cmd == L"wait-text") {
    std::wstring want = argc > 3 ? argv[3] : L"";
    return WaitFor(seconds(4), [&] { HWND c = Control(arg(2)); return c && TextOf(c) == want; }) ? 0 : 1;
  }
  if (cmd == L"answer") {
    int id = arg(2) == "yes" ? IDYES : arg(2) == "no" ? IDNO : IDOK;
    HWND box = nullptr;
    if (!WaitFor(seconds(3), [&] { return (box = MessageBoxWindow()) != nullptr; })) return 1;
    std::printf("%s\n", Utf8(TextOf(GetDlgItem(box, 0xFFFF))).c_str());
    PostMessageW(box, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(box, id)));
    return 0;
  }
  std::fprintf(stderr, "unknown command\n");
  return 1;
}

}  // namespace

int main() {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  int rc = Run(argc, argv);
  LocalFree(argv);
  return rc;
}
