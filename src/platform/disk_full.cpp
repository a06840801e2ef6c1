/*
 * Sorts out disk-full error codes through the platform and builds the Turkish message from the
 * path's drive letter and the room needed.
 */
#include "platform/disk_full.h"

namespace velmor {

namespace {

// Whole megabytes, rounded up: "1 MB" for anything under one.
std::string Megabytes(uint64_t bytes) {
  constexpr uint64_t kMb = 1024 * 1024;
  // Testing the remainder, not adding kMb - 1 first, cannot overflow.
  uint64_t mb = bytes / kMb + (bytes % kMb != 0 ? 1 : 0);
  return std::to_string(mb == 0 ? 1 : mb) + " MB";
}

}  // namespace

bool IsDiskFull(Platform& platform, uint32_t code) {
  return code != 0 && platform.KindOfError(code) == ErrorKind::kDiskFull;
}

std::string DiskFullText(Platform& platform, const std::string& path, uint64_t needed_bytes) {
  bool lettered = path.size() >= 2 && path[1] == ':' &&
                  ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
  // Clearing bit 0x20 upper-cases an ASCII letter: 'c' (0x63) becomes 'C' (0x43).
  char letter = lettered ? static_cast<char>(path[0] & ~0x20) : 0;
  std::string text = "Diskte yer kalmadı: ";
  text += lettered ? std::string(1, letter) + ": sürücüsünde " : std::string();
  text += Megabytes(needed_bytes) + " boş yer gerekiyor";
  std::optional<uint64_t> free = lettered ? platform.GetDiskFreeBytes(letter) : std::nullopt;
  // Rounded down, unlike the need: 1.5 MB shows as 1 free but 2 needed.
  if (free) text += " (boş: " + std::to_string(*free / (1024 * 1024)) + " MB)";
  return text + " - " + path;
}

}  // namespace velmor
