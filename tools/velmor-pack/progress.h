// Progress of a long command on standard error. On a terminal a line that
// is rewritten a few times a second: entries and bytes done of the total,
// the rate and the time left. Elsewhere (a log, a pipe) nothing until the
// end, then one summary line written by the caller.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <ostream>
#include <string>

namespace velmor::pack {

class Progress {
 public:
  // verb: what is being done ("packing", "checking").
  Progress(std::ostream& err, bool terminal, std::string verb, uint64_t total_entries,
           uint64_t total_bytes);
  // Adds work done; thread-safe. Redraws the line at most every 200 ms.
  void Add(uint64_t entries, uint64_t bytes);
  // Clears the line on a terminal.
  void End();
  // Seconds since the start.
  double Elapsed() const;

 private:
  void Draw();

  std::ostream& err_;
  bool terminal_;
  std::string verb_;
  uint64_t total_entries_, total_bytes_;
  std::atomic<uint64_t> entries_{0}, bytes_{0};
  std::chrono::steady_clock::time_point start_, last_draw_;
  std::mutex mu_;
};

// "805.3 MB"
std::string Megabytes(uint64_t bytes);

}  // namespace velmor::pack
