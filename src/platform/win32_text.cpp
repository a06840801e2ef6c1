#include "platform/win32_text.h"

#include "platform/win32_windows.h"

namespace velmor {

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

}  // namespace velmor
