// The buffered cursor: refills its buffer as the records are taken.
#include "payload/zip_bytes.h"

#include <algorithm>
#include <cstring>

#include "payload/payload_trailer.h"

namespace velmor {

namespace {
// Holds the largest record: a 46-byte header with three 64 KiB fields.
constexpr size_t kCursorBuffer = 256 * 1024;
}  // namespace

ByteCursor::ByteCursor(File& file, uint64_t offset, uint64_t length)
    : file_(file),
      next_(offset),
      remaining_(length),
      buf_(static_cast<size_t>(std::min<uint64_t>(kCursorBuffer, std::max<uint64_t>(length, 1)))) {}

const uint8_t* ByteCursor::Take(size_t len) {
  if (end_ - pos_ < len && !Fill(len)) return nullptr;
  const uint8_t* p = buf_.data() + pos_;
  pos_ += len;
  return p;
}

// Moves the unread bytes to the front and reads as much as fits.
bool ByteCursor::Fill(size_t len) {
  std::memmove(buf_.data(), buf_.data() + pos_, end_ - pos_);
  end_ -= pos_;
  pos_ = 0;
  size_t want = static_cast<size_t>(std::min<uint64_t>(buf_.size() - end_, remaining_));
  if (!ReadFully(file_, next_, buf_.data() + end_, want)) return false;
  next_ += want;
  remaining_ -= want;
  end_ += want;
  return end_ >= len;
}

}  // namespace velmor
