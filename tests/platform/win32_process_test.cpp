// The Win32 platform's processes against real children: the system's
// cmd.exe and the probe program beside this test program.
#include <chrono>
#include <sstream>

#include "output_pipe_checks.h"
#include "win32_fixture.h"

namespace velmor {
namespace {

using Clock = std::chrono::steady_clock;

class Win32Processes : public Win32Fixture {
 protected:
  // A command line that starts the probe (beside this program) with args.
  std::string ProbeLine(const std::string& args) {
    std::string line = "\"";
    line.append(FolderPart(p_.ExePath())).append("\\platform_probe.exe\" ").append(args);
    return line;
  }

  // Starts and waits; the exit code, or nothing when it did not start.
  std::optional<uint32_t> Run(const std::string& line, const std::string& dir,
                              uint32_t* error = nullptr) {
    uint32_t code = 0;
    std::unique_ptr<Process> child = p_.StartProcess(line, dir, &code);
    if (error) *error = code;
    if (!child) return std::nullopt;
    child->Wait(30000);
    return child->ExitCode();
  }

  std::vector<std::string> ReportValues(const std::string& file, const std::string& key) {
    std::vector<std::string> values;
    std::istringstream in(ReadText(file));
    for (std::string line; std::getline(in, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.rfind(key + "=", 0) == 0) values.push_back(line.substr(key.size() + 1));
    }
    return values;
  }
};

// Children whose standard output this process reads through a pipe.
class Win32OutputPipes : public Win32Processes {
 protected:
  // Starts the probe with args, its output read into *output.
  StartReadingProbe Starter() {
    return [this](const std::string& args, std::unique_ptr<PipeReader>* output) {
      std::string probe = FolderPart(p_.ExePath()) + "\\platform_probe.exe";
      uint32_t error = 0;
      std::unique_ptr<Process> child =
          p_.StartProgramReadingOutput(probe, ProbeLine(args), dir_, output, &error);
      EXPECT_NE(child, nullptr) << error;
      return child;
    };
  }
};

// No "\r" is added: the bytes come as the child wrote them.
TEST_F(Win32OutputPipes, ALargeOutputIsReadWholeAndInOrderWhileTheChildRuns) {
  CheckLargeOutputIsReadWhileTheChildRuns(Starter());
}

// A program that cannot start gives no pipe.
TEST_F(Win32OutputPipes, AChildThatEndsGivesTheEndOfItsOutput) {
  CheckAnEndedChildEndsItsOutput(Starter());
  std::unique_ptr<PipeReader> none;
  uint32_t error = 0;
  EXPECT_EQ(p_.StartProgramReadingOutput(In("missing.exe"), "missing.exe", dir_, &none, &error),
            nullptr);
  EXPECT_EQ(error, static_cast<uint32_t>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(none, nullptr);
}

TEST_F(Win32OutputPipes, EndingAChildInTheMiddleOfItsOutputEndsTheOutput) {
  CheckEndingAChildEndsItsOutput(Starter());
}

TEST_F(Win32Processes, GivesExitCodesOfTheSystemsCommandInterpreter) {
  EXPECT_EQ(Run("cmd.exe /C exit 3", dir_), 3u);
  EXPECT_EQ(Run("cmd.exe /C \"exit 0\"", dir_), 0u);
  EXPECT_EQ(Run(ProbeLine("exit 258"), dir_), 258u);
}

// The child is started hidden, in its folder, with its arguments as they
// were quoted.
TEST_F(Win32Processes, ChildSeesItsArgumentsFolderAndHiddenStart) {
  std::vector<std::string> args = {"plain", "with space", "quote\"in", "trail\\", "\\\\\"x\"", ""};
  std::string line = ProbeLine("report report.txt");
  for (const std::string& arg : args) line.append(" ").append(QuoteArgument(arg));
  ASSERT_TRUE(p_.CreateDirs(In("sub dir")));
  EXPECT_EQ(Run(line, In("sub dir")), 0u);
  std::string report = In("sub dir\\report.txt");
  EXPECT_EQ(ReportValues(report, "arg"), args);
  std::vector<std::string> cwd = ReportValues(report, "cwd");
  ASSERT_EQ(cwd.size(), 1u);
  EXPECT_TRUE(SameTextAscii(cwd[0], In("sub dir"))) << cwd[0];
  EXPECT_EQ(ReportValues(report, "flags"), std::vector<std::string>{"1"});  // STARTF_USESHOWWINDOW
  EXPECT_EQ(ReportValues(report, "show"), std::vector<std::string>{"0"});   // SW_HIDE
}

// StartProgram runs the program it names by its full path, whatever the
// command line's first word says, and the child's environment holds
// NoDefaultCurrentDirectoryInExePath (cmd.exe then leaves its current
// folder out of the search for a command).
TEST_F(Win32Processes, StartProgramRunsTheNamedProgramWithTheSafeSearchVariable) {
  uint32_t error = 0;
  std::unique_ptr<Process> child = p_.StartProgram(
      p_.SystemDir() + "\\cmd.exe",
      "not-a-program.exe /C \"echo %NoDefaultCurrentDirectoryInExePath%>env.txt\"", dir_, &error);
  ASSERT_NE(child, nullptr) << error;
  child->Wait(30000);
  EXPECT_EQ(child->ExitCode(), 0u);
  std::string text = ReadText(In("env.txt"));
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  EXPECT_EQ(text, "1");
  EXPECT_EQ(p_.StartProgram(In("missing.exe"), "cmd.exe /C exit 0", dir_, &error), nullptr);
  EXPECT_EQ(error, 2u);  // ERROR_FILE_NOT_FOUND: no search by the first word
}

TEST_F(Win32Processes, ATimeOutGives259AndTheChildGoesOn) {
  uint32_t error = 0;
  std::unique_ptr<Process> child =
      p_.StartProcess(ProbeLine("sleep 1500 touch done.txt exit 6"), dir_, &error);
  ASSERT_TRUE(child) << error;
  auto start = Clock::now();
  child->Wait(100);
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(90));
  EXPECT_EQ(child->ExitCode(), kStillActive);
  child->Wait(30000);
  EXPECT_EQ(child->ExitCode(), 6u);
  EXPECT_TRUE(p_.FileExists(In("done.txt")));
}

// End ends the child with what it started (the probe under cmd.exe is in
// the same job) and returns when it has ended: the late file never comes.
TEST_F(Win32Processes, AnEndedChildAndWhatItStartedDoNothingMore) {
  uint32_t error = 0;
  std::unique_ptr<Process> child =
      p_.StartProcess("cmd.exe /C \"" + ProbeLine("sleep 1500 touch late.txt") + "\"", dir_, &error);
  ASSERT_TRUE(child) << error;
  child->Wait(300);
  ASSERT_EQ(child->ExitCode(), kStillActive);
  child->End();
  EXPECT_NE(child->ExitCode(), kStillActive);
  p_.Sleep(2500);
  EXPECT_FALSE(p_.FileExists(In("late.txt")));
}

TEST_F(Win32Processes, AReleasedChildRunsOn) {
  uint32_t error = 0;
  std::unique_ptr<Process> child =
      p_.StartProcess(ProbeLine("sleep 300 touch done.txt"), dir_, &error);
  ASSERT_TRUE(child);
  child.reset();
  for (int i = 0; i < 300 && !p_.FileExists(In("done.txt")); ++i) p_.Sleep(50);
  EXPECT_TRUE(p_.FileExists(In("done.txt")));
}

TEST_F(Win32Processes, StartFailuresGiveTheSystemsReason) {
  uint32_t error = 0;
  EXPECT_EQ(Run(ProbeLine("exit 0"), In("missing"), &error), std::nullopt);
  EXPECT_EQ(error, static_cast<uint32_t>(ERROR_DIRECTORY));
  // Windows' English text, or Wine's.
  std::string text = p_.ErrorText(error);
  EXPECT_TRUE(text == "The directory name is invalid" || text == "Directory name invalid") << text;
  EXPECT_EQ(Run(In("missing.exe"), dir_, &error), std::nullopt);
  EXPECT_EQ(error, static_cast<uint32_t>(ERROR_FILE_NOT_FOUND));
}

TEST_F(Win32Processes, ErrorTextsAreTrimmedAndNeverEmpty) {
  for (uint32_t code : {2u, 3u, 5u, 183u, 267u}) {
    std::string text = p_.ErrorText(code);
    ASSERT_FALSE(text.empty()) << code;
    unsigned char last = static_cast<unsigned char>(text.back());
    EXPECT_TRUE(last > 32 && last != '.') << code << ": [" << text << "]";
  }
  EXPECT_EQ(p_.ErrorText(0x2FFFFFFF), "Error 805306367");
}

TEST_F(Win32Processes, SleepPausesTheWholeTime) {
  auto start = Clock::now();
  p_.Sleep(120);
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(110));
}

}  // namespace
}  // namespace velmor
