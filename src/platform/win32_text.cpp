#include "platform/win32_text.h"

#include "platform/win32_windows.h"

namespace velmor {
namespace {

// Whether the part of a path after its root can go behind "\\?\" as it
// is: that prefix turns off the parsing of "/", "." and "..", empty names
// and names that end in a full stop or a blank, so a path with any of them
// keeps its usual form.
bool IsPlainRest(const std::string& rest) {
  if (rest.find('/') != std::string::npos) return false;
  size_t start = 0;
  while (start <= rest.size()) {
    size_t end = rest.find('\\', start);
    if (end == std::string::npos) end = rest.size();
    std::string name = rest.substr(start, end - start);
    bool last = end == rest.size();
    if (name.empty() ? !last : (name.back() == '.' || name.back() == ' ')) return false;
    start = end + 1;
  }
  return true;
}

}  // namespace

// Two passes of MultiByteToWideChar: the length, then the text.
std::wstring Wide(const std::string& utf8) {
  if (utf8.empty()) return std::wstring();
  int len = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(len), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), len);
  return wide;
}

// Two passes of WideCharToMultiByte: the length, then the text.
std::string Utf8(const std::wstring& wide) {
  if (wide.empty()) return std::string();
  int len = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                                nullptr, nullptr);
  std::string utf8(static_cast<size_t>(len), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(), len,
                      nullptr, nullptr);
  return utf8;
}

std::string Utf8(const wchar_t* wide) { return Utf8(std::wstring(wide ? wide : L"")); }


// A path for the file functions: a full drive path ("C:\...") or network
// path ("\\server\share\...") goes behind "\\?\" (or "\\?\UNC\"), which
// lifts the limit of 260 characters; anything else stays as it is.
std::wstring FilePath(const std::string& path) {
  bool drive = path.size() >= 3 && path[1] == ':' && path[2] == '\\' &&
               ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
  bool unc = path.size() > 2 && path[0] == '\\' && path[1] == '\\' && path[2] != '?' &&
             path[2] != '.';
  if (drive && IsPlainRest(path.substr(3))) return L"\\\\?\\" + Wide(path);
  if (unc && IsPlainRest(path.substr(2))) return L"\\\\?\\UNC\\" + Wide(path.substr(2));
  return Wide(path);
}

}  // namespace velmor
