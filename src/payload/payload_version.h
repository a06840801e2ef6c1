// The version record: the application's version, as the packer was told it,
// in 48 bytes directly before the archive: the marker "VMPAYVER" and the
// version in ASCII, padded with zero bytes to 40. The trailer and the
// archive are the same with or without it, so an installer made without a
// version is read as before, and a program reading only the trailer and the
// archive never sees the record.
#pragma once

#include <cstdint>
#include <string>

#include "platform/platform.h"

namespace velmor {

inline constexpr size_t kVersionRecordSize = 48;
inline constexpr char kVersionMarker[] = "VMPAYVER";

// The 48 bytes of a record; the version must be 1 to 40 printable ASCII
// characters (throws std::invalid_argument otherwise).
std::string VersionRecordBytes(const std::string& version);

// The version in the record that ends at archive_at; empty when there is
// no record there (or what is there is not a version record).
std::string ReadVersionRecord(File& file, uint64_t archive_at);

}  // namespace velmor
