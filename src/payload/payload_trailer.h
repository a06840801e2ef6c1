// The 16-byte trailer that ends an installer: the payload's size S as a
// signed 64-bit little-endian number, then an 8-byte marker naming the
// archive's kind. A signed installer carries its certificate table after the
// trailer; the trailer is then found directly before that table.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/platform.h"

namespace velmor {

enum class PayloadKind { kNone, kZip, k7z };

struct Trailer {
  PayloadKind kind = PayloadKind::kNone;
  // The stored size S, not yet judged.
  int64_t size = 0;
  // Where the trailer ends (N): the file's length, or the start of the
  // padding before a certificate table.
  uint64_t end = 0;
};

inline constexpr char kZipMarker[] = "VMPAYZIP";
inline constexpr char k7zMarker[] = "VMPAY7Z!";

// Reads the trailer of a file of file_size bytes (at least 16). kind is
// kNone when neither marker is found.
Trailer ReadTrailer(File& file, uint64_t file_size);

// Reads exactly len bytes at offset; false when the file is shorter.
bool ReadFully(File& file, uint64_t offset, void* buf, size_t len);

// Where the payload of S bytes starts, N - 16 - S; nothing for no
// trailer, or for a size that is not positive or reaches before the file's
// start.
std::optional<uint64_t> PayloadOffset(const Trailer& trailer);

}  // namespace velmor
