// The window of the control layer: owns the controls, lays out aligned ones
// and answers the close request.
#include "wizard/ui/ui_form.h"

namespace velmor::ui {

TForm::TForm(UiBackend& backend, std::string name)
    : TControl(TKind::kForm, std::move(name), nullptr), backend_(backend) {
  AttachPeer(backend_.CreatePeer(*this));
}

// Drops queued work first, then destroys the controls, children first.
TForm::~TForm() {
  backend_.FormDestroyed(*this);
  while (!controls_.empty()) controls_.pop_back();
}

void TForm::Register(std::unique_ptr<TControl> control) {
  TControl& c = *control;
  controls_.push_back(std::move(control));
  c.AttachPeer(backend_.CreatePeer(c));
}

TPage* TForm::AddPage(std::string name, TPageControl* owner) {
  auto page = std::make_unique<TPage>(std::move(name), owner);
  TPage* raw = page.get();
  Register(std::move(page));
  return raw;
}

TControl* TForm::Find(const std::string& name) const {
  if (name == Name()) return const_cast<TForm*>(this);
  for (const auto& c : controls_) {
    if (c->Name() == name) return c.get();
  }
  return nullptr;
}

void TForm::Realign() { RealignChildren(*this); }

// Places the aligned children of parent in the order top, bottom, left, then
// the one that fills the rest; pages always fill their page area.
void TForm::RealignChildren(TControl& parent) {
  int left = 0, top = 0;
  int right = parent.Bounds().width, bottom = parent.Bounds().height;
  for (TAlign pass : {TAlign::kTop, TAlign::kBottom, TAlign::kLeft, TAlign::kClient}) {
    for (TControl* c : parent.Children()) {
      TAlign a = c->Kind() == TKind::kPage ? TAlign::kClient : c->Align();
      if (a != pass) continue;
      const TBounds& b = c->Bounds();
      if (a == TAlign::kTop) {
        c->SetBounds(left, top, right - left, b.height);
        top += b.height;
      } else if (a == TAlign::kBottom) {
        c->SetBounds(left, bottom - b.height, right - left, b.height);
        bottom -= b.height;
      } else if (a == TAlign::kLeft) {
        c->SetBounds(left, top, b.width, bottom - top);
        left += b.width;
      } else {
        c->SetBounds(left, top, right - left, bottom - top);
      }
    }
  }
  for (TControl* c : parent.Children()) RealignChildren(*c);
}

// Closes the window when CloseQuery agrees; a closed window stays closed.
void TForm::Close() {
  if (closed_ || !CloseQuery()) return;
  closed_ = true;
  backend_.CloseWindow(*this);
}

}  // namespace velmor::ui
