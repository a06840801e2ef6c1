// UTF-8 <-> UTF-16 at the boundary to the Windows API: everything inside
// the installer is UTF-8.
#pragma once

#include <string>

namespace velmor {

std::wstring Wide(const std::string& utf8);
std::string Utf8(const std::wstring& wide);
std::string Utf8(const wchar_t* wide);

}  // namespace velmor
