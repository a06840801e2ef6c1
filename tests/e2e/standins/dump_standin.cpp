// Stand-in for mariadb-dump.exe: journals its call and writes a small dump
// of the database named last on its command line to standard output, ending
// with the closing line that the real tool writes last ("-- Dump completed
// on <date>"), and exits 0. A file mariadb-dump.fail beside the program
// makes it fail as the real tool does when it is refused: the file's text
// on standard error, the dump's head only, exit code 2.
#include <cstdio>
#include <string>
#include <vector>

#include "journal.h"

namespace {

// Writes all of text to one of this process's standard handles.
void WriteTo(DWORD which, const std::string& text) {
  HANDLE handle = GetStdHandle(which);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  WriteFile(handle, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

// The file beside this program that makes it fail, or an empty path.
std::wstring FailureFile() {
  std::wstring path = e2e::ExePath();
  size_t slash = path.find_last_of(L"\\/");
  path = (slash == std::wstring::npos ? L"" : path.substr(0, slash + 1)) + L"mariadb-dump.fail";
  return GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES ? L"" : path;
}

// The whole small file, or an empty string.
std::string Content(const std::wstring& path) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return {};
  char buffer[4096];
  DWORD got = 0;
  std::string content;
  while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) content.append(buffer, got);
  CloseHandle(file);
  return content;
}

// The dump's first lines, as the real tool writes them before any table.
std::string Head(const std::string& database) {
  return "-- MariaDB dump 10.19  Distrib 10.11.6-MariaDB, for Win64 (AMD64)\n"
         "--\n-- Host: 127.0.0.1    Database: " + database + "\n"
         "-- ------------------------------------------------------\n\n"
         "/*!40101 SET NAMES utf8mb4 */;\n\n";
}

// One small table with a row, then the closing line with today's date.
std::string Body() {
  SYSTEMTIME now;
  GetLocalTime(&now);
  char closing[64];
  std::snprintf(closing, sizeof closing, "-- Dump completed on %04u-%02u-%02u %2u:%02u:%02u\n",
                now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond);
  return "DROP TABLE IF EXISTS `ayarlar`;\n"
         "CREATE TABLE `ayarlar` (\n  `anahtar` varchar(64) NOT NULL,\n"
         "  `deger` text,\n  PRIMARY KEY (`anahtar`)\n) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;\n\n"
         "INSERT INTO `ayarlar` VALUES ('surum','1');\n\n" + std::string(closing);
}

}  // namespace

int main() {
  e2e::AppendJournal(e2e::JournalHead());
  std::vector<std::wstring> args = e2e::Arguments();
  std::string database = args.size() > 1 ? e2e::Utf8(args.back()) : std::string();
  WriteTo(STD_OUTPUT_HANDLE, Head(database));
  std::wstring failure = FailureFile();
  if (!failure.empty()) {
    WriteTo(STD_ERROR_HANDLE, Content(failure));
    return 2;
  }
  WriteTo(STD_OUTPUT_HANDLE, Body());
  return 0;
}
