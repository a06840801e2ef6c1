// The step header file read back the way the scripts read it: sourced by sh
// and parsed by step_headers.py, every header of every run comes back byte
// for byte under its own name.
#include "step_header_file.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace velmor {
namespace {

// What a shell command prints.
std::string Output(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  pclose(pipe);
  return out;
}

// A file of its own in the temporary folder, removed at the end.
struct TempFile {
  std::string path;
  explicit TempFile(const std::string& text) {
    char name[] = "/tmp/step_headers_XXXXXX";
    int fd = mkstemp(name);
    close(fd);
    path = name;
    std::ofstream(path, std::ios::binary) << text;
  }
  ~TempFile() { unlink(path.c_str()); }
};

// Every step of the runs whose header the log shows, as often as the
// runs meet it.
std::vector<TStepId> HeadedSteps() {
  std::vector<TStepId> ids;
  for (const TModePlan* plan : {&NewInstallPlan(), &FullUpdatePlan(), &FileUpdatePlan(),
                                &UninstallPlan(false), &UninstallPlan(true)}) {
    for (const TStepEntry& step : plan->steps) {
      if (!StepHeaderLine(step.id).empty()) ids.push_back(step.id);
    }
  }
  return ids;
}

// One line per header, in HeadedSteps' order, as an expectation.
std::string ExpectedLines() {
  std::string lines;
  for (TStepId id : HeadedSteps()) lines += StepHeaderLine(id) + "\n";
  return lines;
}

TEST(StepHeaderFile, ShGetsBackEveryHeaderOfEveryRunUnderItsName) {
  TempFile file(StepHeaderFile());
  std::string command = "set -u; . " + file.path + " && printf '%s\\n'";
  for (TStepId id : HeadedSteps()) command += std::string(" \"$H_") + StepVariableName(id) + "\"";
  EXPECT_EQ(Output(command), ExpectedLines());

  int in_new_install = 0;
  for (const TStepEntry& step : NewInstallPlan().steps) {
    in_new_install += StepHeaderLine(step.id).empty() ? 0 : 1;
  }
  EXPECT_EQ(Output(". " + file.path + " && echo $NEW_INSTALL_HEADER_COUNT"),
            std::to_string(in_new_install) + "\n");
}

TEST(StepHeaderFile, PythonGetsBackTheSameHeaders) {
  TempFile file(StepHeaderFile());
  std::string command = "python3 -c 'import sys; sys.path.insert(0, \"" VELMOR_STEP_HEADERS_PY_DIR
                        "\"); import step_headers; h = step_headers.read(sys.argv[1]); "
                        "print(\"\\n\".join(h[n] for n in sys.argv[2:]))' " +
                        file.path;
  for (TStepId id : HeadedSteps()) command += std::string(" H_") + StepVariableName(id);
  EXPECT_EQ(Output(command), ExpectedLines());
}

TEST(StepHeaderFile, EveryHeadedStepHasANameOfItsOwnThatShellAndPythonTake) {
  std::set<TStepId> ids;
  std::set<std::string> names;
  for (TStepId id : HeadedSteps()) {
    if (!ids.insert(id).second) continue;
    std::string name = StepVariableName(id);
    EXPECT_TRUE(names.insert(name).second) << name;
    ASSERT_FALSE(name.empty()) << static_cast<int>(id);
    for (char c : name) EXPECT_TRUE((c >= 'A' && c <= 'Z') || c == '_') << name;
  }
}

TEST(StepHeaderFile, QuotingKeepsEveryByteThroughShAndPython) {
  const std::string texts[] = {
      "[3/9] Türkçe: ğüşıöç İĞÜŞÖÇ...",
      "it's a quote",
      "'' at both ends '",
      "$HOME `id` \\ \" ; # * ?",
      "",
  };
  for (const std::string& text : texts) {
    TempFile file("X=" + ShellQuoted(text) + "\n");
    EXPECT_EQ(Output(". " + file.path + " && printf '%s' \"$X\""), text) << text;
    std::string python = "python3 -c 'import sys; sys.path.insert(0, \"" VELMOR_STEP_HEADERS_PY_DIR
                         "\"); import step_headers; "
                         "sys.stdout.write(step_headers.read(sys.argv[1])[\"X\"])' " +
                         file.path;
    EXPECT_EQ(Output(python), text) << text;
  }
}

}  // namespace
}  // namespace velmor
