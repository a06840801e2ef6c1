// Parsing the end records and the central directory, and the checks every
// entry must pass: no encryption, stored or deflate, no symbolic link, a safe
// name, sizes that the data can really give, and data that lies inside the
// archive without overlapping another entry's.
#include "payload/zip_directory.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "payload/byte_buffer.h"
#include "payload/payload_trailer.h"
#include "payload/zip_bytes.h"
#include "payload/zip_names.h"

namespace velmor {

namespace {

constexpr uint32_t kEndSig = 0x06054b50;
constexpr uint32_t kZip64EndSig = 0x06064b50;
constexpr uint32_t kZip64LocatorSig = 0x07064b50;
constexpr uint32_t kCentralSig = 0x02014b50;
constexpr uint32_t kLocalSig = 0x04034b50;
constexpr size_t kEndSize = 22, kLocatorSize = 20, kZip64EndSize = 56;
constexpr size_t kCentralSize = 46, kLocalSize = 30;
constexpr uint16_t kFlagEncrypted = 0x0001, kFlagStrongEncryption = 0x0040;
constexpr uint16_t kFlagUtf8 = 0x0800;
constexpr uint16_t kExtraZip64 = 0x0001, kExtraUnicodePath = 0x7075;
constexpr uint32_t kUnixTypeMask = 0170000, kUnixSymlink = 0120000;
constexpr uint32_t kDosDirectory = 0x10;
constexpr uint8_t kHostUnix = 3, kHostMacOsX = 19;
// Deflate cannot expand a byte of input to more than 1032 bytes of output.
constexpr uint64_t kMaxDeflateRatio = 1032;

[[noreturn]] void Fail(const std::string& reason) { throw std::runtime_error(reason); }

struct Directory {
  uint64_t entries = 0;
  uint64_t offset = 0;
  uint64_t size = 0;
};

// The position of the end-of-central-directory record: the last signature
// whose record and comment fit in the file.
uint64_t FindEndRecord(File& file, uint64_t archive_size) {
  uint64_t tail_len = std::min<uint64_t>(archive_size, kEndSize + 0xFFFF);
  ByteBuffer tail(static_cast<size_t>(tail_len));
  if (tail_len < kEndSize || !ReadFully(file, archive_size - tail_len, tail.data(), tail_len)) {
    Fail("ZIP dizin sonu kaydi bulunamadi (dosya ZIP degil veya eksik)");
  }
  for (uint64_t pos = tail_len - kEndSize + 1; pos-- > 0;) {
    const uint8_t* p = tail.data() + pos;
    if (Le32(p) == kEndSig && pos + kEndSize + Le16(p + 20) <= tail_len) {
      return archive_size - tail_len + pos;
    }
  }
  Fail("ZIP dizin sonu kaydi bulunamadi (dosya ZIP degil veya eksik)");
}

// Replaces the directory's numbers by those of the ZIP64 end record when a
// ZIP64 locator stands before the end record.
void ApplyZip64End(File& file, uint64_t end_at, Directory* dir) {
  uint8_t loc[kLocatorSize];
  if (end_at < kLocatorSize || !ReadFully(file, end_at - kLocatorSize, loc, sizeof loc) ||
      Le32(loc) != kZip64LocatorSig) {
    return;
  }
  uint8_t rec[kZip64EndSize];
  if (!ReadFully(file, Le64(loc + 8), rec, sizeof rec) || Le32(rec) != kZip64EndSig) {
    Fail("ZIP64 dizin sonu kaydi bozuk");
  }
  if (Le32(rec + 16) != 0 || Le32(rec + 20) != 0) Fail("Cok parcali ZIP desteklenmiyor");
  dir->entries = Le64(rec + 32);
  dir->size = Le64(rec + 40);
  dir->offset = Le64(rec + 48);
}

Directory ReadEndRecords(File& file, uint64_t archive_size) {
  uint64_t end_at = FindEndRecord(file, archive_size);
  uint8_t rec[kEndSize];
  ReadFully(file, end_at, rec, sizeof rec);
  if (Le16(rec + 4) != Le16(rec + 6) && Le16(rec + 4) != 0xFFFF) {
    Fail("Cok parcali ZIP desteklenmiyor");
  }
  Directory dir{Le16(rec + 10), Le32(rec + 16), Le32(rec + 12)};
  ApplyZip64End(file, end_at, &dir);
  if (dir.offset > archive_size || dir.size > archive_size - dir.offset) {
    Fail("ZIP dizini arsivin disinda (arsiv eksik veya bozuk)");
  }
  if (dir.entries > dir.size / kCentralSize) Fail("ZIP dizini bozuk: giris sayisi tutmuyor");
  return dir;
}

// Takes the 64-bit values of the ZIP64 extra field for the fields that are
// saturated in the fixed header, in the order the format gives them.
void ApplyZip64Extra(const uint8_t* data, size_t len, ZipEntry* e) {
  size_t at = 0;
  auto next = [&](uint64_t* field) {
    if (at + 8 > len) Fail("ZIP64 ek alani eksik: " + e->name);
    *field = Le64(data + at);
    at += 8;
  };
  if (e->size == 0xFFFFFFFF) next(&e->size);
  if (e->compressed_size == 0xFFFFFFFF) next(&e->compressed_size);
  if (e->header_offset == 0xFFFFFFFF) next(&e->header_offset);
}

// Walks the extra fields: ZIP64 sizes and the Info-ZIP Unicode path, which
// replaces a code-page name when its checksum matches the stored name.
void ApplyExtraFields(const uint8_t* extra, size_t len, const std::string& raw, ZipEntry* e) {
  size_t at = 0;
  while (at + 4 <= len) {
    uint16_t tag = Le16(extra + at);
    size_t field_len = Le16(extra + at + 2);
    const uint8_t* data = extra + at + 4;
    if (at + 4 + field_len > len) break;
    if (tag == kExtraZip64) ApplyZip64Extra(data, field_len, e);
    if (tag == kExtraUnicodePath && field_len > 5 && data[0] == 1 && !(e->flags & kFlagUtf8) &&
        Le32(data + 1) == crc32(0, reinterpret_cast<const Bytef*>(raw.data()), raw.size())) {
      e->name.assign(reinterpret_cast<const char*>(data + 5), field_len - 5);
    }
    at += 4 + field_len;
  }
}

// UTF-8 when the entry is marked so. Unmarked names are code page 437, but
// for one case: Unix zip programs (Info-ZIP's among them) store the system's
// UTF-8 names unmarked, so an unmarked name from a Unix or macOS host that is
// valid UTF-8 is taken as UTF-8, as unzip does there.
std::string DecodeName(const std::string& raw, uint16_t flags, uint16_t made_by) {
  if (flags & kFlagUtf8) return raw;
  uint8_t host = static_cast<uint8_t>(made_by >> 8);
  if ((host == kHostUnix || host == kHostMacOsX) && IsValidUtf8(raw)) return raw;
  return Cp437ToUtf8(raw);
}

// One central directory header; *cursor moves past it.
ZipEntry ParseCentralHeader(ByteCursor& cursor) {
  const uint8_t* h = cursor.Take(kCentralSize);
  if (!h || Le32(h) != kCentralSig) Fail("ZIP dizini bozuk veya eksik");
  ZipEntry e;
  uint16_t made_by = Le16(h + 4);
  e.flags = Le16(h + 8);
  e.method = Le16(h + 10);
  e.crc = Le32(h + 16);
  e.compressed_size = Le32(h + 20);
  e.size = Le32(h + 24);
  size_t name_len = Le16(h + 28), extra_len = Le16(h + 30), comment_len = Le16(h + 32);
  uint32_t attributes = Le32(h + 38);
  e.header_offset = Le32(h + 42);
  const uint8_t* var = cursor.Take(name_len + extra_len + comment_len);
  if (!var) Fail("ZIP dizini bozuk veya eksik");
  std::string raw(reinterpret_cast<const char*>(var), name_len);
  e.name = DecodeName(raw, e.flags, made_by);
  ApplyExtraFields(var + name_len, extra_len, raw, &e);
  e.is_link = (attributes >> 16 & kUnixTypeMask) == kUnixSymlink;
  bool slash = !e.name.empty() && (e.name.back() == '/' || e.name.back() == '\\');
  e.is_dir = slash || ((attributes & kDosDirectory) && e.size == 0 && (made_by >> 8) == 0);
  return e;
}

// A name Windows cannot store would open a device, fail, or land under
// another name while the extraction reports success.
void CheckWindowsCanStore(const ZipEntry& e) {
  switch (CheckWindowsName(e.path)) {
    case WindowsNameProblem::kNone:
      return;
    case WindowsNameProblem::kDeviceName:
      Fail("Windows aygit adi tasiyan giris reddedildi: " + e.name);
    case WindowsNameProblem::kForbiddenCharacter:
      Fail("Windows'un kabul etmedigi karakter iceren giris reddedildi: " + e.name);
    case WindowsNameProblem::kTrailingDotOrBlank:
      Fail("Nokta veya bosluk ile biten giris adi reddedildi: " + e.name);
  }
}

// The rules every entry must pass before anything is written.
void CheckEntry(ZipEntry* e) {
  if (e->is_link) Fail("Sembolik baglanti reddedildi: " + e->name);
  if (e->flags & (kFlagEncrypted | kFlagStrongEncryption)) {
    Fail("Sifreli giris desteklenmiyor: " + e->name);
  }
  std::optional<std::string> path = SafeRelativePath(e->name);
  if (!path || (path->empty() && !e->is_dir)) Fail("Guvensiz giris adi reddedildi: " + e->name);
  e->path = *path;
  CheckWindowsCanStore(*e);
  if (e->method != kMethodStored && e->method != kMethodDeflate) {
    Fail("Desteklenmeyen sikistirma yontemi (" + std::to_string(e->method) + "): " + e->name);
  }
  if (e->method == kMethodStored && e->size != e->compressed_size) {
    Fail("Boyut uyusmuyor: " + e->name);
  }
  if (e->compressed_size < e->size / kMaxDeflateRatio) {
    Fail("Bildirilen boyut sikistirilmis veriye gore imkansiz (zip bombasi): " + e->name);
  }
}

// Finds the entry's data through its local header; the data must end
// before the central directory.
void LocateData(File& file, const Directory& dir, ZipEntry* e) {
  uint8_t h[kLocalSize];
  if (e->header_offset > dir.offset || !ReadFully(file, e->header_offset, h, sizeof h) ||
      Le32(h) != kLocalSig) {
    Fail("Yerel giris basligi bulunamadi (arsiv bozuk): " + e->name);
  }
  e->data_offset = e->header_offset + kLocalSize + Le16(h + 26) + Le16(h + 28);
  if (e->data_offset > dir.offset || e->compressed_size > dir.offset - e->data_offset) {
    Fail("Giris verisi arsivin disina tasiyor (arsiv eksik veya bozuk): " + e->name);
  }
}

// Entries whose data overlap (several names for the same bytes) are the
// mark of a zip bomb.
void CheckNoOverlap(const std::vector<ZipEntry>& entries) {
  std::vector<const ZipEntry*> order;
  for (const ZipEntry& e : entries) order.push_back(&e);
  std::sort(order.begin(), order.end(), [](const ZipEntry* a, const ZipEntry* b) {
    return a->header_offset < b->header_offset;
  });
  for (size_t i = 1; i < order.size(); ++i) {
    const ZipEntry& prev = *order[i - 1];
    if (prev.data_offset + prev.compressed_size > order[i]->header_offset) {
      Fail("Girisler ust uste biniyor (zip bombasi): " + order[i]->name);
    }
  }
}

}  // namespace

std::vector<ZipEntry> ReadZipDirectory(File& file, uint64_t archive_size) {
  Directory dir = ReadEndRecords(file, archive_size);
  ByteCursor cursor(file, dir.offset, dir.size);
  std::vector<ZipEntry> entries;
  for (uint64_t i = 0; i < dir.entries; ++i) {
    entries.push_back(ParseCentralHeader(cursor));
    CheckEntry(&entries.back());
  }
  for (ZipEntry& e : entries) LocateData(file, dir, &e);
  CheckNoOverlap(entries);
  return entries;
}

std::vector<std::string> ReadZipNames(File& file, uint64_t archive_size) {
  Directory dir = ReadEndRecords(file, archive_size);
  ByteCursor cursor(file, dir.offset, dir.size);
  std::vector<std::string> names;
  for (uint64_t i = 0; i < dir.entries; ++i) names.push_back(ParseCentralHeader(cursor).name);
  return names;
}

}  // namespace velmor
