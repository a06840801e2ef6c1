// The stand-ins' journal and the small helpers they share.
#include "journal.h"

#include <shellapi.h>

namespace e2e {

std::string CommandLine() { return Utf8(GetCommandLineW()); }

std::wstring ExePath() {
  wchar_t buffer[4096];
  DWORD len = GetModuleFileNameW(nullptr, buffer, 4096);
  return std::wstring(buffer, len);
}

std::string ExeName() {
  std::wstring path = ExePath();
  // Without a separator find_last_of gives npos, and npos + 1 wraps to 0, so the whole path is
  // kept.
  return Utf8(path.substr(path.find_last_of(L"\\/") + 1));
}

std::string CurrentFolder() {
  wchar_t buffer[4096];
  DWORD len = GetCurrentDirectoryW(4096, buffer);
  return Utf8(std::wstring(buffer, len));
}

std::vector<std::wstring> Arguments() {
  int count = 0;
  LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::wstring> args;
  // The program itself is element 0, so real arguments start at 1. The strings are copied because
  // LocalFree releases them all with the array.
  for (int i = 0; argv && i < count; ++i) args.emplace_back(argv[i]);
  if (argv) LocalFree(argv);
  return args;
}

std::string JournalHead() {
  return "exe: " + ExeName() + "\ncmdline: " + CommandLine() + "\ncwd: " + CurrentFolder() + "\n";
}

// The journal's path: VELMOR_JOURNAL, else C:\velmor-journal.log.
static std::wstring JournalPath() {
  wchar_t buffer[4096];
  DWORD len = GetEnvironmentVariableW(L"VELMOR_JOURNAL", buffer, 4096);
  // A length of 0 means unset or empty; a value too long for the buffer returns the size it needs,
  // 4096 or more. Both fall back to the fixed path.
  if (len > 0 && len < 4096) return std::wstring(buffer, len);
  return L"C:\\velmor-journal.log";
}

void AppendJournal(const std::string& block) {
  std::string text = block + "\n";
  // Another stand-in may be writing: retry a sharing conflict briefly.
  for (int attempt = 0; attempt < 50; ++attempt) {
    // Append access without general write access puts each write at the file's current end, so
    // programs that hold it open together do not overwrite one another.
    HANDLE file = CreateFileW(JournalPath().c_str(), FILE_APPEND_DATA,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    // Any failure to open is retried, 50 times 20 ms apart, so an unwritable path costs about a
    // second before the block is dropped.
    if (file == INVALID_HANDLE_VALUE) {
      Sleep(20);
      continue;
    }
    DWORD written = 0;
    WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(file);
    return;
  }
}

}  // namespace e2e
