// The Win32 back end's queue of work posted from other threads, on a real
// window: the work runs in order, and a long queue does not keep the window
// from answering.
#include "wizard/win32/win32_backend.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "wizard/control_ids.h"

namespace velmor::ui {
namespace {

// Seconds of queued work (the engine queuing lines faster than the window
// shows them): a message sent to the window from another thread, as the
// system's hung-window check and the UI driver send them, is answered while
// most of the work still waits, and the work still runs in order.
TEST(Win32Backend, AWindowWithALongQueueStillAnswersSentMessages) {
  Win32Backend backend(GetModuleHandleW(nullptr));
  TForm form(backend, "frmTest");
  HWND window = FindWindowW(kWizardWindowClass, nullptr);
  ASSERT_NE(window, nullptr);

  constexpr int kPieces = 300;
  std::vector<int> order;
  std::atomic<int> done{0};
  HANDLE first_ran = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  for (int i = 0; i < kPieces; ++i) {
    form.Post([&, i] {
      order.push_back(i);
      SetEvent(first_ran);
      Sleep(10);
      if (++done == kPieces) backend.Terminate();
    });
  }
  std::atomic<int> done_when_answered{-1};
  std::thread sender([&] {
    WaitForSingleObject(first_ran, INFINITE);
    DWORD_PTR result = 0;
    if (SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_NORMAL, 60000, &result)) {
      done_when_answered = done.load();
    }
  });
  backend.RunLoop();
  sender.join();
  CloseHandle(first_ran);

  EXPECT_GE(done_when_answered.load(), 0) << "the window never answered";
  EXPECT_LT(done_when_answered.load(), kPieces / 2) << "answered only after the queue had run";
  ASSERT_EQ(order.size(), static_cast<size_t>(kPieces));
  for (int i = 0; i < kPieces; ++i) ASSERT_EQ(order[i], i);
}

}  // namespace
}  // namespace velmor::ui
