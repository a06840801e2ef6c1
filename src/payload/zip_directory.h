// The central directory of a ZIP archive (ZIP64 included), read and judged
// as a whole before anything is unpacked: an archive with one unsafe,
// unsupported or impossible entry is refused before a byte is written.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace velmor {

struct ZipEntry {
  std::string name;  // UTF-8, as the archive names it (for messages)
  std::string path;  // safe relative Windows path; "" for the root folder
  bool is_dir = false;
  bool is_link = false;  // a Unix symbolic link: always refused
  uint16_t flags = 0;
  uint16_t method = 0;  // 0 stored, 8 deflate
  uint32_t crc = 0;
  uint64_t compressed_size = 0;
  uint64_t size = 0;
  uint64_t header_offset = 0;  // the local header
  uint64_t data_offset = 0;    // the entry's first data byte
};

inline constexpr uint16_t kMethodStored = 0;
inline constexpr uint16_t kMethodDeflate = 8;

// Reads the directory of the archive in file (archive_size bytes), finds
// each entry's data through its local header and checks every entry.
// Throws std::runtime_error with a Turkish reason naming the entry.
std::vector<ZipEntry> ReadZipDirectory(File& file, uint64_t archive_size);

// The entry names of the archive's directory (UTF-8), judging nothing but
// the directory's own structure: for a packer that reports every bad name
// at once. Throws like ReadZipDirectory.
std::vector<std::string> ReadZipNames(File& file, uint64_t archive_size);

}  // namespace velmor
