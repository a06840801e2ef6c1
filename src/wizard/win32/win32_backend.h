// The Win32 back end of the control layer: native controls of the common
// controls version 6, fonts and brushes, the message loop and the queue of
// work posted from other threads.
#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <tuple>

#include "win32_ui_windows.h"
#include "wizard/ui/ui_form.h"

namespace velmor::ui {

class Win32Backend : public UiBackend {
 public:
  explicit Win32Backend(HINSTANCE instance);
  ~Win32Backend() override;

  std::unique_ptr<ControlPeer> CreatePeer(TControl& control) override;
  TMsgResult MessageBox(TForm& owner, TMsgKind kind, const std::string& text) override;
  void Post(std::function<void()> work) override;
  void CloseWindow(TForm& form) override;
  void Terminate() override;
  void FormDestroyed(TForm& form) override;

  // Centres the window on the screen and shows it.
  void Show(TForm& form);
  // Runs the message loop until the window has closed or Terminate.
  void RunLoop();
  bool Terminated() const { return terminated_; }

  HINSTANCE Instance() const { return instance_; }
  HFONT FontFor(const TFont& font);
  HBRUSH BrushFor(TColor color);
  // The form's window, where posted work wakes the loop.
  void SetFormWindow(HWND hwnd) { form_hwnd_ = hwnd; }
  // Runs the queued work in order (on the form's private message and the
  // drain timer), a slice of time at a time.
  void DrainPosted();

 private:
  void RegisterClasses();

  HINSTANCE instance_;
  HWND form_hwnd_ = nullptr;
  bool terminated_ = false;
  bool draining_ = false;
  std::mutex mu_;
  std::deque<std::function<void()>> queue_;
  // A wake-up message or the drain timer is pending, or a drain runs: work
  // queued now is run without another message.
  bool wake_pending_ = false;
  bool dropping_ = false;
  std::map<std::tuple<std::string, int, bool>, HFONT> fonts_;
  std::map<TColor, HBRUSH> brushes_;
};

// The private message that wakes the loop for posted work.
constexpr UINT kMsgDrainPosted = WM_APP + 1;
// The timer that resumes a drain after its slice, and the slice: the window
// answers within about this time plus one piece of work.
constexpr UINT_PTR kDrainTimerId = 1;
constexpr std::chrono::milliseconds kDrainSlice{30};
// The window class of containers (panels, the page area, pages).
inline constexpr wchar_t kPanelClass[] = L"VelmorPanel";

// The window procedure of the form and of every container.
LRESULT CALLBACK ContainerProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
// Creates the peer that mirrors a control into a native window.
std::unique_ptr<ControlPeer> CreateWin32Peer(Win32Backend& backend, TControl& control);

}  // namespace velmor::ui
