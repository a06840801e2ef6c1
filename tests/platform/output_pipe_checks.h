// Checks of a platform's output pipes that hold on every platform: a large
// output, a child that ends early and one ended while it writes. Each takes
// the way to start the probe with arguments and its output read.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "platform/platform.h"
#include "probe_startup.h"

namespace velmor {

using StartReadingProbe =
    std::function<std::unique_ptr<Process>(const std::string& args,
                                           std::unique_ptr<PipeReader>* output)>;

// Everything up to the end of the output.
inline std::string ReadToEnd(PipeReader& output) {
  std::string text;
  char buffer[65536];
  while (size_t n = output.Read(buffer, sizeof buffer)) text.append(buffer, n);
  return text;
}

// The index of the first byte that is not the spew pattern's, or the size.
inline size_t FirstWrongSpewByte(const std::string& text) {
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != SpewByte(i)) return i;
  }
  return text.size();
}

// Output far beyond what a pipe holds comes whole, in order and unchanged,
// and while the child runs: it cannot end before the rest has been read.
inline void CheckLargeOutputIsReadWhileTheChildRuns(const StartReadingProbe& start) {
  constexpr size_t kSize = 4 << 20;
  std::unique_ptr<PipeReader> output;
  std::unique_ptr<Process> child = start("spew " + std::to_string(kSize) + " exit 5", &output);
  ASSERT_TRUE(child && output);
  char first[4096];
  size_t got = output->Read(first, sizeof first);
  ASSERT_GT(got, 0u);
  EXPECT_EQ(child->ExitCode(), kStillActive);
  std::string text = std::string(first, got) + ReadToEnd(*output);
  EXPECT_EQ(text.size(), kSize);
  EXPECT_EQ(FirstWrongSpewByte(text), text.size());
  child->Wait(30000);
  EXPECT_EQ(child->ExitCode(), 5u);
}

// A child that ends after a little output gives that and then the end,
// again at every later read; its standard error is not in the pipe.
inline void CheckAnEndedChildEndsItsOutput(const StartReadingProbe& start) {
  std::unique_ptr<PipeReader> output;
  std::unique_ptr<Process> child = start("print hello exit 4", &output);
  ASSERT_TRUE(child && output);
  EXPECT_EQ(ReadToEnd(*output), "hello\n");
  char more;
  EXPECT_EQ(output->Read(&more, 1), 0u);
  child->Wait(30000);
  EXPECT_EQ(child->ExitCode(), 4u);
}

// End while the child writes: what the pipe held comes, then the end.
inline void CheckEndingAChildEndsItsOutput(const StartReadingProbe& start) {
  constexpr unsigned long long kEndless = 1ull << 40;
  std::unique_ptr<PipeReader> output;
  std::unique_ptr<Process> child = start("spew " + std::to_string(kEndless), &output);
  ASSERT_TRUE(child && output);
  std::string text;
  char buffer[65536];
  while (text.size() < (1u << 20)) {
    size_t n = output->Read(buffer, sizeof buffer);
    ASSERT_GT(n, 0u);
    text.append(buffer, n);
  }
  child->End();
  EXPECT_NE(child->ExitCode(), kStillActive);
  text += ReadToEnd(*output);
  EXPECT_LT(text.size(), kEndless);
  EXPECT_EQ(FirstWrongSpewByte(text), text.size());
}

}  // namespace velmor
