// UTF-8 <-> UTF-16 at the boundary to the Windows API: everything inside
// the installer is UTF-8. File paths also get the long-path prefix here.
#pragma once

#include <string>

namespace velmor {

std::wstring Wide(const std::string& utf8);
std::string Utf8(const std::wstring& wide);
std::string Utf8(const wchar_t* wide);

// A path as the file functions take it: a full drive or network path
// behind "\\?\" (or "\\?\UNC\"), so that it may pass 260 characters.
std::wstring FilePath(const std::string& path);

}  // namespace velmor
