// Builds small ZIP archives in memory for the tests, sound or damaged on
// purpose: every header field the reader looks at can be overridden.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace velmor::test {

struct TestEntry {
  std::string name;
  std::string data;
  uint16_t method = 8;
  uint16_t flags = 0;
  uint16_t made_by = 20;      // MS-DOS host; 0x0314 for Unix
  uint32_t attributes = 0;    // external attributes
  std::string extra;          // central extra fields, as raw bytes
  bool zip64 = false;         // sizes and offset through the ZIP64 extra field
  bool descriptor = false;    // sizes after the data, zeros in the local header
  // Overrides of the central directory's values.
  std::optional<uint32_t> crc;
  std::optional<uint64_t> size, compressed_size, header_offset;
  std::optional<std::string> stored_bytes;  // the data as written, instead of compressing
};

inline void Put16(std::string& s, uint32_t v) {
  s += static_cast<char>(v & 0xFF);
  s += static_cast<char>(v >> 8 & 0xFF);
}
inline void Put32(std::string& s, uint32_t v) {
  Put16(s, v & 0xFFFF);
  Put16(s, v >> 16);
}
inline void Put64(std::string& s, uint64_t v) {
  Put32(s, static_cast<uint32_t>(v));
  Put32(s, static_cast<uint32_t>(v >> 32));
}

inline std::string RawDeflate(const std::string& data) {
  z_stream z{};
  if (deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) throw std::bad_alloc();
  std::string out(deflateBound(&z, data.size()) + 16, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

inline uint32_t Crc(const std::string& s) {
  return static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(s.data()), s.size()));
}

// The archive's bytes; zip64_end adds the ZIP64 end record and locator and
// saturates the classic end record's numbers.
inline std::string BuildZip(const std::vector<TestEntry>& entries, bool zip64_end = false) {
  std::string out, central;
  for (const TestEntry& e : entries) {
    std::string body = e.stored_bytes ? *e.stored_bytes
                       : e.method == 8 ? RawDeflate(e.data)
                                       : e.data;
    uint32_t crc = e.crc.value_or(Crc(e.data));
    uint64_t size = e.size.value_or(e.data.size());
    uint64_t csize = e.compressed_size.value_or(body.size());
    uint64_t offset = e.header_offset.value_or(out.size());
    uint16_t flags = e.flags | (e.descriptor ? 0x08 : 0);
    // Local header.
    Put32(out, 0x04034b50);
    Put16(out, 20);
    Put16(out, flags);
    Put16(out, e.method);
    Put32(out, 0);
    Put32(out, e.descriptor ? 0 : crc);
    Put32(out, e.descriptor ? 0 : static_cast<uint32_t>(csize));
    Put32(out, e.descriptor ? 0 : static_cast<uint32_t>(size));
    Put16(out, static_cast<uint32_t>(e.name.size()));
    Put16(out, 0);
    out += e.name;
    out += body;
    if (e.descriptor) {
      Put32(out, 0x08074b50);
      Put32(out, crc);
      Put32(out, static_cast<uint32_t>(csize));
      Put32(out, static_cast<uint32_t>(size));
    }
    // Central header.
    std::string extra = e.extra;
    if (e.zip64) {
      Put16(extra, 1);
      Put16(extra, 24);
      Put64(extra, size);
      Put64(extra, csize);
      Put64(extra, offset);
    }
    Put32(central, 0x02014b50);
    Put16(central, e.made_by);
    Put16(central, e.zip64 ? 45 : 20);
    Put16(central, flags);
    Put16(central, e.method);
    Put32(central, 0);
    Put32(central, crc);
    Put32(central, e.zip64 ? 0xFFFFFFFF : static_cast<uint32_t>(csize));
    Put32(central, e.zip64 ? 0xFFFFFFFF : static_cast<uint32_t>(size));
    Put16(central, static_cast<uint32_t>(e.name.size()));
    Put16(central, static_cast<uint32_t>(extra.size()));
    Put16(central, 0);
    Put16(central, 0);
    Put16(central, 0);
    Put32(central, e.attributes);
    Put32(central, e.zip64 ? 0xFFFFFFFF : static_cast<uint32_t>(offset));
    central += e.name;
    central += extra;
  }
  uint64_t cd_offset = out.size();
  out += central;
  if (zip64_end) {
    uint64_t end64_at = out.size();
    Put32(out, 0x06064b50);
    Put64(out, 44);
    Put16(out, 45);
    Put16(out, 45);
    Put32(out, 0);
    Put32(out, 0);
    Put64(out, entries.size());
    Put64(out, entries.size());
    Put64(out, central.size());
    Put64(out, cd_offset);
    Put32(out, 0x07064b50);
    Put32(out, 0);
    Put64(out, end64_at);
    Put32(out, 1);
  }
  Put32(out, 0x06054b50);
  Put16(out, 0);
  Put16(out, 0);
  Put16(out, zip64_end ? 0xFFFF : static_cast<uint32_t>(entries.size()));
  Put16(out, zip64_end ? 0xFFFF : static_cast<uint32_t>(entries.size()));
  Put32(out, zip64_end ? 0xFFFFFFFF : static_cast<uint32_t>(central.size()));
  Put32(out, zip64_end ? 0xFFFFFFFF : static_cast<uint32_t>(cd_offset));
  Put16(out, 0);
  return out;
}

// An installer: a stand-in image, the payload, its size and the marker.
inline std::string Installer(const std::string& payload, const std::string& marker = "VMPAYZIP",
                             const std::string& image = "MZ-not-a-real-image") {
  std::string out = image + payload;
  Put64(out, payload.size());
  return out + marker;
}

}  // namespace velmor::test
