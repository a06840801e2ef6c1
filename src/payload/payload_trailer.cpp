// Reading the trailer: the last 16 bytes of an unsigned installer, or the 16
// bytes directly before the certificate table of a signed one. A trailer in
// the file's last bytes never counts when the file has a certificate table:
// there it would lie inside the table, which the signature does not cover.
#include "payload/payload_trailer.h"

#include <cstring>

#include "payload/pe_certificate.h"

namespace velmor {

namespace {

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
  CertificateTable table = ReadCertificateTable(file, file_size);
  switch (table.state) {
    case CertificateTable::State::kNone:
      return TrailerEndingAt(file, file_size);
    case CertificateTable::State::kSound:
      return TrailerEndingAt(file, table.offset);
    case CertificateTable::State::kBad:
      break;
  }
  Trailer refused;
  refused.bad_table = table.problem;
  return refused;
}

std::optional<uint64_t> PayloadOffset(const Trailer& trailer) {
  if (trailer.kind == PayloadKind::kNone || trailer.size <= 0 ||
      static_cast<uint64_t>(trailer.size) > trailer.end - 16) {
    return std::nullopt;
  }
  return trailer.end - 16 - static_cast<uint64_t>(trailer.size);
}

}  // namespace velmor
