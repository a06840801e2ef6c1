// Peers of the Win32 back end: each control with a window gets a native
// child window (STATIC, BUTTON, COMBOBOX, EDIT, progress bar, or a container
// of class VelmorPanel), created once and then kept in step with the
// control's state. Shapes have no window: their container paints them.
#include <string>

#include "platform/win32_platform.h"
#include "platform/win32_text.h"
#include "win32_backend.h"
#include "wizard/control_ids.h"

namespace velmor::ui {

namespace {

class Win32Peer : public ControlPeer {
 public:
  Win32Peer(Win32Backend& backend, TControl& control) : backend_(backend), c_(control) {}
  // The windows are destroyed with the form's window (Win32Backend::FormDestroyed).
  void Create();
  HWND Window() const { return hwnd_; }
  void Changed(TChange what) override;

 private:
  DWORD Style() const;
  HWND ParentWindow() const;
  LONG_PTR KeptStyleBits() const {
    return GetWindowLongPtrW(hwnd_, GWL_STYLE) & (WS_VISIBLE | WS_DISABLED);
  }
  void ApplyBounds();
  void ApplyVisible();
  void ApplyLines();
  void ApplyItems();
  void ApplyProgressStyle();
  void FitLabelToText();
  void InvalidateShape();

  Win32Backend& backend_;
  TControl& c_;
  HWND hwnd_ = nullptr;
  size_t lines_shown_ = 0;
};

// The window of a control's peer, or null (shapes, or no peer yet).
HWND WindowOf(const TControl* c) {
  auto* peer = dynamic_cast<Win32Peer*>(c->Peer());
  return peer ? peer->Window() : nullptr;
}

const wchar_t* ClassOf(TKind kind) {
  switch (kind) {
    case TKind::kForm: return velmor::kWizardWindowClass;
    case TKind::kLabel: return L"STATIC";
    case TKind::kButton:
    case TKind::kCheckBox: return L"BUTTON";
    case TKind::kComboBox: return WC_COMBOBOXW;
    case TKind::kProgressBar: return PROGRESS_CLASSW;
    case TKind::kMemo: return L"EDIT";
    default: return kPanelClass;
  }
}

DWORD Win32Peer::Style() const {
  switch (c_.Kind()) {
    case TKind::kForm:
      return WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
    case TKind::kLabel: {
      auto& label = static_cast<TLabel&>(c_);
      DWORD align = label.Centered() ? SS_CENTER : (label.WordWrap() ? SS_LEFT : SS_LEFTNOWORDWRAP);
      return WS_CHILD | SS_NOPREFIX | align;
    }
    case TKind::kButton: return WS_CHILD | WS_TABSTOP | BS_PUSHBUTTON;
    case TKind::kCheckBox: return WS_CHILD | WS_TABSTOP | BS_AUTOCHECKBOX;
    case TKind::kComboBox: return WS_CHILD | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST;
    case TKind::kProgressBar: return WS_CHILD | PBS_SMOOTH;
    case TKind::kMemo:
      return WS_CHILD | WS_VSCROLL | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL;
    default: return WS_CHILD | WS_CLIPCHILDREN | WS_CLIPSIBLINGS;
  }
}

HWND Win32Peer::ParentWindow() const { return c_.Parent() ? WindowOf(c_.Parent()) : nullptr; }

// Creates the native window; the control's identifier becomes its ID and a
// container's name its window text.
void Win32Peer::Create() {
  if (c_.Kind() == TKind::kShape) return;
  bool container = ClassOf(c_.Kind()) == kPanelClass;
  DWORD ex_style = container || c_.Kind() == TKind::kForm ? WS_EX_CONTROLPARENT : 0;
  if (c_.Kind() == TKind::kMemo) ex_style |= WS_EX_CLIENTEDGE;
  HMENU id = c_.Kind() == TKind::kForm
                 ? nullptr
                 : reinterpret_cast<HMENU>(static_cast<INT_PTR>(velmor::ControlIdOf(c_.Name())));
  std::wstring text = Wide(container ? c_.Name() : c_.Text());
  hwnd_ = CreateWindowExW(ex_style, ClassOf(c_.Kind()), text.c_str(), Style(), 0, 0, 0, 0,
                          ParentWindow(), id, backend_.Instance(), nullptr);
  SetPropW(hwnd_, L"VelmorControl", &c_);
  if (c_.Kind() == TKind::kForm) backend_.SetFormWindow(hwnd_);
  // Check boxes draw their text in the given colour only without a theme.
  // UxTheme.dll comes from the system folder only.
  if (c_.Kind() == TKind::kCheckBox) {
    static const auto set_theme =
        velmor::SystemFunction<decltype(&::SetWindowTheme)>(L"uxtheme.dll", "SetWindowTheme");
    if (set_theme) set_theme(hwnd_, L"", L"");
  }
  if (c_.Kind() == TKind::kProgressBar) SendMessageW(hwnd_, PBM_SETRANGE32, 0, 100);
  if (c_.Kind() == TKind::kMemo) SendMessageW(hwnd_, EM_SETLIMITTEXT, 0x7FFFFFFE, 0);
  SendMessageW(hwnd_, WM_SETFONT, reinterpret_cast<WPARAM>(backend_.FontFor(c_.Font())), FALSE);
  ApplyVisible();
}

void Win32Peer::Changed(TChange what) {
  if (c_.Kind() == TKind::kShape) {
    InvalidateShape();
    return;
  }
  if (!hwnd_) return;
  switch (what) {
    case TChange::kBounds: ApplyBounds(); break;
    case TChange::kVisible: ApplyVisible(); break;
    case TChange::kEnabled: EnableWindow(hwnd_, c_.Enabled()); break;
    case TChange::kText:
      if (ClassOf(c_.Kind()) != kPanelClass) SetWindowTextW(hwnd_, Wide(c_.Text()).c_str());
      FitLabelToText();
      break;
    case TChange::kFont:
      SendMessageW(hwnd_, WM_SETFONT, reinterpret_cast<WPARAM>(backend_.FontFor(c_.Font())), TRUE);
      FitLabelToText();
      InvalidateRect(hwnd_, nullptr, TRUE);
      break;
    case TChange::kColor: InvalidateRect(hwnd_, nullptr, TRUE); break;
    case TChange::kChecked: {
      bool checked = static_cast<TCheckBox&>(c_).Checked();
      SendMessageW(hwnd_, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
      break;
    }
    case TChange::kItems: ApplyItems(); break;
    case TChange::kItemIndex:
      SendMessageW(hwnd_, CB_SETCURSEL, static_cast<WPARAM>(static_cast<TComboBox&>(c_).ItemIndex()), 0);
      break;
    case TChange::kPosition:
      SendMessageW(hwnd_, PBM_SETPOS, static_cast<WPARAM>(static_cast<TProgressBar&>(c_).Position()), 0);
      break;
    case TChange::kStyle:
      if (c_.Kind() == TKind::kProgressBar) ApplyProgressStyle();
      else SetWindowLongPtrW(hwnd_, GWL_STYLE, Style() | KeptStyleBits());
      InvalidateRect(hwnd_, nullptr, TRUE);
      break;
    case TChange::kLines: ApplyLines(); break;
    case TChange::kScrollToEnd: SendMessageW(hwnd_, WM_VSCROLL, SB_BOTTOM, 0); break;
    case TChange::kActivePage:
      for (TControl* page : c_.Children()) page->Peer()->Changed(TChange::kVisible);
      break;
  }
}

// The form's bounds are its client area; a drop-down list's window also
// holds its list; a label sized to its text keeps only its place.
void Win32Peer::ApplyBounds() {
  const TBounds& b = c_.Bounds();
  if (c_.Kind() == TKind::kForm) return;  // sized and centred when shown
  int height = c_.Kind() == TKind::kComboBox ? b.height + 200 : b.height;
  auto* label = dynamic_cast<TLabel*>(&c_);
  if (label && label->AutoSize()) {
    SetWindowPos(hwnd_, nullptr, b.left, b.top, 0, 0, SWP_NOZORDER | SWP_NOSIZE | SWP_NOACTIVATE);
    FitLabelToText();
    return;
  }
  SetWindowPos(hwnd_, nullptr, b.left, b.top, b.width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

// A page shows only while it is the active one.
void Win32Peer::ApplyVisible() {
  bool visible = c_.Visible();
  if (c_.Kind() == TKind::kPage) {
    auto& page = static_cast<TPage&>(c_);
    visible = visible && static_cast<TPageControl*>(c_.Parent())->ActivePageIndex() == page.PageIndex();
  }
  if (c_.Kind() == TKind::kForm) return;  // shown by the loop's owner
  ShowWindow(hwnd_, visible ? SW_SHOWNA : SW_HIDE);
}

// A label without fixed size takes the size of its text (lines split at
// line breaks only).
void Win32Peer::FitLabelToText() {
  auto* label = dynamic_cast<TLabel*>(&c_);
  if (!label || !label->AutoSize()) return;
  std::wstring text = Wide(c_.Text());
  HDC hdc = GetDC(hwnd_);
  HGDIOBJ old = SelectObject(hdc, backend_.FontFor(c_.Font()));
  RECT r{0, 0, 0, 0};
  DrawTextW(hdc, text.empty() ? L" " : text.c_str(), -1, &r, DT_CALCRECT | DT_NOPREFIX);
  SelectObject(hdc, old);
  ReleaseDC(hwnd_, hdc);
  SetWindowPos(hwnd_, nullptr, 0, 0, r.right + 1, r.bottom, SWP_NOZORDER | SWP_NOMOVE | SWP_NOACTIVATE);
}

// Appends a new last line; anything else rewrites the whole text.
void Win32Peer::ApplyLines() {
  const auto& lines = static_cast<TMemo&>(c_).Lines();
  if (lines.size() == lines_shown_ + 1 && lines_shown_ > 0) {
    std::wstring add = L"\r\n" + Wide(lines.back());
    int end = GetWindowTextLengthW(hwnd_);
    SendMessageW(hwnd_, EM_SETSEL, end, end);
    SendMessageW(hwnd_, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(add.c_str()));
  } else {
    std::string all;
    for (size_t i = 0; i < lines.size(); ++i) all += (i ? "\r\n" : "") + lines[i];
    SetWindowTextW(hwnd_, Wide(all).c_str());
  }
  lines_shown_ = lines.size();
}

void Win32Peer::ApplyItems() {
  auto& combo = static_cast<TComboBox&>(c_);
  SendMessageW(hwnd_, CB_RESETCONTENT, 0, 0);
  for (const auto& item : combo.Items()) {
    SendMessageW(hwnd_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Wide(item.text).c_str()));
  }
  SendMessageW(hwnd_, CB_SETCURSEL, static_cast<WPARAM>(combo.ItemIndex()), 0);
}

// The marquee style moves on its own; the normal style shows the position.
void Win32Peer::ApplyProgressStyle() {
  bool marquee = static_cast<TProgressBar&>(c_).Style() == TProgressStyle::kMarquee;
  LONG_PTR style = GetWindowLongPtrW(hwnd_, GWL_STYLE);
  style = marquee ? (style | PBS_MARQUEE) : (style & ~static_cast<LONG_PTR>(PBS_MARQUEE));
  SetWindowLongPtrW(hwnd_, GWL_STYLE, style);
  SendMessageW(hwnd_, PBM_SETMARQUEE, marquee ? TRUE : FALSE, 30);
  if (!marquee) {
    SendMessageW(hwnd_, PBM_SETRANGE32, 0, 100);
    SendMessageW(hwnd_, PBM_SETPOS, static_cast<WPARAM>(static_cast<TProgressBar&>(c_).Position()), 0);
  }
}

// A shape is repainted by its container.
void Win32Peer::InvalidateShape() {
  HWND parent = ParentWindow();
  if (!parent) return;
  const TBounds& b = c_.Bounds();
  RECT r{b.left, b.top, b.left + b.width + 1, b.top + b.height + 1};
  InvalidateRect(parent, &r, TRUE);
}

}  // namespace

std::unique_ptr<ControlPeer> CreateWin32Peer(Win32Backend& backend, TControl& control) {
  auto peer = std::make_unique<Win32Peer>(backend, control);
  peer->Create();
  return peer;
}

}  // namespace velmor::ui
