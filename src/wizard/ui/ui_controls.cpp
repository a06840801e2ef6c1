// State keeping of the controls: every setter stores the value and tells the
// back end's peer what changed.
#include "wizard/ui/ui_controls.h"

namespace velmor::ui {

TControl::TControl(TKind kind, std::string name, TControl* parent)
    : kind_(kind), name_(std::move(name)), parent_(parent) {
  if (parent_) {
    parent_->children_.push_back(this);
    font_ = parent_->font_;  // controls take their parent's font until given one
  }
}

TControl::~TControl() = default;

// Tells the peer, when there is one, that part of the state has changed.
void TControl::Notify(TChange what) {
  if (peer_) peer_->Changed(what);
}

void TControl::SetBounds(int left, int top, int width, int height) {
  bounds_ = {left, top, width, height};
  Notify(TChange::kBounds);
}

void TControl::SetVisible(bool visible) {
  if (visible_ == visible) return;
  visible_ = visible;
  Notify(TChange::kVisible);
}

bool TControl::Showing() const { return visible_ && (!parent_ || parent_->Showing()); }

void TControl::SetEnabled(bool enabled) {
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  Notify(TChange::kEnabled);
}

void TControl::SetText(const std::string& text) {
  text_ = text;
  Notify(TChange::kText);
}

void TControl::SetFont(const TFont& font) {
  font_ = font;
  Notify(TChange::kFont);
}

void TControl::SetFontColor(TColor color) {
  font_.color = color;
  Notify(TChange::kFont);
}

void TControl::SetFontBold(bool bold) {
  font_.bold = bold;
  Notify(TChange::kFont);
}

void TControl::SetColor(TColor color) {
  color_ = color;
  Notify(TChange::kColor);
}

// The colour behind the control: its own, else its parent's, else white.
TColor TControl::EffectiveColor() const {
  if (color_ != kClParent) return color_;
  return parent_ ? parent_->EffectiveColor() : 0xFFFFFF;
}

void TLabel::SetFixedSize(int width, int height) {
  auto_size_ = false;
  SetBounds(Bounds().left, Bounds().top, width, height);
}

void TButton::Click() {
  if (Showing() && Enabled() && OnClick) OnClick();
}

void TCheckBox::SetChecked(bool checked) {
  checked_ = checked;
  Notify(TChange::kChecked);
}

void TCheckBox::Click() {
  if (Showing() && Enabled()) SetChecked(!checked_);
}

void TComboBox::Clear() {
  items_.clear();
  item_index_ = -1;
  Notify(TChange::kItems);
}

int TComboBox::AddItem(const std::string& text, char letter) {
  items_.push_back({text, letter});
  Notify(TChange::kItems);
  return static_cast<int>(items_.size()) - 1;
}

void TComboBox::SetItemIndex(int index) {
  if (index < -1 || index >= static_cast<int>(items_.size())) index = -1;
  item_index_ = index;
  Notify(TChange::kItemIndex);
}

void TComboBox::UserSelect(int index) {
  if (!Showing() || !Enabled()) return;
  SetItemIndex(index);
  if (OnChange) OnChange();
}

void TProgressBar::SetPosition(int position) {
  position_ = position < 0 ? 0 : (position > 100 ? 100 : position);
  Notify(TChange::kPosition);
}

void TProgressBar::SetStyle(TProgressStyle style) {
  style_ = style;
  Notify(TChange::kStyle);
}

void TMemo::AddLine(const std::string& line) {
  lines_.push_back(line);
  Notify(TChange::kLines);
}

void TMemo::ClearLines() {
  lines_.clear();
  Notify(TChange::kLines);
}

void TShape::SetFill(TColor fill) {
  fill_ = fill;
  Notify(TChange::kColor);
}

void TPageControl::SetActivePageIndex(int index) {
  active_ = index;
  Notify(TChange::kActivePage);
}

TPage::TPage(std::string name, TPageControl* owner)
    : TControl(TKind::kPage, std::move(name), owner), owner_(owner), index_(owner->page_count_++) {}

// A page is on screen only while it is the active page of its page area.
bool TPage::Showing() const {
  return Visible() && owner_->ActivePageIndex() == index_ && owner_->Showing();
}

}  // namespace velmor::ui
