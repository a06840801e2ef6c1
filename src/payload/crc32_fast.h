// CRC-32 of the ZIP format (zlib's crc32), computed with carry-less
// multiplication where the processor has it: several times faster than the
// table-driven code, which matters when every unpacked byte is checked.
#pragma once

#include <cstddef>
#include <cstdint>

namespace velmor {

// Continues crc over len bytes of data; the same result as zlib's crc32.
uint32_t Crc32(uint32_t crc, const uint8_t* data, size_t len);

}  // namespace velmor
