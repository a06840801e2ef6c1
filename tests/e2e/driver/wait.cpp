// Waiting for conditions, and the responsiveness probe: while probing is
// on, every poll sends WM_NULL to the wizard's window and to the reference
// window and times how long each takes to answer.
#include "driver.h"

namespace driver {

namespace {

constexpr int kPollMs = 20;

bool g_probing = false;
HWND g_reference = nullptr;
ProbeFigures g_figures{};

double NowMs() {
  LARGE_INTEGER now, freq;
  QueryPerformanceCounter(&now);
  QueryPerformanceFrequency(&freq);
  return 1000.0 * static_cast<double>(now.QuadPart) / static_cast<double>(freq.QuadPart);
}

// The time a window takes to answer WM_NULL; one that does not answer in
// 10 s counts with the time waited.
double AnswerTime(HWND hwnd) {
  DWORD_PTR result = 0;
  double start = NowMs();
  SendMessageTimeoutW(hwnd, WM_NULL, 0, 0, SMTO_NORMAL, 10000, &result);
  return NowMs() - start;
}

// One probe of the wizard, then of the reference window.
void Probe() {
  HWND wizard = FindWizard();
  if (!wizard || !IsWindowVisible(wizard)) return;
  double waited = AnswerTime(wizard);
  double reference = AnswerTime(g_reference);
  ++g_figures.count;
  if (waited > g_figures.worst_ms) g_figures.worst_ms = waited;
  if (reference > g_figures.reference_worst_ms) g_figures.reference_worst_ms = reference;
  if (waited - reference > g_figures.worst_excess_ms) g_figures.worst_excess_ms = waited - reference;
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
  g_probing = false;
  g_reference = StartReferenceWindow();
  g_figures = ProbeFigures{};
  g_probing = true;
}

void ProbeStop() {
  g_probing = false;
  StopReferenceWindow();
}

ProbeFigures Probed() { return g_figures; }

}  // namespace driver
