// The retry helper on the fake platform: which attempts run, what is noted
// and which pauses are made between them, in order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/retry.h"
#include "fake_platform.h"

namespace velmor {
namespace {

using Events = std::vector<std::string>;

struct RetryCase {
  const char* name;
  int attempts;
  int succeeds_on;  // 0: never
  TRetryPause pause;
  bool result;
  Events events;  // "try n", "note n" and "sleep ms", in order
};

// Runs Retry with an attempt that fails until succeeds_on and records
// everything it does.
Events RunRetry(const RetryCase& c, bool* result) {
  FakePlatform fake;
  Events events;
  fake.on_sleep = [&](uint32_t ms) { events.push_back("sleep " + std::to_string(ms)); };
  auto attempt = [&](int n) {
    events.push_back("try " + std::to_string(n));
    return n == c.succeeds_on;
  };
  auto note = [&](int n) { events.push_back("note " + std::to_string(n)); };
  *result = Retry(fake, c.attempts, c.pause, attempt, note);
  return events;
}

TEST(Retry, TriesUntilSuccessOrTheLastAttemptWithTheGivenPausesBetween) {
  const RetryCase cases[] = {
      {"succeeds at once: no note, no pause", 5, 1, GrowingPause(2000), true, {"try 1"}},
      {"succeeds on the third: two growing pauses",
       5, 3, GrowingPause(2000), true,
       {"try 1", "note 1", "sleep 2000", "try 2", "note 2", "sleep 4000", "try 3"}},
      {"succeeds on the last", 3, 3, FixedPause(250), true,
       {"try 1", "note 1", "sleep 250", "try 2", "note 2", "sleep 250", "try 3"}},
      {"gives up after five: four pauses, none after the last",
       5, 0, GrowingPause(1000), false,
       {"try 1", "note 1", "sleep 1000", "try 2", "note 2", "sleep 2000", "try 3", "note 3",
        "sleep 3000", "try 4", "note 4", "sleep 4000", "try 5"}},
      {"a single attempt that fails: no pause", 1, 0, FixedPause(1000), false, {"try 1"}},
      {"a pause as any function of the attempt", 3, 0,
       [](int n) { return static_cast<uint32_t>(n * n); }, false,
       {"try 1", "note 1", "sleep 1", "try 2", "note 2", "sleep 4", "try 3"}},
  };
  for (const RetryCase& c : cases) {
    bool result = !c.result;
    EXPECT_EQ(RunRetry(c, &result), c.events) << c.name;
    EXPECT_EQ(result, c.result) << c.name;
  }
}

TEST(Retry, WithoutANoteOnlyTheAttemptsAndPausesHappen) {
  FakePlatform fake;
  int tries = 0;
  EXPECT_FALSE(Retry(fake, 4, FixedPause(1000), [&](int) { return ++tries < 0; }));
  EXPECT_EQ(tries, 4);
  EXPECT_EQ(fake.Sleeps(), (std::vector<uint32_t>{1000, 1000, 1000}));
}

}  // namespace
}  // namespace velmor
