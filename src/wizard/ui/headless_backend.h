// A back end without a screen, for tests: message boxes give scripted answers
// and record their texts, queued work waits until the test runs it, and the
// close and end requests are recorded.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>

#include "wizard/ui/ui_form.h"

namespace velmor::ui {

class HeadlessBackend : public UiBackend {
 public:
  struct ShownBox {
    TMsgKind kind;
    std::string text;
  };

  // Answers for the next message boxes, in order. When none is left an
  // error or warning gets OK and a confirmation gets No.
  std::deque<TMsgResult> answers;
  // Called while a message box is "open", before it answers (for tests that
  // act while the box is up).
  std::function<void(const ShownBox&)> on_box;
  std::vector<ShownBox> boxes;
  bool terminated = false;
  int close_count = 0;

  std::unique_ptr<ControlPeer> CreatePeer(TControl& control) override;
  TMsgResult MessageBox(TForm& owner, TMsgKind kind, const std::string& text) override;
  void Post(std::function<void()> work) override;
  void CloseWindow(TForm& form) override;
  void Terminate() override { terminated = true; }
  void FormDestroyed(TForm& form) override;

  // Runs the work queued so far (and what it queues), in order.
  void RunPosted();
  // Runs queued work as it arrives until done() is true; false on time-out.
  bool RunPostedUntil(const std::function<bool()>& done,
                      std::chrono::milliseconds timeout = std::chrono::seconds(20));
  size_t PendingCount();

  // How often the control was scrolled to its end, and how many lines the
  // memo had at the last time.
  int ScrollCount(const TControl& c) const;
  size_t LinesAtLastScroll(const TControl& c) const;

 private:
  friend class HeadlessPeer;
  bool RunOne();

  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> queue_;
  bool dropping_ = false;
  std::map<const TControl*, std::pair<int, size_t>> scrolls_;
};

}  // namespace velmor::ui
