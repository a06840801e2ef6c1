// Little-endian numbers and a buffered forward cursor over a file region,
// for reading the records of a ZIP archive.
#pragma once

#include <cstdint>
#include "payload/byte_buffer.h"

#include "platform/platform.h"

namespace velmor {

inline uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t Le32(const uint8_t* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline uint64_t Le64(const uint8_t* p) { return Le32(p) | (static_cast<uint64_t>(Le32(p + 4)) << 32); }

// Reads a region of a file front to back through a fixed buffer.
class ByteCursor {
 public:
  ByteCursor(File& file, uint64_t offset, uint64_t length);
  // The next len bytes (valid until the next call), or null when the
  // region ends before them.
  const uint8_t* Take(size_t len);

 private:
  bool Fill(size_t len);

  File& file_;
  uint64_t next_;       // file offset of the first byte not yet buffered
  uint64_t remaining_;  // region bytes not yet buffered
  ByteBuffer buf_;
  size_t pos_ = 0, end_ = 0;
};

}  // namespace velmor
