// The PE headers are read only as far as needed: the DOS header's pointer to
// the PE signature, the optional header's magic and the fifth data directory
// (IMAGE_DIRECTORY_ENTRY_SECURITY), whose address is a file offset.
#include "payload/pe_certificate.h"

#include "payload/payload_trailer.h"
#include "payload/zip_bytes.h"

namespace velmor {

namespace {

constexpr uint16_t kPe32Magic = 0x10b;
constexpr uint16_t kPe32PlusMagic = 0x20b;
constexpr uint32_t kSecurityDirectory = 4;

// The optional header up to the end of the security entry of PE32+.
constexpr size_t kOptionalHeaderRead = 112 + 8 * 5;

// Offset of the data directories and of their count inside the optional
// header, by the header's magic; false for an unknown magic.
bool DirectoryLayout(uint16_t magic, uint32_t* count_at, uint32_t* dirs_at) {
  if (magic == kPe32Magic) {
    *count_at = 92;
    *dirs_at = 96;
  } else if (magic == kPe32PlusMagic) {
    *count_at = 108;
    *dirs_at = 112;
  } else {
    return false;
  }
  return true;
}

}  // namespace

std::optional<uint64_t> SecurityEntryOffset(File& file) {
  uint8_t dos[64];
  if (!ReadFully(file, 0, dos, sizeof dos) || dos[0] != 'M' || dos[1] != 'Z') return std::nullopt;
  uint64_t pe_at = Le32(dos + 0x3c);
  // PE signature (4) + COFF header (20), then the optional header.
  uint8_t head[24 + kOptionalHeaderRead];
  if (!ReadFully(file, pe_at, head, sizeof head)) return std::nullopt;
  if (head[0] != 'P' || head[1] != 'E' || head[2] != 0 || head[3] != 0) return std::nullopt;
  uint16_t optional_size = Le16(head + 4 + 16);
  const uint8_t* opt = head + 24;
  uint32_t count_at = 0, dirs_at = 0;
  if (!DirectoryLayout(Le16(opt), &count_at, &dirs_at)) return std::nullopt;
  uint32_t entry_at = dirs_at + 8 * kSecurityDirectory;
  if (Le32(opt + count_at) <= kSecurityDirectory || optional_size < entry_at + 8) {
    return std::nullopt;
  }
  return pe_at + 24 + entry_at;
}

std::optional<uint64_t> TrailingCertificateTable(File& file, uint64_t file_size) {
  std::optional<uint64_t> entry_at = SecurityEntryOffset(file);
  uint8_t entry[8];
  if (!entry_at || !ReadFully(file, *entry_at, entry, sizeof entry)) return std::nullopt;
  uint64_t table = Le32(entry);
  uint64_t size = Le32(entry + 4);
  if (table == 0 || size == 0 || table + size != file_size) return std::nullopt;
  return table;
}

}  // namespace velmor
