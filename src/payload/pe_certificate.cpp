// The PE headers are read only as far as needed: the DOS header's pointer to
// the PE signature, the optional header's magic and the fifth data directory
// (IMAGE_DIRECTORY_ENTRY_SECURITY), whose address is a file offset.
#include "payload/pe_certificate.h"

#include "payload/byte_buffer.h"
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

namespace {

constexpr uint16_t kRevision2 = 0x0200;
constexpr uint16_t kPkcsSignedData = 0x0002;
// More entries than any signing tool writes (nested signatures live inside
// the first one's PKCS#7 structure).
constexpr int kMaxEntries = 8;
// A table larger than this is no signature.
constexpr uint64_t kMaxTable = 16u << 20;

CertificateTable Bad(const std::string& problem) {
  CertificateTable t;
  t.state = CertificateTable::State::kBad;
  t.problem = problem;
  return t;
}

uint64_t RoundUp8(uint64_t n) { return (n + 7) & ~uint64_t{7}; }

// The length of the DER element at the start of der (tag, length and
// content), when it is a SEQUENCE with a definite length that fits in len
// bytes; nothing otherwise.
std::optional<uint64_t> DerSequenceLength(const uint8_t* der, uint64_t len) {
  if (len < 2 || der[0] != 0x30) return std::nullopt;
  uint64_t header = 2, content = der[1];
  if (der[1] & 0x80) {
    uint32_t count = der[1] & 0x7f;
    // 0x80 (indefinite) and more than four length bytes are not DER here.
    if (count == 0 || count > 4 || len < 2 + count) return std::nullopt;
    content = 0;
    for (uint32_t i = 0; i < count; ++i) content = (content << 8) | der[2 + i];
    header += count;
  }
  if (content > len - header) return std::nullopt;
  return header + content;
}

}  // namespace

CertificateTable ReadCertificateTable(File& file, uint64_t file_size) {
  std::optional<uint64_t> entry_at = SecurityEntryOffset(file);
  uint8_t entry[8];
  if (!entry_at || !ReadFully(file, *entry_at, entry, sizeof entry)) return CertificateTable();
  uint64_t table = Le32(entry);
  uint64_t size = Le32(entry + 4);
  if (table == 0 && size == 0) return CertificateTable();
  if (table == 0 || size == 0 || table % 8 != 0 || size > kMaxTable) {
    return Bad("dizin girişi geçersiz");
  }
  if (table + size != file_size) return Bad("tablo dosyanın sonunda değil");
  ByteBuffer bytes(static_cast<size_t>(size));
  if (!ReadFully(file, table, bytes.data(), bytes.size())) return Bad("tablo okunamadı");
  const uint8_t* p = bytes.data();
  uint64_t at = 0;
  for (int n = 0; at < size; ++n) {
    if (n == kMaxEntries || size - at < 8) return Bad("tabloda fazladan bayt var");
    uint64_t length = Le32(p + at);
    if (length < 8 || length > size - at) return Bad("sertifika girişinin uzunluğu geçersiz");
    if (Le16(p + at + 4) != kRevision2 || Le16(p + at + 6) != kPkcsSignedData) {
      return Bad("sertifika girişinin türü tanınmıyor");
    }
    std::optional<uint64_t> der = DerSequenceLength(p + at + 8, length - 8);
    if (!der) return Bad("imza yapısı bozuk");
    uint64_t used = at + 8 + *der;
    uint64_t next = RoundUp8(at + length);
    if (next > size || next - used >= 8) return Bad("imzanın arkasında fazladan bayt var");
    for (uint64_t i = used; i < next; ++i) {
      if (p[i] != 0) return Bad("imzanın arkasında fazladan bayt var");
    }
    at = next;
  }
  CertificateTable sound;
  sound.state = CertificateTable::State::kSound;
  sound.offset = table;
  return sound;
}

}  // namespace velmor
