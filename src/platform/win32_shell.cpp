// The shell link object, COM and the registry on Windows. Strings cross the
// boundary here: UTF-8 inside the installer, UTF-16 for the system.
#include "platform/win32_windows.h"

#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <string>

#include "platform/shell_impl.h"
#include "platform/win32_platform.h"
#include "platform/win32_text.h"

namespace velmor {
namespace {

// Successful CoInitialize calls on this thread that are not yet balanced.
thread_local int com_initialized = 0;

// A failure with the system's text for a Win32 error code or an HRESULT.
[[noreturn]] void ThrowCode(DWORD code) { throw OsError(code, SystemErrorText(code)); }

// The shell link object through its IShellLinkW and IPersistFile
// interfaces, both released with it. The setters' and Save's results are
// not examined.
class Win32ShellLink : public ShellLink {
 public:
  Win32ShellLink(IShellLinkW* link, IPersistFile* file) : link_(link), file_(file) {}
  ~Win32ShellLink() override {
    file_->Release();
    link_->Release();
  }
  Win32ShellLink(const Win32ShellLink&) = delete;
  Win32ShellLink& operator=(const Win32ShellLink&) = delete;

  void SetPath(const std::string& path) override { link_->SetPath(Wide(path).c_str()); }
  void SetWorkingDirectory(const std::string& dir) override {
    link_->SetWorkingDirectory(Wide(dir).c_str());
  }
  void SetDescription(const std::string& text) override {
    link_->SetDescription(Wide(text).c_str());
  }
  void SetIconLocation(const std::string& path, int index) override {
    link_->SetIconLocation(Wide(path).c_str(), index);
  }
  void Save(const std::string& link_path) override { file_->Save(Wide(link_path).c_str(), FALSE); }

 private:
  IShellLinkW* link_;
  IPersistFile* file_;
};

// A registry key opened for writing; closed with the object.
class Win32RegistryKey : public RegistryKey {
 public:
  explicit Win32RegistryKey(HKEY key) : key_(key) {}
  ~Win32RegistryKey() override { RegCloseKey(key_); }
  Win32RegistryKey(const Win32RegistryKey&) = delete;
  Win32RegistryKey& operator=(const Win32RegistryKey&) = delete;

  // REG_SZ: the UTF-16 text with its terminating NUL counted.
  void SetString(const std::string& name, const std::string& value) override {
    std::wstring data = Wide(value);
    Set(name, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
        static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t)));
  }
  void SetDword(const std::string& name, uint32_t value) override {
    DWORD data = value;
    Set(name, REG_DWORD, reinterpret_cast<const BYTE*>(&data), sizeof data);
  }

 private:
  void Set(const std::string& name, DWORD type, const BYTE* data, DWORD size) {
    LONG rc = RegSetValueExW(key_, Wide(name).c_str(), 0, type, data, size);
    if (rc != ERROR_SUCCESS) ThrowCode(static_cast<DWORD>(rc));
  }

  HKEY key_;
};

}  // namespace

// Initialises COM on the calling thread, remembering a success so that
// ComUninit balances exactly the calls that took effect.
void ComInit() {
  if (SUCCEEDED(CoInitialize(nullptr))) ++com_initialized;
}

// Balances one successful ComInit of this thread; nothing when there is
// none (CoUninitialize must not follow a CoInitialize that failed).
void ComUninit() {
  if (com_initialized == 0) return;
  --com_initialized;
  CoUninitialize();
}

// Creates the shell link object and obtains its two interfaces.
std::unique_ptr<ShellLink> NewShellLink() {
  IShellLinkW* link = nullptr;
  HRESULT hr = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                reinterpret_cast<void**>(&link));
  if (FAILED(hr)) ThrowCode(static_cast<DWORD>(hr));
  IPersistFile* file = nullptr;
  hr = link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file));
  if (FAILED(hr)) {
    link->Release();
    ThrowCode(static_cast<DWORD>(hr));
  }
  return std::make_unique<Win32ShellLink>(link, file);
}

// Opens or creates the key under HKEY_LOCAL_MACHINE for writing, in the
// 32-bit view of the registry whatever the bitness of this program.
std::unique_ptr<RegistryKey> OpenLocalMachineKey32(const std::string& path, uint32_t* error) {
  HKEY key = nullptr;
  LONG rc = RegCreateKeyExW(HKEY_LOCAL_MACHINE, Wide(path).c_str(), 0, nullptr,
                            REG_OPTION_NON_VOLATILE, KEY_WRITE | KEY_WOW64_32KEY, nullptr, &key,
                            nullptr);
  if (rc != ERROR_SUCCESS) {
    *error = static_cast<uint32_t>(rc);
    return nullptr;
  }
  return std::make_unique<Win32RegistryKey>(key);
}

// Opened for reading in the 32-bit view, and closed at once.
bool LocalMachineKeyExists32(const std::string& path) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, Wide(path).c_str(), 0, KEY_READ | KEY_WOW64_32KEY, &key) !=
      ERROR_SUCCESS) {
    return false;
  }
  RegCloseKey(key);
  return true;
}

// Opens the key for reading in the 32-bit view and reads the value with
// RegQueryValueExW, asked first for its size; only REG_SZ is taken.
std::optional<std::string> ReadLocalMachineString32(const std::string& path,
                                                    const std::string& name) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, Wide(path).c_str(), 0, KEY_READ | KEY_WOW64_32KEY, &key) !=
      ERROR_SUCCESS) {
    return std::nullopt;
  }
  std::wstring value = Wide(name);
  std::optional<std::string> result;
  DWORD type = 0, size = 0;
  if (RegQueryValueExW(key, value.c_str(), nullptr, &type, nullptr, &size) == ERROR_SUCCESS &&
      type == REG_SZ) {
    std::wstring data(size / sizeof(wchar_t) + 1, L'\0');
    size = static_cast<DWORD>(data.size() * sizeof(wchar_t));
    if (RegQueryValueExW(key, value.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(data.data()),
                         &size) == ERROR_SUCCESS &&
        type == REG_SZ) {
      data.resize(wcsnlen(data.c_str(), data.size()));
      result = Utf8(data);
    }
  }
  RegCloseKey(key);
  return result;
}

// RegDeleteKeyExW in the 32-bit view.
bool DeleteLocalMachineKey32(const std::string& path, uint32_t* error) {
  LONG rc = RegDeleteKeyExW(HKEY_LOCAL_MACHINE, Wide(path).c_str(), KEY_WOW64_32KEY, 0);
  if (rc == ERROR_SUCCESS || rc == ERROR_FILE_NOT_FOUND) return true;
  *error = static_cast<uint32_t>(rc);
  return false;
}

// Loads the link file into a shell link object and asks it for its target
// without resolving it (nothing is searched for or changed): the path of
// its item list, which keeps every character (Wine's GetPath passes the
// path through the ANSI code page), else GetPath's.
std::optional<std::string> ReadShellLinkTarget(const std::string& link_path) {
  IShellLinkW* link = nullptr;
  if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                              reinterpret_cast<void**>(&link)))) {
    return std::nullopt;
  }
  std::optional<std::string> target;
  IPersistFile* file = nullptr;
  if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
    std::wstring path(32768, L'\0');
    if (SUCCEEDED(file->Load(Wide(link_path).c_str(), STGM_READ))) {
      PIDLIST_ABSOLUTE items = nullptr;
      if (SUCCEEDED(link->GetIDList(&items)) && items) {
        if (SHGetPathFromIDListW(items, path.data())) target = Utf8(path.c_str());
        CoTaskMemFree(items);
      }
      if (!target && link->GetPath(path.data(), 32768, nullptr, SLGP_RAWPATH) == S_OK) {
        target = Utf8(path.c_str());
      }
    }
    file->Release();
  }
  link->Release();
  return target;
}

}  // namespace velmor
