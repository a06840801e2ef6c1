// The fake platform's children whose output is read: what engine tests of
// a program's output stream are fed.
#include <gtest/gtest.h>

#include <algorithm>

#include "fake_platform.h"

namespace velmor {
namespace {

// Reads to the end in reads of at most max bytes; the count of reads too.
std::string ReadToEnd(PipeReader& output, size_t max, int* reads) {
  std::string text;
  char buffer[64];
  while (size_t n = output.Read(buffer, std::min(max, sizeof buffer))) {
    text.append(buffer, n);
    ++*reads;
  }
  return text;
}

// A program's scripted output comes in order, in the chunks a pipe would
// give, then the end; a program without a script writes nothing; a start
// that fails gives no reader. Each start is journalled as any other.
TEST(FakeOutputPipes, GiveTheScriptedOutputOfTheProgramStarted) {
  FakePlatform p;
  p.AddDir("C:\\VelmorPay");
  const std::string dump = "C:\\VelmorPay\\db\\bin\\mariadb-dump.exe";
  p.program_outputs[dump] = std::string(100, 'x') + "end";
  p.output_chunk = 10;
  struct Case {
    std::string program, dir, output;
    int reads;
  } cases[] = {
      {dump, "C:\\VelmorPay", std::string(100, 'x') + "end", 11},
      {"C:\\VelmorPay\\other.exe", "C:\\VelmorPay", "", 0},
  };
  for (const Case& c : cases) {
    std::unique_ptr<PipeReader> output;
    uint32_t error = 0;
    std::unique_ptr<Process> child =
        p.StartProgramReadingOutput(c.program, "x --all", c.dir, &output, &error);
    ASSERT_NE(child, nullptr) << c.program;
    ASSERT_NE(output, nullptr) << c.program;
    int reads = 0;
    EXPECT_EQ(ReadToEnd(*output, 64, &reads), c.output) << c.program;
    EXPECT_EQ(reads, c.reads) << c.program;
  }
  std::unique_ptr<PipeReader> none;
  uint32_t error = 0;
  EXPECT_EQ(p.StartProgramReadingOutput(dump, "x", "C:\\missing", &none, &error), nullptr);
  EXPECT_EQ(error, 267u);  // ERROR_DIRECTORY
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(p.Programs(), (std::vector<std::string>{dump, "C:\\VelmorPay\\other.exe", dump}));
}

}  // namespace
}  // namespace velmor
