// Finding the certificate table (Authenticode signature) of a PE file.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/platform.h"

namespace velmor {

// The file offset of the certificate table when the file is a PE image
// (PE32 or PE32+) whose security directory ends exactly at file_size;
// nothing otherwise.
std::optional<uint64_t> TrailingCertificateTable(File& file, uint64_t file_size);

// The file offset of the security directory's entry (8 bytes: the table's
// offset and size) when the file is a PE image that has one; nothing
// otherwise.
std::optional<uint64_t> SecurityEntryOffset(File& file);

}  // namespace velmor
