// The driver's program: one verb from the command line, or a script from
// standard input ("-"), one verb per line; "#" starts a comment line.
// Standard input is read as raw UTF-8 bytes, so Turkish texts arrive intact
// whatever code page the system uses for command lines.
#include "driver.h"

#include <shellapi.h>

#include <cstdio>
#include <exception>

namespace driver {

static void WriteTo(DWORD which, const std::string& text) {
  DWORD written = 0;
  WriteFile(GetStdHandle(which), text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

void Out(const std::string& text) { WriteTo(STD_OUTPUT_HANDLE, text); }
void Err(const std::string& text) { WriteTo(STD_ERROR_HANDLE, text); }

// The character that a backslash and C stand for inside quotes, or 0 when
// the backslash stands for itself.
static char Unescaped(char c) {
  switch (c) {
    case 'r': return '\r';
    case 'n': return '\n';
    case 't': return '\t';
    case '"': return '"';
    case '\\': return '\\';
    default: return 0;
  }
}

std::vector<std::string> SplitLine(const std::string& line) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
    if (i >= line.size()) break;
    std::string word;
    if (line[i] == '"') {
      for (++i; i < line.size() && line[i] != '"'; ++i) {
        char escaped = line[i] == '\\' && i + 1 < line.size() ? Unescaped(line[i + 1]) : 0;
        if (escaped) ++i;
        word += escaped ? escaped : line[i];
      }
      if (i >= line.size()) throw Failure("unterminated quote: " + line);
      ++i;
    } else {
      while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') word += line[i++];
    }
    words.push_back(word);
  }
  return words;
}

static std::string ReadStdin() {
  std::string all;
  char buffer[4096];
  DWORD got = 0;
  while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), buffer, sizeof buffer, &got, nullptr) && got > 0) {
    all.append(buffer, got);
  }
  return all;
}

// What an exception says, for a failure message; one of no standard type
// is named as such.
static std::string Reason(const std::exception_ptr& caught) {
  try {
    std::rethrow_exception(caught);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "an exception of unknown type";
  }
}

// Runs the script's lines in order; the first failure names its line.
static int RunScript(const std::string& script) {
  size_t start = 0;
  int number = 0;
  while (start < script.size()) {
    size_t end = script.find('\n', start);
    if (end == std::string::npos) end = script.size();
    std::string line = script.substr(start, end - start);
    start = end + 1;
    ++number;
    std::vector<std::string> words = SplitLine(line);
    if (words.empty() || words[0][0] == '#') continue;
    Err("> " + line + "\n");
    try {
      RunVerb(words);
    } catch (...) {
      Err("FAIL at line " + std::to_string(number) + " (" + words[0] + "): " + Reason(std::current_exception()) + "\n");
      ProbeStop();
      return 1;
    }
  }
  ProbeStop();
  return 0;
}

// A crash (an access violation and the like) ends the driver with the
// exception's code; it says so first, as every other failure does.
static LONG WINAPI SayCrash(EXCEPTION_POINTERS* info) {
  char text[120];
  std::snprintf(text, sizeof text, "FAIL: the driver crashed: exception 0x%08lX at %p\n",
                static_cast<unsigned long>(info->ExceptionRecord->ExceptionCode),
                info->ExceptionRecord->ExceptionAddress);
  Err(text);
  return EXCEPTION_EXECUTE_HANDLER;
}

// Runs the command line's mode or verb; a failure says why and ends with
// exit code 1.
static int RunCommandLine(const std::vector<std::string>& words) {
  try {
    if (words.size() == 1 && words[0] == "-") return RunScript(ReadStdin());
    if (words.size() == 1 && words[0] == "reference-window") return RunReferenceWindow();
    if (words.size() == 1 && words[0] == "keep-desktop") return RunDesktopKeeper();
    RunVerb(words);
    return 0;
  } catch (...) {
    Err("FAIL (" + words[0] + "): " + Reason(std::current_exception()) + "\n");
    return 1;
  }
}

}  // namespace driver

int main() {
  using namespace driver;
  SetUnhandledExceptionFilter(SayCrash);
  int argc = 0;
  LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  std::vector<std::string> words;
  for (int i = 1; i < argc; ++i) words.push_back(Utf8(argv[i]));
  LocalFree(argv);
  if (words.empty()) {
    Err("usage: e2e-ui-driver - < script | e2e-ui-driver VERB ARGS...\n");
    return 2;
  }
  return RunCommandLine(words);
}
