// Verbs for installers started by the driver itself, as fleet tools start
// them: the process's exit code (all 32 bits, which Wine's own exit status
// cuts to 8), and a watch over every window the process ever shows.
#include <atomic>
#include <thread>

#include "verbs.h"

namespace driver {

namespace {

// The process started last, and the first visible top-level window of it
// that the watch saw ("" while none).
HANDLE g_process = nullptr;
DWORD g_pid = 0;
std::thread g_watch;
std::atomic<bool> g_watch_stop{false};
std::string g_seen;

struct WindowSearch {
  DWORD pid;
  std::string found;
};

BOOL CALLBACK MatchVisible(HWND hwnd, LPARAM param) {
  auto* search = reinterpret_cast<WindowSearch*>(param);
  DWORD pid = 0;
  GetWindowThreadProcessId(hwnd, &pid);
  if (pid != search->pid || !IsWindowVisible(hwnd)) return TRUE;
  wchar_t cls[64] = {}, title[128] = {};
  GetClassNameW(hwnd, cls, 64);
  GetWindowTextW(hwnd, title, 128);
  search->found = "class " + Utf8(cls) + ", title " + Shown(Utf8(title));
  return FALSE;
}

// Polls every 5 ms until stopped: a window shown for a moment is seen too.
void Watch(DWORD pid) {
  while (!g_watch_stop) {
    WindowSearch search{pid, ""};
    EnumWindows(MatchVisible, reinterpret_cast<LPARAM>(&search));
    if (!search.found.empty()) {
      g_seen = search.found;
      return;
    }
    Sleep(5);
  }
}

void StopWatch() {
  g_watch_stop = true;
  if (g_watch.joinable()) g_watch.join();
}

}  // namespace

// Starts the command line and watches the process's windows.
void StartProcess(const Words& w) {
  if (g_process) throw Failure("a started process is still being watched");
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  std::wstring line = Wide(w[1]);
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
    throw Failure("cannot start " + w[1] + ": error " + std::to_string(GetLastError()));
  }
  CloseHandle(pi.hThread);
  g_process = pi.hProcess;
  g_pid = pi.dwProcessId;
  g_seen.clear();
  g_watch_stop = false;
  g_watch = std::thread(Watch, g_pid);
}

// The started process ends within MS with exit code CODE, and showed no
// window unless "windows" follows.
void ExpectExit(const Words& w) {
  if (!g_process) throw Failure("no process was started");
  DWORD waited = WaitForSingleObject(g_process, static_cast<DWORD>(Ms(w[2])));
  StopWatch();
  DWORD code = 0;
  GetExitCodeProcess(g_process, &code);
  CloseHandle(g_process);
  g_process = nullptr;
  if (waited != WAIT_OBJECT_0) throw Failure("the started process is still running");
  Out("exit " + std::to_string(code) + "\n");
  bool windows_allowed = w.size() > 3 && w[3] == "windows";
  if (!windows_allowed && !g_seen.empty()) throw Failure("the process showed a window: " + g_seen);
  if (code != static_cast<DWORD>(std::stoul(w[1]))) {
    throw Failure("exit code " + std::to_string(code) + ", not " + w[1]);
  }
}

}  // namespace driver
