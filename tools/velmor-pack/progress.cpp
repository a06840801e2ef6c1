// The progress line: "packing  120/237 entries  512.0/805.3 MB  41.2 MB/s
// 7 s left".
#include "progress.h"

#include <algorithm>
#include <cstdio>

namespace velmor::pack {

namespace {

// Draws closer together than this are skipped; the counts they would have shown appear in the next
// one.
constexpr auto kRedrawEvery = std::chrono::milliseconds(200);

}  // namespace

// Megabytes are decimal here: 805300000 bytes give "805.3 MB".
std::string Megabytes(uint64_t bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / 1e6);
  return text;
}

// The last draw is set to the start, so a command that ends within 200 ms never shows a line.
Progress::Progress(std::ostream& err, bool terminal, std::string verb, uint64_t total_entries,
                   uint64_t total_bytes)
    : err_(err),
      terminal_(terminal),
      verb_(std::move(verb)),
      total_entries_(total_entries),
      total_bytes_(total_bytes),
      start_(std::chrono::steady_clock::now()),
      last_draw_(start_) {}

double Progress::Elapsed() const {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
}

void Progress::Add(uint64_t entries, uint64_t bytes) {
  entries_ += entries;
  bytes_ += bytes;
  if (!terminal_) return;
  // The atomic counts are already raised, so a thread that finds another one drawing can leave
  // without waiting and lose nothing. The lock also guards last_draw_.
  std::unique_lock<std::mutex> lock(mu_, std::try_to_lock);
  if (!lock.owns_lock()) return;
  auto now = std::chrono::steady_clock::now();
  if (now - last_draw_ < kRedrawEvery) return;
  last_draw_ = now;
  Draw();
}

void Progress::Draw() {
  double seconds = Elapsed();
  uint64_t bytes = bytes_.load();
  double rate = seconds > 0 ? static_cast<double>(bytes) / seconds : 0;
  char line[200];
  int n = std::snprintf(line, sizeof line, "\r%s  %llu/%llu entries  %s/%s  %.1f MB/s", verb_.c_str(),
                        static_cast<unsigned long long>(entries_.load()),
                        static_cast<unsigned long long>(total_entries_), Megabytes(bytes).c_str(),
                        Megabytes(total_bytes_).c_str(), rate / 1e6);
  std::string text(line, static_cast<size_t>(n));
  if (rate > 0 && bytes > 0) {
    // The min keeps the unsigned subtraction from wrapping if more bytes are reported than the
    // total. With 512.0 of 805.3 MB done at 41.2 MB/s, 293.3 / 41.2 gives "7 s left".
    double left = static_cast<double>(total_bytes_ - std::min(bytes, total_bytes_)) / rate;
    std::snprintf(line, sizeof line, "  %.0f s left ", left);
    text += line;
  }
  err_ << text << std::flush;
}

void Progress::End() {
  if (!terminal_) return;
  // Unlike Add, this waits for the lock, so a line being drawn is finished before it is blanked.
  std::lock_guard<std::mutex> lock(mu_);
  err_ << "\r" << std::string(79, ' ') << "\r" << std::flush;
}

}  // namespace velmor::pack
