// The headless back end: the controls hold their own state, so a peer only
// records scrolling; everything else is scripted or recorded here.
#include "wizard/ui/headless_backend.h"

namespace velmor::ui {

// Holds plain references, so the back end and the control must both outlive the peer.
class HeadlessPeer : public ControlPeer {
 public:
  HeadlessPeer(HeadlessBackend& backend, TControl& control) : backend_(backend), control_(control) {}
  void Changed(TChange what) override {
    if (what != TChange::kScrollToEnd) return;
    auto& entry = backend_.scrolls_[&control_];
    ++entry.first;
    // For a control that is not a memo the line count stays 0, while its scroll count still grows.
    if (control_.Kind() == TKind::kMemo) entry.second = static_cast<TMemo&>(control_).Lines().size();
  }

 private:
  HeadlessBackend& backend_;
  TControl& control_;
};

std::unique_ptr<ControlPeer> HeadlessBackend::CreatePeer(TControl& control) {
  return std::make_unique<HeadlessPeer>(*this, control);
}

TMsgResult HeadlessBackend::MessageBox(TForm&, TMsgKind kind, const std::string& text) {
  boxes.push_back({kind, text});
  // Runs before the answers are looked at, so the callback can still queue the reply to this very
  // box.
  if (on_box) on_box(boxes.back());
  if (answers.empty()) return kind == TMsgKind::kConfirmation ? TMsgResult::kNo : TMsgResult::kOk;
  TMsgResult answer = answers.front();
  answers.pop_front();
  return answer;
}

void HeadlessBackend::Post(std::function<void()> work) {
  std::lock_guard<std::mutex> lock(mu_);
  // Queued work may point into the destroyed form, so anything posted after FormDestroyed is
  // discarded.
  if (dropping_) return;
  queue_.push_back(std::move(work));
  cv_.notify_all();
}

void HeadlessBackend::CloseWindow(TForm&) { ++close_count; }

void HeadlessBackend::FormDestroyed(TForm&) {
  std::lock_guard<std::mutex> lock(mu_);
  dropping_ = true;
  queue_.clear();
}

// Runs the oldest queued work; false when there is none.
bool HeadlessBackend::RunOne() {
  // The work is moved out and the lock released before it runs, because work may call Post, which
  // takes the same non-recursive mutex.
  std::function<void()> work;
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (queue_.empty()) return false;
    work = std::move(queue_.front());
    queue_.pop_front();
  }
  work();
  return true;
}

void HeadlessBackend::RunPosted() {
  while (RunOne()) {
  }
}

// Asks done() before each piece of work, so it can return true with later work still queued.
bool HeadlessBackend::RunPostedUntil(const std::function<bool()>& done,
                                     std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (RunOne()) continue;
    std::unique_lock<std::mutex> lock(mu_);
    // The predicate also catches work posted between RunOne and this lock; on time-out done() gets
    // one last look.
    if (!cv_.wait_until(lock, deadline, [this] { return !queue_.empty(); })) return done();
  }
  return true;
}

size_t HeadlessBackend::PendingCount() {
  std::lock_guard<std::mutex> lock(mu_);
  return queue_.size();
}

int HeadlessBackend::ScrollCount(const TControl& c) const {
  // Uses find, since operator[] would insert an entry and cannot be called on a const map.
  auto it = scrolls_.find(&c);
  return it == scrolls_.end() ? 0 : it->second.first;
}

size_t HeadlessBackend::LinesAtLastScroll(const TControl& c) const {
  auto it = scrolls_.find(&c);
  return it == scrolls_.end() ? 0 : it->second.second;
}

}  // namespace velmor::ui
