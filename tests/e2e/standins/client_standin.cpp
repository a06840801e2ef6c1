// Stand-in for the MariaDB client mariadb.exe: journals its call and, when
// its -e statement is "SOURCE <path>", the content of that file, line by
// line behind "| " with any CR kept, so that the test sees the very bytes
// the installer wrote. A script that cannot be read ends with exit code 1,
// as the real client's does.
#include <string>
#include <vector>

#include "journal.h"

namespace {

// The statement after -e, or an empty string.
std::wstring Statement(const std::vector<std::wstring>& args) {
  for (size_t i = 1; i + 1 < args.size(); ++i) {
    if (args[i] == L"-e") return args[i + 1];
  }
  return {};
}

// The path of a SOURCE statement, or an empty string for any other.
std::wstring SourcePath(std::wstring statement) {
  const std::wstring keyword = L"SOURCE ";
  if (statement.size() <= keyword.size() ||
      CompareStringOrdinal(statement.c_str(), 7, keyword.c_str(), 7, TRUE) != CSTR_EQUAL) {
    return {};
  }
  std::wstring path = statement.substr(keyword.size());
  while (!path.empty() && (path.back() == L' ' || path.back() == L';')) path.pop_back();
  return path;
}

// The whole file, or false when it cannot be read.
bool ReadAll(const std::wstring& path, std::string& content) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  char buffer[65536];
  DWORD got = 0;
  while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) content.append(buffer, got);
  CloseHandle(file);
  return true;
}

// The file's lines behind "| ", each ended by a line feed.
std::string Quoted(const std::string& content) {
  std::string out;
  size_t start = 0;
  while (start < content.size()) {
    size_t end = content.find('\n', start);
    if (end == std::string::npos) end = content.size();
    out += "| " + content.substr(start, end - start) + "\n";
    start = end + 1;
  }
  return out;
}

}  // namespace

int main() {
  std::string block = e2e::JournalHead();
  std::wstring path = SourcePath(Statement(e2e::Arguments()));
  int code = 0;
  if (!path.empty()) {
    std::string content;
    if (ReadAll(path, content)) {
      block += "source: " + e2e::Utf8(path) + "\n" + Quoted(content);
    } else {
      block += "source-unreadable: " + e2e::Utf8(path) + "\n";
      code = 1;
    }
  }
  e2e::AppendJournal(block);
  return code;
}
