/*
 * Sets up files and registry keys for the tests and reads the results back. Paths, key names and
 * value names arrive as UTF-8 and pass through Wide to the wide-character APIs; texts return
 * through Utf8. No handle or COM object outlives a call, so the functions share nothing but the
 * system's own state. A link object or file that cannot be created throws, while a missing key or
 * value is an ordinary result the tests can assert on.
 */
#include "win32_read_back.h"

#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <stdexcept>

namespace velmor {

LinkProperties LoadLink(const std::string& link_path) {
  IShellLinkW* link = nullptr;
  if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                              reinterpret_cast<void**>(&link)))) {
    throw std::runtime_error("no shell link object");
  }
  IPersistFile* file = nullptr;
  link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file));
  LinkProperties props;
  // When loading fails, the defaults go back untouched: empty texts and icon_index -1.
  if (file && SUCCEEDED(file->Load(Wide(link_path).c_str(), STGM_READ))) {
    wchar_t buffer[1024] = {};
    // The target as the item list names it: Wine's GetPath gives back a
    // path that went through the ANSI code page.
    PIDLIST_ABSOLUTE items = nullptr;
    // A link without an item list can report success with a null list (S_FALSE), hence both
    // checks. The caller frees the list.
    if (SUCCEEDED(link->GetIDList(&items)) && items) {
      if (SHGetPathFromIDListW(items, buffer)) props.target = Utf8(buffer);
      CoTaskMemFree(items);
    }
    // Cleared before each getter, so that a failed call yields an empty text and not the previous
    // property.
    buffer[0] = 0;
    link->GetWorkingDirectory(buffer, 1024);
    props.work_dir = Utf8(buffer);
    buffer[0] = 0;
    link->GetDescription(buffer, 1024);
    props.description = Utf8(buffer);
    buffer[0] = 0;
    link->GetIconLocation(buffer, 1024, &props.icon_index);
    props.icon = Utf8(buffer);
  }
  if (file) file->Release();
  link->Release();
  return props;
}

std::optional<RegValue> ReadValue(const std::string& key, const std::string& name, REGSAM view) {
  HKEY handle = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, Wide(key).c_str(), 0, KEY_READ | view, &handle) !=
      ERROR_SUCCESS) {
    return std::nullopt;
  }
  RegValue value;
  BYTE data[4096] = {};
  // Goes in as the buffer's capacity and comes out as the stored size. A value over 4096 bytes
  // fails the query and reads as missing.
  value.size = sizeof data;
  LONG rc = RegQueryValueExW(handle, Wide(name).c_str(), nullptr, &value.type, data, &value.size);
  RegCloseKey(handle);
  if (rc != ERROR_SUCCESS) return std::nullopt;
  if (value.type == REG_SZ) {
    value.text = Utf8(std::wstring(reinterpret_cast<const wchar_t*>(data)));
  } else if (value.type == REG_DWORD) {
    value.number = *reinterpret_cast<const DWORD*>(data);
  }
  return value;
}

int CountValues(const std::string& key, REGSAM view) {
  HKEY handle = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, Wide(key).c_str(), 0, KEY_READ | view, &handle) !=
      ERROR_SUCCESS) {
    // -1 keeps a missing key apart from an existing one without values, which gives 0.
    return -1;
  }
  DWORD count = 0;
  RegQueryInfoKeyW(handle, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count, nullptr,
                   nullptr, nullptr, nullptr);
  RegCloseKey(handle);
  return static_cast<int>(count);
}

void DeleteKey(const std::string& key, REGSAM view) {
  RegDeleteKeyExW(HKEY_LOCAL_MACHINE, Wide(key).c_str(), view, 0);
}

void WriteTestFile(const std::string& path, const std::string& content) {
  HANDLE file = CreateFileW(Wide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot create " + path);
  DWORD written = 0;
  ::WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &written, nullptr);
  CloseHandle(file);
}

}  // namespace velmor
