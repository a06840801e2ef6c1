// COM on the engine's worker thread for the length of one scope.
#pragma once

#include "platform/platform.h"

namespace velmor {

// Calls ComUninitialize when it goes out of scope, also when the scope is
// left by an exception.
class ComScope {
 public:
  explicit ComScope(Platform& platform) : platform_(platform) { platform_.ComInitialize(); }
  ~ComScope() { platform_.ComUninitialize(); }
  ComScope(const ComScope&) = delete;
  ComScope& operator=(const ComScope&) = delete;

 private:
  Platform& platform_;
};

}  // namespace velmor
