// The comparison works on a copy of the file laid out as the loader lays
// it out (each section's raw data at its virtual address), relocated to
// where the image lies, and then compares that copy with the image region
// by region.
#include "payload/pe_image_match.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "payload/payload_trailer.h"
#include "payload/zip_bytes.h"

namespace velmor {
namespace {

// Decides whether a file and a loaded image hold the same program by rebuilding in memory what the
// loader made of the file. ReadLayout runs twice, first on the image to size the copy, then on the
// file's own headers, and both must agree before a section is read. Relocate then patches the
// copy, and only after that are headers and sections compared. Directory reads its entries from
// the copy, so the headers must be in it first. A failed check at any stage ends in false.
constexpr uint16_t kPe32Magic = 0x10b;
constexpr uint16_t kPe32PlusMagic = 0x20b;
constexpr uint32_t kScnMemWrite = 0x80000000;
constexpr uint32_t kScnMemDiscardable = 0x02000000;
constexpr uint32_t kDirBaseReloc = 5;
constexpr uint32_t kDirLoadConfig = 10;
constexpr uint32_t kDirIat = 12;
constexpr uint16_t kRelAbsolute = 0, kRelHighLow = 3, kRelDir64 = 10;
// Larger images are no installer of ours.
constexpr uint64_t kMaxImage = 256u << 20;

// Half-open: to is the first offset past the range, so from == to is empty.
struct Range {
  uint64_t from = 0, to = 0;
};

struct Layout {
  bool plus = false;
  uint64_t base = 0;
  uint32_t headers = 0;
  uint32_t image_size = 0;
  uint64_t image_base_at = 0;  // offset of ImageBase in the headers
  uint64_t dirs_at = 0;
  uint32_t dir_count = 0;
  uint64_t sections_at = 0;
  uint32_t section_count = 0;
};

// The headers of a loaded image or a file, both read from bytes.
bool ReadLayout(const uint8_t* p, size_t len, Layout* out) {
  if (len < 64 || p[0] != 'M' || p[1] != 'Z') return false;
  uint64_t pe = Le32(p + 0x3c);
  // 24 bytes are the signature and file header, 96 the fixed part of a PE32 optional header; the
  // longer PE32+ part is checked once the magic is known.
  if (pe + 24 + 96 > len || std::memcmp(p + pe, "PE\0\0", 4) != 0) return false;
  Layout l;
  l.section_count = Le16(p + pe + 6);
  uint16_t optional_size = Le16(p + pe + 20);
  uint64_t opt = pe + 24;
  uint16_t magic = Le16(p + opt);
  if (magic != kPe32Magic && magic != kPe32PlusMagic) return false;
  l.plus = magic == kPe32PlusMagic;
  uint64_t need = l.plus ? 112 : 96;
  if (optional_size < need || opt + optional_size > len) return false;
  l.image_base_at = opt + (l.plus ? 24 : 28);
  l.base = l.plus ? Le64(p + l.image_base_at) : Le32(p + l.image_base_at);
  l.image_size = Le32(p + opt + 56);
  l.headers = Le32(p + opt + 60);
  l.dir_count = Le32(p + opt + (l.plus ? 108 : 92));
  l.dirs_at = opt + need;
  // The stated count is capped by the room in the optional header: 240 bytes in PE32+ leave (240 -
  // 112) / 8 = 16 entries.
  l.dir_count = std::min<uint32_t>(l.dir_count, (optional_size - need) / 8);
  l.sections_at = opt + optional_size;
  // The section table must end within the headers, because the caller loads just that many bytes
  // of the file before walking it.
  if (l.sections_at + 40ull * l.section_count > len || l.headers > l.image_size ||
      l.image_size > kMaxImage || l.sections_at + 40ull * l.section_count > l.headers) {
    return false;
  }
  *out = l;
  return true;
}

Range Directory(const std::vector<uint8_t>& copy, const Layout& l, uint32_t which) {
  // A directory the header lacks gives an empty range, which relocates and skips nothing.
  if (which >= l.dir_count) return Range();
  uint64_t rva = Le32(copy.data() + l.dirs_at + 8 * which);
  uint64_t size = Le32(copy.data() + l.dirs_at + 8 * which + 4);
  return Range{rva, rva + size};
}

// Applies the base relocations to the laid-out copy for a move by delta.
bool Relocate(std::vector<uint8_t>& copy, const Layout& l, uint64_t delta) {
  Range relocs = Directory(copy, l, kDirBaseReloc);
  if (relocs.to > copy.size()) return false;
  for (uint64_t at = relocs.from; at + 8 <= relocs.to;) {
    uint64_t page = Le32(copy.data() + at);
    uint64_t block = Le32(copy.data() + at + 4);
    // A block below 8 bytes could not hold its own header, and one of 0 would keep the loop in
    // place for good.
    if (block < 8 || at + block > relocs.to) return false;
    for (uint64_t e = at + 8; e + 2 <= at + block; e += 2) {
      uint16_t entry = Le16(copy.data() + e);
      // The low 12 bits are the offset in the page, the top 4 the type: 0xA010 on page 0x2000 is a
      // 64-bit fix at 0x2010.
      uint64_t where = page + (entry & 0xFFF);
      switch (entry >> 12) {
        case kRelAbsolute:
          break;
        case kRelHighLow: {
          if (where + 4 > copy.size()) return false;
          uint32_t v = static_cast<uint32_t>(Le32(copy.data() + where) + delta);
          for (int i = 0; i < 4; ++i) copy[where + i] = static_cast<uint8_t>(v >> (8 * i));
          break;
        }
        case kRelDir64: {
          if (where + 8 > copy.size()) return false;
          uint64_t v = Le64(copy.data() + where) + delta;
          for (int i = 0; i < 8; ++i) copy[where + i] = static_cast<uint8_t>(v >> (8 * i));
          break;
        }
        default:
          return false;
      }
    }
    at += block;
  }
  return true;
}

}  // namespace

bool FileMatchesImage(File& file, const uint8_t* image, size_t image_size) {
  Layout loaded;
  if (!ReadLayout(image, image_size, &loaded) || loaded.image_size > image_size) return false;
  std::vector<uint8_t> copy(loaded.image_size, 0);
  if (!ReadFully(file, 0, copy.data(), loaded.headers)) return false;
  Layout l;
  // Equal sizes keep every later offset valid in both the copy and the image.
  if (!ReadLayout(copy.data(), loaded.headers, &l) || l.image_size != loaded.image_size ||
      l.headers != loaded.headers) {
    return false;
  }
  struct Section {
    uint64_t va, len;
    uint32_t flags;
  };
  std::vector<Section> compared;
  for (uint32_t i = 0; i < l.section_count; ++i) {
    const uint8_t* s = copy.data() + l.sections_at + 40ull * i;
    uint64_t virtual_size = Le32(s + 8), va = Le32(s + 12);
    uint64_t raw_size = Le32(s + 16), raw_at = Le32(s + 20);
    uint32_t flags = static_cast<uint32_t>(Le32(s + 36));
    // With raw size 0x200 and virtual size 0x150, 0x150 bytes are read; a virtual size of 0 means
    // the raw size counts.
    uint64_t len = std::min(raw_size, virtual_size ? virtual_size : raw_size);
    if (va < l.headers || va + len > copy.size()) return false;
    if (len > 0 && !ReadFully(file, raw_at, copy.data() + va, static_cast<size_t>(len))) return false;
    // Sections left out here are still copied, since relocation may read or patch them.
    if (!(flags & (kScnMemWrite | kScnMemDiscardable))) compared.push_back({va, len, flags});
  }
  // Unsigned wrap-around makes a move to a lower address work: from 0x400000 to 0x3F0000, 0x401000
  // becomes 0x3F1000.
  uint64_t delta = reinterpret_cast<uintptr_t>(image) - l.base;
  if (delta != 0 && !Relocate(copy, l, delta)) return false;
  // The loader writes the load address into ImageBase.
  size_t base_len = l.plus ? 8 : 4;
  std::memcpy(copy.data() + l.image_base_at, image + l.image_base_at, base_len);
  if (std::memcmp(copy.data(), image, l.headers) != 0) return false;
  Range skipped[] = {Directory(copy, l, kDirIat), Directory(copy, l, kDirLoadConfig)};
  for (const Section& s : compared) {
    // For a section 0x1000 to 0x5000 and a skipped range 0x2000 to 0x2100, this compares up to
    // 0x2000, jumps to 0x2100 and compares the rest.
    for (uint64_t at = s.va; at < s.va + s.len;) {
      uint64_t end = s.va + s.len;
      bool inside = false;
      for (const Range& r : skipped) {
        if (r.from <= at && at < r.to) {
          at = r.to;
          inside = true;
        } else if (at < r.from && r.from < end) {
          end = r.from;
        }
      }
      if (inside) continue;
      if (std::memcmp(copy.data() + at, image + at, static_cast<size_t>(end - at)) != 0) return false;
      at = end;
    }
  }
  return true;
}

}  // namespace velmor
