#include "engine/uRetry.h"

namespace velmor {

TRetryPause FixedPause(uint32_t ms) {
  return [ms](int) { return ms; };
}

TRetryPause GrowingPause(uint32_t base_ms) {
  return [base_ms](int attempt) { return base_ms * static_cast<uint32_t>(attempt); };
}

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
