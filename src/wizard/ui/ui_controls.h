// The wizard's own small control layer.
//
// Every control keeps its whole state here (text, colours, font, bounds,
// visibility, ...), so the window's logic reads and writes plain objects and
// the tests read the same objects. A back end attaches a peer to each control
// and is told of every change: the Win32 back end mirrors the state into
// native controls, the headless back end only records a few events.
//
// Controls are created, changed and destroyed on the UI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace velmor::ui {

// A 24-bit colour held as 0x00BBGGRR (red in the low byte).
using TColor = uint32_t;
// The system's colour for window text.
constexpr TColor kClWindowText = 0xFF000008;
// No colour of its own: the control shows its parent's background.
constexpr TColor kClParent = 0xFF000000;

struct TFont {
  std::string face = "Segoe UI";
  int height = 12;  // character height in pixels
  bool bold = false;
  TColor color = kClWindowText;
};

struct TBounds {
  int left = 0, top = 0, width = 0, height = 0;
};

enum class TAlign { kNone, kTop, kBottom, kLeft, kClient };

enum class TKind {
  kForm, kPanel, kLabel, kButton, kCheckBox, kComboBox,
  kProgressBar, kMemo, kShape, kPageControl, kPage
};

// Which part of a control's state has changed.
enum class TChange {
  kBounds, kVisible, kEnabled, kText, kFont, kColor, kChecked, kItems,
  kItemIndex, kPosition, kStyle, kLines, kScrollToEnd, kActivePage
};

class TControl;

// What a back end attaches to a control to mirror its state.
class ControlPeer {
 public:
  virtual ~ControlPeer() = default;
  virtual void Changed(TChange what) = 0;
};

class TControl {
 public:
  TControl(TKind kind, std::string name, TControl* parent);
  virtual ~TControl();
  TControl(const TControl&) = delete;
  TControl& operator=(const TControl&) = delete;

  TKind Kind() const { return kind_; }
  const std::string& Name() const { return name_; }
  TControl* Parent() const { return parent_; }
  const std::vector<TControl*>& Children() const { return children_; }

  const TBounds& Bounds() const { return bounds_; }
  void SetBounds(int left, int top, int width, int height);
  TAlign Align() const { return align_; }
  void SetAlign(TAlign align) { align_ = align; }

  bool Visible() const { return visible_; }
  void SetVisible(bool visible);
  // Visible itself and on a visible parent (a page: the active one).
  virtual bool Showing() const;
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool enabled);

  const std::string& Text() const { return text_; }
  void SetText(const std::string& text);

  const TFont& Font() const { return font_; }
  void SetFont(const TFont& font);
  void SetFontColor(TColor color);
  void SetFontBold(bool bold);

  // Background colour; kClParent shows the parent's.
  TColor Color() const { return color_; }
  void SetColor(TColor color);
  TColor EffectiveColor() const;

  ControlPeer* Peer() const { return peer_.get(); }
  void AttachPeer(std::unique_ptr<ControlPeer> peer) { peer_ = std::move(peer); }

 protected:
  void Notify(TChange what);

 private:
  TKind kind_;
  std::string name_;
  TControl* parent_;
  std::vector<TControl*> children_;
  TBounds bounds_;
  TAlign align_ = TAlign::kNone;
  bool visible_ = true;
  bool enabled_ = true;
  std::string text_;
  TFont font_;
  TColor color_ = kClParent;
  std::unique_ptr<ControlPeer> peer_;
};

class TPanel : public TControl {
 public:
  TPanel(std::string name, TControl* parent) : TControl(TKind::kPanel, std::move(name), parent) {}
};

class TLabel : public TControl {
 public:
  TLabel(std::string name, TControl* parent) : TControl(TKind::kLabel, std::move(name), parent) {}
  // Sized by the back end to its text unless given a fixed size.
  bool AutoSize() const { return auto_size_; }
  void SetFixedSize(int width, int height);
  bool WordWrap() const { return word_wrap_; }
  void SetWordWrap(bool wrap) {
    word_wrap_ = wrap;
    Notify(TChange::kStyle);
  }
  bool Centered() const { return centered_; }
  void SetCentered(bool centered) {
    centered_ = centered;
    Notify(TChange::kStyle);
  }

 private:
  bool auto_size_ = true;
  bool word_wrap_ = false;
  bool centered_ = false;
};

class TButton : public TControl {
 public:
  TButton(std::string name, TControl* parent) : TControl(TKind::kButton, std::move(name), parent) {}
  std::function<void()> OnClick;
  // A click by the user (or a test): runs OnClick when the button can be used.
  void Click();
};

class TCheckBox : public TControl {
 public:
  TCheckBox(std::string name, TControl* parent)
      : TControl(TKind::kCheckBox, std::move(name), parent) {}
  bool Checked() const { return checked_; }
  void SetChecked(bool checked);
  // The user toggled the box.
  void Click();

 private:
  bool checked_ = false;
};

// A drop-down list: items with a text and one attached letter each.
class TComboBox : public TControl {
 public:
  struct Item {
    std::string text;
    char letter;
  };
  TComboBox(std::string name, TControl* parent)
      : TControl(TKind::kComboBox, std::move(name), parent) {}
  const std::vector<Item>& Items() const { return items_; }
  void Clear();
  // Returns the index of the new item.
  int AddItem(const std::string& text, char letter);
  int ItemIndex() const { return item_index_; }
  // Selecting from the program raises no change event.
  void SetItemIndex(int index);
  // The user picked an item: selects it and raises OnChange.
  void UserSelect(int index);
  std::function<void()> OnChange;

 private:
  std::vector<Item> items_;
  int item_index_ = -1;
};

enum class TProgressStyle { kNormal, kMarquee };

class TProgressBar : public TControl {
 public:
  TProgressBar(std::string name, TControl* parent)
      : TControl(TKind::kProgressBar, std::move(name), parent) {}
  int Position() const { return position_; }
  void SetPosition(int position);
  TProgressStyle Style() const { return style_; }
  void SetStyle(TProgressStyle style);

 private:
  int position_ = 0;
  TProgressStyle style_ = TProgressStyle::kNormal;
};

// A read-only multi-line text box with a vertical scroll bar.
class TMemo : public TControl {
 public:
  TMemo(std::string name, TControl* parent) : TControl(TKind::kMemo, std::move(name), parent) {}
  const std::vector<std::string>& Lines() const { return lines_; }
  void AddLine(const std::string& line);
  void ClearLines();
  // Scrolls so that the last line is visible.
  void ScrollToEnd() { Notify(TChange::kScrollToEnd); }

 private:
  std::vector<std::string> lines_;
};

enum class TShapeKind { kRectangle, kCircle };

// A filled shape without outline, painted by its parent.
class TShape : public TControl {
 public:
  TShape(std::string name, TControl* parent, TShapeKind shape)
      : TControl(TKind::kShape, std::move(name), parent), shape_(shape) {}
  TShapeKind Shape() const { return shape_; }
  TColor Fill() const { return fill_; }
  void SetFill(TColor fill);

 private:
  TShapeKind shape_;
  TColor fill_ = 0xFFFFFF;
};

class TPage;

// A page area without tabs: shows exactly one of its pages.
class TPageControl : public TControl {
 public:
  TPageControl(std::string name, TControl* parent)
      : TControl(TKind::kPageControl, std::move(name), parent) {}
  int ActivePageIndex() const { return active_; }
  void SetActivePageIndex(int index);
  int PageCount() const { return page_count_; }

 private:
  friend class TPage;
  int active_ = 0;
  int page_count_ = 0;
};

class TPage : public TControl {
 public:
  TPage(std::string name, TPageControl* owner);
  int PageIndex() const { return index_; }
  bool Showing() const override;

 private:
  TPageControl* owner_;
  int index_;
};

}  // namespace velmor::ui
