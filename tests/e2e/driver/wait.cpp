// Waiting for conditions, and the responsiveness probe: while probing is
// on, every poll sends WM_NULL to the wizard's window and, at the same time
// from a second thread, to the reference window, and times how long each
// takes to answer. A stall of the whole system (the wineserver, the
// machine) shows in both times; one of the wizard's UI thread only in its.
// Both times run from the same instant, taken before the second thread is
// woken: on a busy machine that thread may get the processor only after a
// while, and a time begun only when it sends would leave out of the
// reference what the wizard's time holds.
#include "driver.h"

namespace driver {

namespace {

constexpr int kPollMs = 20;

bool g_probing = false;
HWND g_reference = nullptr;
ProbeFigures g_figures{};

// The reference thread: one answer time per signal on g_go.
HANDLE g_go = nullptr;
HANDLE g_done = nullptr;
HANDLE g_thread = nullptr;
bool g_thread_stop = false;
double g_reference_ms = 0;
double g_started_ms = 0;
// The instant the current probe began, for both answer times.
double g_probe_start_ms = 0;

double NowMs() {
  LARGE_INTEGER now, freq;
  QueryPerformanceCounter(&now);
  QueryPerformanceFrequency(&freq);
  return 1000.0 * static_cast<double>(now.QuadPart) / static_cast<double>(freq.QuadPart);
}

// The time from START until a window has answered WM_NULL; one that does
// not answer in 10 s counts with the time waited.
double AnswerTime(HWND hwnd, double start) {
  DWORD_PTR result = 0;
  SendMessageTimeoutW(hwnd, WM_NULL, 0, 0, SMTO_NORMAL, 10000, &result);
  return NowMs() - start;
}

// What the wizard is doing, for the report of a slow answer: the step
// text and the last line of the log.
std::string CurrentStep() {
  try {
    std::string log = TextOf(Control("memoLog"));
    size_t last = log.rfind("\r\n");
    return TextOf(Control("lblCurrentStep")) + " / " + (last == std::string::npos ? log : log.substr(last + 2));
  } catch (const Failure&) {
    return "?";
  }
}

DWORD WINAPI ReferenceLoop(void*) {
  for (;;) {
    WaitForSingleObject(g_go, INFINITE);
    if (g_thread_stop) return 0;
    g_reference_ms = AnswerTime(g_reference, g_probe_start_ms);
    SetEvent(g_done);
  }
}

void StartReferenceThread() {
  g_go = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  g_done = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  g_thread_stop = false;
  g_thread = CreateThread(nullptr, 0, ReferenceLoop, nullptr, 0, nullptr);
}

void StopReferenceThread() {
  if (!g_thread) return;
  g_thread_stop = true;
  SetEvent(g_go);
  WaitForSingleObject(g_thread, INFINITE);
  for (HANDLE h : {g_thread, g_go, g_done}) CloseHandle(h);
  g_thread = g_go = g_done = nullptr;
}

// Keeps the five probes with the largest excess (those above 20 ms).
void NoteSlow(double excess) {
  auto& slowest = g_figures.slowest;
  if (excess < 20 || (slowest.size() == 5 && excess <= slowest.back().excess_ms)) return;
  if (slowest.size() == 5) slowest.pop_back();
  ProbeFigures::Slow slow{excess, (NowMs() - g_started_ms) / 1000.0, CurrentStep()};
  auto at = slowest.begin();
  while (at != slowest.end() && at->excess_ms >= excess) ++at;
  slowest.insert(at, slow);
}

// One probe of the wizard and, at the same time, of the reference window.
void Probe() {
  HWND wizard = FindWizard();
  if (!wizard || !IsWindowVisible(wizard)) return;
  g_probe_start_ms = NowMs();
  SetEvent(g_go);
  double waited = AnswerTime(wizard, g_probe_start_ms);
  WaitForSingleObject(g_done, INFINITE);
  double reference = g_reference_ms;
  ++g_figures.count;
  if (waited > g_figures.worst_ms) g_figures.worst_ms = waited;
  if (reference > g_figures.reference_worst_ms) g_figures.reference_worst_ms = reference;
  if (waited - reference > g_figures.worst_excess_ms) g_figures.worst_excess_ms = waited - reference;
  NoteSlow(waited - reference);
}

}  // namespace

bool WaitUntil(const std::function<bool()>& condition, int timeout_ms) {
  double end = NowMs() + timeout_ms;
  for (;;) {
    if (condition()) return true;
    if (NowMs() >= end) return false;
    if (g_probing) Probe();
    Sleep(kPollMs);
  }
}

void ProbeStart() {
  StopReferenceThread();
  g_reference = StartReferenceWindow();
  StartReferenceThread();
  g_figures = ProbeFigures{};
  g_started_ms = NowMs();
  g_probing = true;
}

void ProbeStop() {
  g_probing = false;
  StopReferenceThread();
  StopReferenceWindow();
}

ProbeFigures Probed() { return g_figures; }

}  // namespace driver
