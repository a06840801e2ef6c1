// Waiting for conditions, and the responsiveness probe: while probing is
// on, every poll sends WM_NULL to the wizard's window and times how long
// its UI thread takes to answer.
#include "driver.h"

namespace driver {

namespace {

constexpr int kPollMs = 20;

bool g_probing = false;
double g_worst_ms = 0;
int g_probes = 0;

double NowMs() {
  LARGE_INTEGER now, freq;
  QueryPerformanceCounter(&now);
  QueryPerformanceFrequency(&freq);
  return 1000.0 * static_cast<double>(now.QuadPart) / static_cast<double>(freq.QuadPart);
}

// One probe; a window that is gone or does not answer in 10 s counts with
// the time waited.
void Probe() {
  HWND wizard = FindWizard();
  if (!wizard || !IsWindowVisible(wizard)) return;
  DWORD_PTR result = 0;
  double start = NowMs();
  SendMessageTimeoutW(wizard, WM_NULL, 0, 0, SMTO_NORMAL, 10000, &result);
  double waited = NowMs() - start;
  ++g_probes;
  if (waited > g_worst_ms) g_worst_ms = waited;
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
  g_probing = true;
  g_worst_ms = 0;
  g_probes = 0;
}

double ProbeWorst() { return g_worst_ms; }
int ProbeCount() { return g_probes; }

}  // namespace driver
