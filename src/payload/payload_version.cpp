/*
 * Writing and reading apply the same character rule, so a version comes back exactly as packed;
 * the writer throws on bad input, while the reader answers anything malformed with an empty
 * string.
 */
#include "payload/payload_version.h"

#include <cstring>
#include <stdexcept>

#include "payload/payload_trailer.h"

namespace velmor {

namespace {

constexpr size_t kMarkerSize = 8;
constexpr size_t kTextSize = kVersionRecordSize - kMarkerSize;

// Excludes the space too; bytes from 0x80 up fail whether char is signed or not.
bool IsPrintableAscii(char c) { return c > ' ' && c < 127; }

}  // namespace

std::string VersionRecordBytes(const std::string& version) {
  if (version.empty() || version.size() > kTextSize) {
    throw std::invalid_argument("a version has 1 to 40 characters");
  }
  for (char c : version) {
    if (!IsPrintableAscii(c)) throw std::invalid_argument("a version is printable ASCII");
  }
  std::string record(kVersionMarker, kMarkerSize);
  record += version;
  record.resize(kVersionRecordSize, '\0');
  return record;
}

std::string ReadVersionRecord(File& file, uint64_t archive_at) {
  // Keeps the unsigned subtraction below from wrapping.
  if (archive_at < kVersionRecordSize) return std::string();
  char raw[kVersionRecordSize];
  if (!ReadFully(file, archive_at - kVersionRecordSize, raw, sizeof raw) ||
      std::memcmp(raw, kVersionMarker, kMarkerSize) != 0) {
    return std::string();
  }
  std::string version;
  size_t i = kMarkerSize;
  for (; i < kVersionRecordSize && raw[i] != '\0'; ++i) {
    if (!IsPrintableAscii(raw[i])) return std::string();
    version += raw[i];
  }
  // After the first zero only zeros may follow; a 40-character version has no padding, so this
  // loop does not run.
  for (; i < kVersionRecordSize; ++i) {
    if (raw[i] != '\0') return std::string();
  }
  return version;
}

}  // namespace velmor
