// Each file's local header is written first and completed once its data are
// written, by seeking back, so that the archive needs no data descriptors.
#include "zip_writer.h"

#include <algorithm>
#include <stdexcept>

namespace velmor::pack {

namespace {

// A file near 4 GiB may deflate to more than it is: its local header is
// ZIP64 from 4 GiB less 1 MiB on.
constexpr uint64_t kZip64LocalFrom = 0xFFFFFFFFull - (1u << 20);
constexpr uint32_t kMax32 = 0xFFFFFFFF;
constexpr uint16_t kFlagUtf8 = 0x0800;
constexpr uint16_t kDosTime = 0, kDosDate = 0x21;  // 1980-01-01 00:00
// Made by a Unix host, format version 3.0: unzip then takes the names as
// they are (a DOS host's names would be translated from code page 437 even
// when marked UTF-8) and the modes from the high half of the attributes.
constexpr uint16_t kMadeByUnix = 3 << 8 | 30;
constexpr uint32_t kFolderAttributes = (040755u << 16) | 0x10;  // drwxr-xr-x, DOS folder
constexpr uint32_t kFileAttributes = (0100644u << 16) | 0x20;   // -rw-r--r--, DOS archive

void Put16(std::string& s, uint32_t v) {
  s += static_cast<char>(v & 0xFF);
  s += static_cast<char>(v >> 8 & 0xFF);
}
void Put32(std::string& s, uint32_t v) {
  Put16(s, v & 0xFFFF);
  Put16(s, v >> 16);
}
void Put64(std::string& s, uint64_t v) {
  Put32(s, static_cast<uint32_t>(v));
  Put32(s, static_cast<uint32_t>(v >> 32));
}
uint32_t Clamp32(uint64_t v) { return v >= kMax32 ? kMax32 : static_cast<uint32_t>(v); }

bool IsAscii(const std::string& s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The ZIP64 extra field with the given values.
std::string Zip64Extra(const std::vector<uint64_t>& values) {
  std::string extra;
  Put16(extra, 0x0001);
  Put16(extra, static_cast<uint32_t>(8 * values.size()));
  for (uint64_t v : values) Put64(extra, v);
  return extra;
}

}  // namespace

void ZipWriter::Put(const std::string& bytes) {
  out_.Write(bytes.data(), bytes.size());
  pos_ += bytes.size();
}

// A local header; for a ZIP64 entry its sizes live in a ZIP64 extra field.
std::string ZipWriter::LocalHeader(const Entry& e) const {
  bool zip64 = e.zip64_local;
  std::string extra = zip64 ? Zip64Extra({e.size, e.compressed}) : "";
  std::string h;
  Put32(h, 0x04034b50);
  Put16(h, zip64 ? 45 : 20);
  Put16(h, IsAscii(e.name) ? 0 : kFlagUtf8);
  Put16(h, e.method);
  Put16(h, kDosTime);
  Put16(h, kDosDate);
  Put32(h, e.crc);
  Put32(h, zip64 ? kMax32 : static_cast<uint32_t>(e.compressed));
  Put32(h, zip64 ? kMax32 : static_cast<uint32_t>(e.size));
  Put16(h, static_cast<uint32_t>(e.name.size()));
  Put16(h, static_cast<uint32_t>(extra.size()));
  return h + e.name + extra;
}

std::string ZipWriter::CentralHeader(const Entry& e) const {
  std::vector<uint64_t> big;
  if (e.size >= kMax32) big.push_back(e.size);
  if (e.compressed >= kMax32) big.push_back(e.compressed);
  if (e.offset >= kMax32) big.push_back(e.offset);
  std::string extra = big.empty() ? "" : Zip64Extra(big);
  std::string h;
  Put32(h, 0x02014b50);
  Put16(h, kMadeByUnix);
  Put16(h, big.empty() ? 20 : 45);
  Put16(h, IsAscii(e.name) ? 0 : kFlagUtf8);
  Put16(h, e.method);
  Put16(h, kDosTime);
  Put16(h, kDosDate);
  Put32(h, e.crc);
  Put32(h, Clamp32(e.compressed));
  Put32(h, Clamp32(e.size));
  Put16(h, static_cast<uint32_t>(e.name.size()));
  Put16(h, static_cast<uint32_t>(extra.size()));
  Put32(h, 0);  // comment length, disk number
  Put16(h, 0);  // internal attributes
  Put32(h, e.is_dir ? kFolderAttributes : kFileAttributes);
  Put32(h, Clamp32(e.offset));
  return h + e.name + extra;
}

void ZipWriter::AddFolder(const std::string& name) {
  Entry e;
  e.name = name;
  e.is_dir = true;
  e.offset = pos_;
  Put(LocalHeader(e));
  entries_.push_back(e);
}

void ZipWriter::BeginFile(const std::string& name, uint64_t size, uint16_t method) {
  if (name.size() > 0xFFFF) throw std::runtime_error("name longer than 65535 bytes: " + name);
  Entry e;
  e.name = name;
  e.method = method;
  e.size = size;
  e.offset = pos_;
  e.zip64_local = size >= kZip64LocalFrom;
  Put(LocalHeader(e));
  entries_.push_back(e);
}

void ZipWriter::Append(const uint8_t* data, size_t len) {
  out_.Write(data, len);
  pos_ += len;
  entries_.back().compressed += len;
}

void ZipWriter::EndFile(uint32_t crc) {
  Entry& e = entries_.back();
  e.crc = crc;
  if (e.compressed >= kMax32 && !e.zip64_local) {
    throw std::runtime_error("entry grew beyond 4 GiB when compressed: " + e.name);
  }
  std::string header = LocalHeader(e);
  out_.Seek(base_ + e.offset);
  out_.Write(header.data(), header.size());
  out_.Seek(base_ + pos_);
}

void ZipWriter::Finish(uint64_t bytes_after, uint64_t align) {
  uint64_t cd_offset = pos_;
  for (const Entry& e : entries_) Put(CentralHeader(e));
  uint64_t cd_size = pos_ - cd_offset;
  bool zip64 = entries_.size() >= 0xFFFF || cd_offset >= kMax32 || cd_size >= kMax32;
  std::string end;
  if (zip64) {
    uint64_t end64_at = pos_;
    Put32(end, 0x06064b50);
    Put64(end, 44);
    Put16(end, 45);
    Put16(end, 45);
    Put32(end, 0);
    Put32(end, 0);
    Put64(end, entries_.size());
    Put64(end, entries_.size());
    Put64(end, cd_size);
    Put64(end, cd_offset);
    Put32(end, 0x07064b50);
    Put32(end, 0);
    Put64(end, end64_at);
    Put32(end, 1);
  }
  uint32_t count = entries_.size() >= 0xFFFF ? 0xFFFF : static_cast<uint32_t>(entries_.size());
  Put32(end, 0x06054b50);
  Put32(end, 0);
  Put16(end, count);
  Put16(end, count);
  Put32(end, Clamp32(cd_size));
  Put32(end, Clamp32(cd_offset));
  uint64_t length = base_ + pos_ + end.size() + 2 + bytes_after;
  uint16_t comment = static_cast<uint16_t>((align - length % align) % align);
  Put16(end, comment);
  end += std::string(comment, '\0');
  Put(end);
}

}  // namespace velmor::pack
