// The one way the engine tries something again: up to a number of
// attempts, with a pause between two of them that may grow with the
// attempt. The pauses go through the platform, so that the fake platform
// records them and unit tests take no time.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/platform.h"

namespace velmor {

// The pause in milliseconds after a failed attempt (1 = the first).
using TRetryPause = std::function<uint32_t(int attempt)>;
// One attempt (1 = the first); true when it succeeded.
using TRetryAttempt = std::function<bool(int attempt)>;
// Called after a failed attempt that is followed by another, before the
// pause (to log that the action is tried again).
using TRetryNote = std::function<void(int attempt)>;

// The same pause after every attempt.
TRetryPause FixedPause(uint32_t ms);
// A pause that grows with the attempt: base_ms, 2 * base_ms, ...
TRetryPause GrowingPause(uint32_t base_ms);

// Runs attempt(1), attempt(2), ... until one succeeds or `attempts` have
// failed. After each failed attempt but the last, calls note (when set) and
// pauses pause(attempt). True when an attempt succeeded; there is no pause
// after it, nor after the last one.
bool Retry(Platform& platform, int attempts, const TRetryPause& pause,
           const TRetryAttempt& attempt, const TRetryNote& note = nullptr);

}  // namespace velmor
