// The installer runs with administrator rights and usually from a Downloads
// folder, where anybody's files may lie. A library that Windows loads later
// by its bare name (uxtheme.dll for the controls, version.dll and the like
// behind a shell call) would be searched for in the installer's folder and
// the current folder first. This limits every later search to the system
// folder. The imports of the executable itself are resolved before any code
// runs: it imports known system libraries only (and comctl32, which the
// manifest takes from the side-by-side store); the other system libraries
// it uses are loaded here, from the system folder, by their full name.
#include <map>
#include <mutex>
#include <string>

#include "platform/win32_platform.h"
#include "platform/win32_windows.h"

namespace velmor {
namespace {

#ifndef LOAD_LIBRARY_SEARCH_SYSTEM32
#define LOAD_LIBRARY_SEARCH_SYSTEM32 0x00000800
#endif
#ifndef LOAD_WITH_ALTERED_SEARCH_PATH
#define LOAD_WITH_ALTERED_SEARCH_PATH 0x00000008
#endif
#ifndef BASE_SEARCH_PATH_ENABLE_SAFE_SEARCHMODE
#define BASE_SEARCH_PATH_ENABLE_SAFE_SEARCHMODE 0x00000001
#endif
#ifndef BASE_SEARCH_PATH_PERMANENT
#define BASE_SEARCH_PATH_PERMANENT 0x00008000
#endif

using FlagsFunction = BOOL(WINAPI*)(DWORD);

// A kernel32 function that takes one DWORD, or null where this Windows
// lacks it (both appeared in updates of Windows 7 and Vista).
FlagsFunction Kernel32Function(const char* name) {
  HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  if (!kernel) return nullptr;
  return reinterpret_cast<FlagsFunction>(reinterpret_cast<void*>(GetProcAddress(kernel, name)));
}

// The library from the system folder: LOAD_LIBRARY_SEARCH_SYSTEM32 where
// this Windows knows the flag (it refuses it with ERROR_INVALID_PARAMETER
// where not), else the full path in the system folder, whose own imports
// are then looked for in that folder first too.
HMODULE LoadFromSystemFolder(const wchar_t* library) {
  if (HMODULE module = LoadLibraryExW(library, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32)) {
    return module;
  }
  if (GetLastError() != ERROR_INVALID_PARAMETER) return nullptr;
  wchar_t system[MAX_PATH] = {};
  UINT len = GetSystemDirectoryW(system, MAX_PATH);
  if (len == 0 || len >= MAX_PATH) return nullptr;
  std::wstring path(system, len);
  path += L'\\';
  path += library;
  return LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

}  // namespace

// Each library loaded once (also when that failed) and never freed: the
// functions handed out stay valid for the whole run.
void* SystemLibraryFunction(const wchar_t* library, const char* function) {
  static std::mutex mutex;
  static std::map<std::wstring, HMODULE> loaded;
  HMODULE module;
  {
    std::lock_guard<std::mutex> lock(mutex);
    auto found = loaded.find(library);
    if (found == loaded.end()) found = loaded.emplace(library, LoadFromSystemFolder(library)).first;
    module = found->second;
  }
  if (!module) return nullptr;
  return reinterpret_cast<void*>(GetProcAddress(module, function));
}

// SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32) for every later
// LoadLibrary; where it is missing, SetDllDirectoryW("") at least takes the
// current folder out of the search. SetSearchPathMode makes SearchPath look
// in the current folder last, for good. Both looked up at run time.
void RestrictLibrarySearch() {
  if (FlagsFunction set_default_dirs = Kernel32Function("SetDefaultDllDirectories")) {
    set_default_dirs(LOAD_LIBRARY_SEARCH_SYSTEM32);
  } else {
    SetDllDirectoryW(L"");
  }
  if (FlagsFunction set_search_mode = Kernel32Function("SetSearchPathMode")) {
    set_search_mode(BASE_SEARCH_PATH_ENABLE_SAFE_SEARCHMODE | BASE_SEARCH_PATH_PERMANENT);
  }
}

}  // namespace velmor
