// Reading the trailer: the last 16 bytes of an unsigned installer, or the 16
// bytes before the certificate table (and up to 7 zero bytes of padding) of
// a signed one.
#include "payload/payload_trailer.h"

#include <cstring>

#include "payload/pe_certificate.h"

namespace velmor {

namespace {

// Signing pads the file to a multiple of 8 bytes before the table.
constexpr uint64_t kMaxPadding = 7;

PayloadKind KindOfMarker(const uint8_t* marker) {
  if (std::memcmp(marker, kZipMarker, 8) == 0) return PayloadKind::kZip;
  if (std::memcmp(marker, k7zMarker, 8) == 0) return PayloadKind::k7z;
  return PayloadKind::kNone;
}

// The trailer whose last byte lies just before end.
Trailer TrailerEndingAt(File& file, uint64_t end) {
  Trailer t;
  uint8_t raw[16];
  if (end < 16 || !ReadFully(file, end - 16, raw, sizeof raw)) return t;
  t.kind = KindOfMarker(raw + 8);
  if (t.kind == PayloadKind::kNone) return t;
  uint64_t size = 0;
  for (int i = 7; i >= 0; --i) size = (size << 8) | raw[i];
  t.size = static_cast<int64_t>(size);
  t.end = end;
  return t;
}

// The trailer before a certificate table starting at table: the marker ends
// after skipping back over zero bytes of padding (a marker never ends in 0).
Trailer TrailerBeforeTable(File& file, uint64_t table) {
  uint64_t end = table;
  uint8_t byte = 0;
  for (uint64_t pad = 0; pad <= kMaxPadding && end > 0; ++pad) {
    if (!ReadFully(file, end - 1, &byte, 1)) break;
    if (byte != 0) return TrailerEndingAt(file, end);
    --end;
  }
  return Trailer();
}

}  // namespace

bool ReadFully(File& file, uint64_t offset, void* buf, size_t len) {
  auto* out = static_cast<uint8_t*>(buf);
  while (len > 0) {
    size_t n = file.ReadAt(offset, out, len);
    if (n == 0) return false;
    out += n;
    offset += n;
    len -= n;
  }
  return true;
}

Trailer ReadTrailer(File& file, uint64_t file_size) {
  Trailer plain = TrailerEndingAt(file, file_size);
  if (plain.kind != PayloadKind::kNone) return plain;
  std::optional<uint64_t> table = TrailingCertificateTable(file, file_size);
  if (!table) return Trailer();
  return TrailerBeforeTable(file, *table);
}

std::optional<uint64_t> PayloadOffset(const Trailer& trailer) {
  if (trailer.kind == PayloadKind::kNone || trailer.size <= 0 ||
      static_cast<uint64_t>(trailer.size) > trailer.end - 16) {
    return std::nullopt;
  }
  return trailer.end - 16 - static_cast<uint64_t>(trailer.size);
}

}  // namespace velmor
