// The 16-byte trailer that ends an installer: the payload's size S as a
// signed 64-bit little-endian number, then an 8-byte marker naming the
// archive's kind. A signed installer carries its certificate table after the
// trailer; the trailer then ends exactly where that table begins, so that
// the payload lies in the part of the file the signature covers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/platform.h"

namespace velmor {

enum class PayloadKind { kNone, kZip, k7z };

struct Trailer {
  PayloadKind kind = PayloadKind::kNone;
  // The stored size S, not yet judged.
  int64_t size = 0;
  // Where the trailer ends (N): the file's length, or the start of the
  // certificate table.
  uint64_t end = 0;
  // Not empty when the file has a certificate table that is not sound
  // (ReadCertificateTable): why. kind is kNone then, and nothing of the
  // file may be unpacked.
  std::string bad_table;
};

inline constexpr uint64_t kTrailerSize = 16;
// A signing tool pads a file to a multiple of this before it appends the
// certificate table; an installer of such a length needs no padding, so its
// trailer ends exactly where the table begins.
inline constexpr uint64_t kSignedAlignment = 8;

inline constexpr char kZipMarker[] = "VMPAYZIP";
inline constexpr char k7zMarker[] = "VMPAY7Z!";

// Reads the trailer of a file of file_size bytes (at least 16): the last 16
// bytes of a file without a certificate table, the 16 bytes directly before
// a sound one. kind is kNone when neither marker is found there.
Trailer ReadTrailer(File& file, uint64_t file_size);

// Reads exactly len bytes at offset; false when the file is shorter.
bool ReadFully(File& file, uint64_t offset, void* buf, size_t len);

// Where the payload of S bytes starts, N - 16 - S; nothing for no
// trailer, or for a size that is not positive or reaches before the file's
// start.
std::optional<uint64_t> PayloadOffset(const Trailer& trailer);

}  // namespace velmor
