// The retry helper (retry.h): one loop for every "try N times, P ms apart"
// of the engine.
#include "engine/retry.h"

namespace velmor {

// The same pause whatever the attempt (polls, deletions tried again).
TRetryPause FixedPause(uint32_t ms) {
  return [ms](int) { return ms; };
}

// A pause that grows with the attempt, for a file another program holds:
// the longer it has held it, the longer it is given.
TRetryPause GrowingPause(uint32_t base_ms) {
  return [base_ms](int attempt) { return base_ms * static_cast<uint32_t>(attempt); };
}

// Stops at the first attempt that succeeds; after the last one there is
// nothing to wait for, so no note and no pause.
bool Retry(Platform& platform, int attempts, const TRetryPause& pause,
           const TRetryAttempt& attempt, const TRetryNote& note) {
  for (int n = 1; n <= attempts; ++n) {
    if (attempt(n)) return true;
    if (n == attempts) break;
    if (note) note(n);
    platform.Sleep(pause(n));
  }
  return false;
}

}  // namespace velmor
