// Windows command lines: how one is split into arguments, and that a quoted
// argument comes back unchanged. Both platforms start children by these
// rules.
#include <gtest/gtest.h>

#include "platform/winpath.h"

namespace velmor {
namespace {

using Args = std::vector<std::string>;

TEST(CommandLine, SplitsByTheWindowsRules) {
  struct Case {
    const char* line;
    Args args;
  } cases[] = {
      {"prog a b", {"prog", "a", "b"}},
      {"  prog \t a   b  ", {"prog", "a", "b"}},
      {"\"C:\\Program Files\\x.exe\" -a", {"C:\\Program Files\\x.exe", "-a"}},
      // The program's own name takes backslashes literally, even before a quote.
      {"C:\\dir\\\"a b\" x", {"C:\\dir\\a b", "x"}},
      {"p \"a b\" c", {"p", "a b", "c"}},
      {"p a\\\\b", {"p", "a\\\\b"}},                // backslashes not before a quote
      {"p a\\\"b", {"p", "a\"b"}},                  // \" is a quote
      {"p a\\\\\"b c\"", {"p", "a\\b c"}},          // \\" is a backslash, then quoting
      {"p a\\\\\\\"b", {"p", "a\\\"b"}},            // \\\" is a backslash and a quote
      {"p \"a\"\"b\"", {"p", "a\"b"}},              // "" inside quotes is a quote
      {"p \"\" x", {"p", "", "x"}},                 // an empty argument
      {"p \"open end", {"p", "open end"}},          // an unclosed quote runs to the end
      {"cmd.exe /C \"net stop \"x y\"\"", {"cmd.exe", "/C", "net stop x", "y"}},
      {"", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SplitCommandLine(c.line), c.args) << c.line;
  }
}

TEST(CommandLine, QuotedArgumentsComeBackUnchanged) {
  const char* args[] = {"plain",        "with space", "tab\there", "quote\"inside",
                        "trailing\\",   "two\\\\",    "\\\"mixed\\\\\"", "",
                        "C:\\Program Files\\", "ünïcödé ş"};
  for (const char* arg : args) {
    Args split = SplitCommandLine("prog " + QuoteArgument(arg) + " next");
    EXPECT_EQ(split, (Args{"prog", arg, "next"})) << arg << " as " << QuoteArgument(arg);
  }
  EXPECT_EQ(QuoteArgument("plain"), "plain");
  EXPECT_EQ(QuoteArgument("a b"), "\"a b\"");
}

}  // namespace
}  // namespace velmor
