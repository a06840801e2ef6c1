// Starting a program as the signed-in user rather than with this process's
// administrator rights: the desktop shell (the user's own Explorer, which
// runs without elevation) is asked to open it with its ShellExecute. The
// road there: the shell windows collection, its desktop window, that
// window's top-level browser and active view, the view's background
// automation object, and the shell's application object behind it.
#include "platform/win32_windows.h"

#include <exdisp.h>
#include <oleauto.h>
#include <servprov.h>
#include <shldisp.h>
#include <shlguid.h>
#include <shobjidl.h>

#include <string>

#include "platform/shell_impl.h"
#include "platform/win32_platform.h"
#include "platform/win32_text.h"

namespace velmor {
namespace {

// Holds one interface pointer and releases it.
template <class T>
class Ref {
 public:
  Ref() = default;
  ~Ref() {
    if (p_) p_->Release();
  }
  Ref(const Ref&) = delete;
  Ref& operator=(const Ref&) = delete;
  T* operator->() const { return p_; }
  T** Out() { return &p_; }
  void** OutVoid() { return reinterpret_cast<void**>(&p_); }
  explicit operator bool() const { return p_ != nullptr; }

 private:
  T* p_ = nullptr;
};

// A VARIANT that clears itself.
class Variant {
 public:
  Variant() { VariantInit(&v_); }
  explicit Variant(const std::wstring& text) : Variant() {
    v_.vt = VT_BSTR;
    v_.bstrVal = SysAllocString(text.c_str());
  }
  explicit Variant(LONG number) : Variant() {
    v_.vt = VT_I4;
    v_.lVal = number;
  }
  ~Variant() { VariantClear(&v_); }
  Variant(const Variant&) = delete;
  Variant& operator=(const Variant&) = delete;
  VARIANT* get() { return &v_; }
  const VARIANT& value() const { return v_; }

 private:
  VARIANT v_;
};

// The shell's application object (IShellDispatch2) of the desktop window,
// or false when no desktop shell answers.
bool DesktopShellDispatch(Ref<IShellDispatch2>* shell) {
  Ref<IShellWindows> windows;
  if (FAILED(CoCreateInstance(CLSID_ShellWindows, nullptr, CLSCTX_ALL, IID_IShellWindows,
                              windows.OutVoid()))) {
    return false;
  }
  Variant desktop_location(static_cast<LONG>(CSIDL_DESKTOP));
  Variant no_root;
  LONG hwnd = 0;
  Ref<IDispatch> desktop;
  if (windows->FindWindowSW(desktop_location.get(), no_root.get(), SWC_DESKTOP, &hwnd,
                            SWFO_NEEDDISPATCH, desktop.Out()) != S_OK ||
      !desktop) {
    return false;
  }
  Ref<IServiceProvider> provider;
  Ref<IShellBrowser> browser;
  Ref<IShellView> view;
  Ref<IDispatch> background;
  Ref<IShellFolderViewDual> folder_view;
  Ref<IDispatch> application;
  return SUCCEEDED(desktop->QueryInterface(IID_IServiceProvider, provider.OutVoid())) &&
         SUCCEEDED(provider->QueryService(SID_STopLevelBrowser, IID_IShellBrowser,
                                          browser.OutVoid())) &&
         SUCCEEDED(browser->QueryActiveShellView(view.Out())) && view &&
         SUCCEEDED(view->GetItemObject(SVGIO_BACKGROUND, IID_IDispatch, background.OutVoid())) &&
         SUCCEEDED(background->QueryInterface(IID_IShellFolderViewDual, folder_view.OutVoid())) &&
         SUCCEEDED(folder_view->get_Application(application.Out())) && application &&
         SUCCEEDED(application->QueryInterface(IID_IShellDispatch2, shell->OutVoid())) &&
         static_cast<bool>(*shell);
}

}  // namespace

// Asks the desktop shell to open the program with the verb "open", no
// parameters, the given working folder and SW_SHOWNORMAL. COM is set up on
// the calling thread for the call and released after it.
bool Win32Platform::ShellOpenAsDesktopUser(const std::string& path, const std::string& work_dir) {
  ComInit();
  bool opened = false;
  {
    Ref<IShellDispatch2> shell;
    if (DesktopShellDispatch(&shell)) {
      BSTR file = SysAllocString(Wide(path).c_str());
      Variant args(std::wstring(L"")), dir(Wide(work_dir)), verb(std::wstring(L"open"));
      Variant show(static_cast<LONG>(SW_SHOWNORMAL));
      opened = file && SUCCEEDED(shell->ShellExecute(file, args.value(), dir.value(), verb.value(),
                                                     show.value()));
      SysFreeString(file);
    }
  }
  ComUninit();
  return opened;
}

}  // namespace velmor
