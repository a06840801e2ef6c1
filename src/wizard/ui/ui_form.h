// The window of the control layer and the back end it runs on.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "wizard/ui/ui_controls.h"

namespace velmor::ui {

enum class TMsgKind { kError, kWarning, kConfirmation, kInformation };
enum class TMsgResult { kOk, kYes, kNo };

class TForm;

// What a window needs of a toolkit. Everything but Post is called on the UI
// thread.
class UiBackend {
 public:
  virtual ~UiBackend() = default;
  // Called once for every control right after it was created, parents first.
  virtual std::unique_ptr<ControlPeer> CreatePeer(TControl& control) = 0;
  // A modal message box: OK for errors, warnings and information, Yes and
  // No for a confirmation. Returns the button pressed.
  virtual TMsgResult MessageBox(TForm& owner, TMsgKind kind, const std::string& text) = 0;
  // Queues work for the UI thread. Any thread may call it; it never waits.
  // Queued work runs later inside the UI loop, one at a time, in order.
  virtual void Post(std::function<void()> work) = 0;
  // The window has agreed to close: take it off the screen and end the loop.
  virtual void CloseWindow(TForm& form) = 0;
  // Ends the application's loop (or keeps it from starting).
  virtual void Terminate() = 0;
  // The window is going away: work still queued for it is dropped, and so
  // is any work queued later.
  virtual void FormDestroyed(TForm& form) = 0;
};

// A fixed-size top-level window that owns its controls.
class TForm : public TControl {
 public:
  TForm(UiBackend& backend, std::string name);
  ~TForm() override;

  // Creates a control as a child of parent (the form when null).
  template <class T, class... Args>
  T* Add(std::string name, TControl* parent, Args&&... args) {
    auto control = std::make_unique<T>(std::move(name), parent ? parent : this,
                                       std::forward<Args>(args)...);
    T* raw = control.get();
    Register(std::move(control));
    return raw;
  }
  TPage* AddPage(std::string name, TPageControl* owner);

  // The control of that name, or null.
  TControl* Find(const std::string& name) const;
  // Lays out every aligned control inside its parent.
  void Realign();

  // The close request: asks CloseQuery and closes when it agrees.
  void Close();
  bool Closed() const { return closed_; }

  // The application's title (message boxes show it).
  const std::string& AppTitle() const { return app_title_; }
  void SetAppTitle(const std::string& title) { app_title_ = title; }

  TMsgResult MessageBox(TMsgKind kind, const std::string& text) {
    return backend_.MessageBox(*this, kind, text);
  }
  void Post(std::function<void()> work) { backend_.Post(std::move(work)); }
  void Terminate() { backend_.Terminate(); }

 protected:
  // Answers whether the window may close now.
  virtual bool CloseQuery() { return true; }
  UiBackend& Backend() const { return backend_; }

 private:
  void Register(std::unique_ptr<TControl> control);
  void RealignChildren(TControl& parent);

  UiBackend& backend_;
  std::vector<std::unique_ptr<TControl>> controls_;
  std::string app_title_;
  bool closed_ = false;
};

}  // namespace velmor::ui
