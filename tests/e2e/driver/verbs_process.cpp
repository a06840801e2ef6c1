// Verbs about the window's life, its answer times, the drives and the
// processes of the prefix.
#include "verbs.h"

#include <tlhelp32.h>

#include <cstdio>

namespace driver {

namespace {

// The number of running processes of that image name.
int CountProcesses(const std::string& image) {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  int count = 0;
  for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
    if (_wcsicmp(entry.szExeFile, Wide(image).c_str()) == 0) ++count;
  }
  CloseHandle(snapshot);
  return count;
}

}  // namespace

// The wizard's window is on screen within MS.
void WaitWindow(const Words& w) {
  if (!WaitUntil([] { HWND h = FindWizard(); return h && IsWindowVisible(h); }, Ms(w[1]))) {
    throw Failure("the wizard's window did not appear");
  }
}

// The window is hidden or gone within MS.
void WaitClosed(const Words& w) {
  if (!WaitUntil([] { HWND h = FindWizard(); return !h || !IsWindowVisible(h); }, Ms(w[1]))) {
    throw Failure("the wizard's window is still open");
  }
}

// The process of the window (found now) must end within the time.
void WaitExit(const Words& w) {
  HWND wizard = FindWizard();
  if (!wizard) return;
  DWORD pid = 0;
  GetWindowThreadProcessId(wizard, &pid);
  HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, pid);
  if (!process) return;
  DWORD waited = WaitForSingleObject(process, static_cast<DWORD>(Ms(w[1])));
  CloseHandle(process);
  if (waited != WAIT_OBJECT_0) throw Failure("the wizard's process is still running");
}

// The limit applies to the wizard's own share of an answer's time: what
// it took beyond the idle reference window in the same probe. With
// E2E_STRICT_PROBE set, it applies to every whole answer time.
void ProbeReport(const Words& w) {
  ProbeFigures f = Probed();
  ProbeStop();
  char figures[200];
  std::snprintf(figures, sizeof figures,
                "worst answer %.1f ms, reference worst %.1f ms, worst excess %.1f ms, %d probes",
                f.worst_ms, f.reference_worst_ms, f.worst_excess_ms, f.count);
  std::string line = std::string(figures) + "\n";
  for (const auto& slow : f.slowest) {
    char entry[80];
    std::snprintf(entry, sizeof entry, "  excess %.1f ms at %.1f s during ", slow.excess_ms, slow.at_s);
    line += entry + Shown(slow.during) + "\n";
  }
  Out(line);
  if (f.count == 0) throw Failure("the window was never probed");
  double limit = std::stod(w[1]);
  bool strict = GetEnvironmentVariableW(L"E2E_STRICT_PROBE", nullptr, 0) > 0;
  if ((strict ? f.worst_ms : f.worst_excess_ms) > limit) {
    throw Failure("the window answered too slowly: " + line);
  }
}

// Prints each drive C: to Z: that exists, with its drive type.
void Drives(const Words&) {
  for (wchar_t letter = L'C'; letter <= L'Z'; ++letter) {
    wchar_t root[] = {letter, L':', L'\\', 0};
    UINT type = GetDriveTypeW(root);
    if (type != DRIVE_NO_ROOT_DIR) Out(Utf8(root) + " " + std::to_string(type) + "\n");
  }
}

// Exactly N processes of the image name run.
void ExpectRunning(const Words& w) {
  int count = CountProcesses(w[1]);
  if (count != std::stoi(w[2])) throw Failure(w[1] + " runs " + std::to_string(count) + " times");
}

// Prints the label and the time since the previous stopwatch.
void Stopwatch(const Words& w) {
  static ULONGLONG last = GetTickCount64();
  ULONGLONG now = GetTickCount64();
  Out(w[1] + " " + std::to_string(now - last) + " ms\n");
  last = now;
}

}  // namespace driver
