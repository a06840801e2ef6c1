// A full disk in the installer's own words: the drive and the room a write
// needed, instead of the system's text for the code (which may be in
// another language than the installer's).
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

#include "platform/platform.h"

namespace velmor {

// A write that found the disk full, its message a DiskFullText.
class DiskFullError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// True when the code says the volume (or the quota) has no room left.
bool IsDiskFull(Platform& platform, uint32_t code);

// "Diskte yer kalmadı: C: sürücüsünde <n> MB boş yer gerekiyor (boş: <m>
// MB) - <path>", the free room as the drive gives it now (left out when it
// cannot be asked). needed_bytes is what the write would have taken.
std::string DiskFullText(Platform& platform, const std::string& path, uint64_t needed_bytes);

}  // namespace velmor
