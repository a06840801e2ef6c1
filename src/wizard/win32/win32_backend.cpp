// The Win32 back end: registers the window classes, keeps fonts and brushes,
// shows message boxes, runs the message loop and drains the posted work.
#include "win32_backend.h"

#include "platform/win32_text.h"
#include "wizard/control_ids.h"

namespace velmor::ui {

namespace {

// The one back end of the process, for the window procedures.
Win32Backend* g_backend = nullptr;

TControl* ControlOf(HWND hwnd) { return static_cast<TControl*>(GetPropW(hwnd, L"VelmorControl")); }

COLORREF TextColor(const TFont& font) {
  return font.color == kClWindowText ? GetSysColor(COLOR_WINDOWTEXT) : font.color;
}

// Text and background of a child control, and the brush behind it.
LRESULT ChildColors(HDC hdc, HWND child) {
  TControl* c = ControlOf(child);
  if (!c) return 0;
  TColor back = c->Kind() == TKind::kButton ? c->Parent()->EffectiveColor() : c->EffectiveColor();
  SetTextColor(hdc, TextColor(c->Font()));
  SetBkColor(hdc, back);
  return reinterpret_cast<LRESULT>(g_backend->BrushFor(back));
}

// The shapes are not windows: their container paints them.
void PaintShapes(HWND hwnd, TControl& container) {
  PAINTSTRUCT ps;
  HDC hdc = BeginPaint(hwnd, &ps);
  HGDIOBJ old_pen = SelectObject(hdc, GetStockObject(NULL_PEN));
  for (TControl* c : container.Children()) {
    if (c->Kind() != TKind::kShape || !c->Visible()) continue;
    auto& shape = static_cast<TShape&>(*c);
    const TBounds& b = shape.Bounds();
    HBRUSH brush = g_backend->BrushFor(shape.Fill());
    if (shape.Shape() == TShapeKind::kCircle) {
      HGDIOBJ old_brush = SelectObject(hdc, brush);
      Ellipse(hdc, b.left, b.top, b.left + b.width + 1, b.top + b.height + 1);
      SelectObject(hdc, old_brush);
    } else {
      RECT r{b.left, b.top, b.left + b.width, b.top + b.height};
      FillRect(hdc, &r, brush);
    }
  }
  SelectObject(hdc, old_pen);
  EndPaint(hwnd, &ps);
}

// A control's notification: clicks, toggles and choices by the user.
void ChildCommand(HWND child, WORD code) {
  TControl* c = ControlOf(child);
  if (!c) return;
  if (c->Kind() == TKind::kButton && code == BN_CLICKED) {
    static_cast<TButton*>(c)->Click();
  } else if (c->Kind() == TKind::kCheckBox && code == BN_CLICKED) {
    bool checked = SendMessageW(child, BM_GETCHECK, 0, 0) == BST_CHECKED;
    static_cast<TCheckBox*>(c)->SetChecked(checked);
  } else if (c->Kind() == TKind::kComboBox && code == CBN_SELCHANGE) {
    auto index = static_cast<int>(SendMessageW(child, CB_GETCURSEL, 0, 0));
    static_cast<TComboBox*>(c)->UserSelect(index);
  }
}

}  // namespace

LRESULT CALLBACK ContainerProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  TControl* self = ControlOf(hwnd);
  if (!self || !g_backend) return DefWindowProcW(hwnd, msg, wp, lp);
  switch (msg) {
    case WM_ERASEBKGND: {
      RECT r;
      GetClientRect(hwnd, &r);
      FillRect(reinterpret_cast<HDC>(wp), &r, g_backend->BrushFor(self->EffectiveColor()));
      return 1;
    }
    case WM_PAINT:
      PaintShapes(hwnd, *self);
      return 0;
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
      return ChildColors(reinterpret_cast<HDC>(wp), reinterpret_cast<HWND>(lp));
    case WM_COMMAND:
      if (lp) ChildCommand(reinterpret_cast<HWND>(lp), HIWORD(wp));
      return 0;
    case WM_CLOSE:
      if (self->Kind() == TKind::kForm) static_cast<TForm*>(self)->Close();
      return 0;
    case kMsgDrainPosted:
      g_backend->DrainPosted();
      return 0;
    case WM_TIMER:
      if (wp != kDrainTimerId) break;
      KillTimer(hwnd, kDrainTimerId);
      g_backend->DrainPosted();
      return 0;
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

Win32Backend::Win32Backend(HINSTANCE instance) : instance_(instance) {
  g_backend = this;
  INITCOMMONCONTROLSEX icc{sizeof icc, ICC_STANDARD_CLASSES | ICC_PROGRESS_CLASS | ICC_WIN95_CLASSES};
  InitCommonControlsEx(&icc);
  RegisterClasses();
}

Win32Backend::~Win32Backend() {
  for (auto& [key, font] : fonts_) DeleteObject(font);
  for (auto& [color, brush] : brushes_) DeleteObject(brush);
  g_backend = nullptr;
}

// The form's class "TfrmSetup" (with the program's icon) and the containers'.
void Win32Backend::RegisterClasses() {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = ContainerProc;
  wc.hInstance = instance_;
  wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
  wc.hIcon = LoadIconW(instance_, MAKEINTRESOURCEW(1));
  wc.lpszClassName = velmor::kWizardWindowClass;
  RegisterClassExW(&wc);
  wc.hIcon = nullptr;
  wc.lpszClassName = kPanelClass;
  RegisterClassExW(&wc);
}

std::unique_ptr<ControlPeer> Win32Backend::CreatePeer(TControl& control) {
  return CreateWin32Peer(*this, control);
}

// A modal box owned by the window (when it is on screen), titled with the
// application's title.
TMsgResult Win32Backend::MessageBox(TForm& owner, TMsgKind kind, const std::string& text) {
  UINT flags = kind == TMsgKind::kError         ? MB_OK | MB_ICONERROR
               : kind == TMsgKind::kWarning     ? MB_OK | MB_ICONWARNING
               : kind == TMsgKind::kInformation ? MB_OK | MB_ICONINFORMATION
                                                : MB_YESNO | MB_ICONQUESTION;
  HWND parent = form_hwnd_ && IsWindowVisible(form_hwnd_) ? form_hwnd_ : nullptr;
  int answer = MessageBoxW(parent, Wide(text).c_str(), Wide(owner.AppTitle()).c_str(), flags);
  if (answer == IDYES) return TMsgResult::kYes;
  if (answer == IDNO) return TMsgResult::kNo;
  return TMsgResult::kOk;
}

// Any thread: queue the work and wake the loop with the private message,
// unless a wake-up is already on its way (or the drain is under way).
void Win32Backend::Post(std::function<void()> work) {
  HWND hwnd;
  bool wake = false;
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (dropping_) return;
    queue_.push_back(std::move(work));
    hwnd = form_hwnd_;
    if (hwnd && !wake_pending_) wake = wake_pending_ = true;
  }
  if (wake) PostMessageW(hwnd, kMsgDrainPosted, 0, 0);
}

// Runs queued work one at a time in order, for one slice of time. Work left
// over waits for the drain timer: a timer message comes after the user's
// input and the painting, and messages sent from other threads are served
// by the loop in between, so the window answers however fast the engine
// queues its lines. A drain started while another is under way (inside a
// modal box) leaves the work to the outer one, so that no piece of work
// overtakes an earlier one.
void Win32Backend::DrainPosted() {
  if (draining_) return;
  draining_ = true;
  auto slice_end = std::chrono::steady_clock::now() + kDrainSlice;
  for (;;) {
    std::function<void()> work;
    {
      std::lock_guard<std::mutex> lock(mu_);
      if (queue_.empty()) {
        wake_pending_ = false;
        break;
      }
      if (std::chrono::steady_clock::now() >= slice_end && form_hwnd_) {
        SetTimer(form_hwnd_, kDrainTimerId, USER_TIMER_MINIMUM, nullptr);
        break;
      }
      work = std::move(queue_.front());
      queue_.pop_front();
    }
    work();
  }
  draining_ = false;
}

void Win32Backend::CloseWindow(TForm&) {
  if (form_hwnd_) ShowWindow(form_hwnd_, SW_HIDE);
  PostQuitMessage(0);
}

void Win32Backend::Terminate() {
  terminated_ = true;
  PostQuitMessage(0);
}

// Drops the queued work and takes the native windows down while the
// controls they point to still exist.
void Win32Backend::FormDestroyed(TForm&) {
  HWND hwnd;
  {
    std::lock_guard<std::mutex> lock(mu_);
    dropping_ = true;
    queue_.clear();
    hwnd = form_hwnd_;
    form_hwnd_ = nullptr;
  }
  if (hwnd) DestroyWindow(hwnd);
}

void Win32Backend::Show(TForm& form) {
  RECT r{0, 0, form.Bounds().width, form.Bounds().height};
  DWORD style = static_cast<DWORD>(GetWindowLongPtrW(form_hwnd_, GWL_STYLE));
  AdjustWindowRectEx(&r, style, FALSE, 0);
  int w = r.right - r.left, h = r.bottom - r.top;
  int x = (GetSystemMetrics(SM_CXSCREEN) - w) / 2, y = (GetSystemMetrics(SM_CYSCREEN) - h) / 2;
  SetWindowPos(form_hwnd_, nullptr, x, y, w, h, SWP_NOZORDER);
  ShowWindow(form_hwnd_, SW_SHOWNORMAL);
  UpdateWindow(form_hwnd_);
}

void Win32Backend::RunLoop() {
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    if (IsDialogMessageW(form_hwnd_, &msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

// Fonts by face, pixel height (negative: the character height) and weight.
HFONT Win32Backend::FontFor(const TFont& font) {
  auto key = std::make_tuple(font.face, font.height, font.bold);
  auto it = fonts_.find(key);
  if (it != fonts_.end()) return it->second;
  HFONT h = CreateFontW(-font.height, 0, 0, 0, font.bold ? FW_BOLD : FW_NORMAL, FALSE, FALSE,
                        FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                        CLEARTYPE_QUALITY, DEFAULT_PITCH | FF_DONTCARE, Wide(font.face).c_str());
  fonts_[key] = h;
  return h;
}

HBRUSH Win32Backend::BrushFor(TColor color) {
  auto it = brushes_.find(color);
  if (it != brushes_.end()) return it->second;
  HBRUSH h = CreateSolidBrush(color);
  brushes_[color] = h;
  return h;
}

}  // namespace velmor::ui
