// The writer streams each file through deflate in 1 MiB pieces, then seeks
// back to fill in the local header's CRC and sizes, so that the archive
// needs no data descriptors.
#include "zip_writer.h"

#include <zlib.h>

#include <algorithm>
#include <stdexcept>

namespace velmor::pack {

namespace {

constexpr size_t kPiece = 1u << 20;
constexpr uint32_t kMax32 = 0xFFFFFFFF;
constexpr uint16_t kFlagUtf8 = 0x0800;
constexpr uint16_t kDosTime = 0, kDosDate = 0x21;  // 1980-01-01 00:00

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

// Owns a raw-deflate stream.
struct Deflater {
  Deflater() {
    if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
      throw std::bad_alloc();
    }
  }
  ~Deflater() { deflateEnd(&z); }
  z_stream z{};
};

}  // namespace

void ZipWriter::Put(const std::string& bytes) {
  out_.Write(bytes.data(), bytes.size());
  pos_ += bytes.size();
}

// A local header; with zip64 its sizes live in a ZIP64 extra field.
std::string ZipWriter::LocalHeader(const Entry& e, bool zip64) const {
  std::string extra = zip64 ? Zip64Extra({e.size, e.compressed}) : "";
  std::string h;
  Put32(h, 0x04034b50);
  Put16(h, zip64 ? 45 : 20);
  Put16(h, IsAscii(e.name) ? 0 : kFlagUtf8);
  Put16(h, e.is_dir ? 0 : 8);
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
  Put16(h, 20);
  Put16(h, big.empty() ? 20 : 45);
  Put16(h, IsAscii(e.name) ? 0 : kFlagUtf8);
  Put16(h, e.is_dir ? 0 : 8);
  Put16(h, kDosTime);
  Put16(h, kDosDate);
  Put32(h, e.crc);
  Put32(h, Clamp32(e.compressed));
  Put32(h, Clamp32(e.size));
  Put16(h, static_cast<uint32_t>(e.name.size()));
  Put16(h, static_cast<uint32_t>(extra.size()));
  Put32(h, 0);  // comment length, disk number
  Put16(h, 0);  // internal attributes
  Put32(h, e.is_dir ? 0x10 : 0x20);
  Put32(h, Clamp32(e.offset));
  return h + e.name + extra;
}

void ZipWriter::AddFolder(const std::string& name) {
  Entry e{name, true, 0, 0, 0, pos_};
  Put(LocalHeader(e, false));
  entries_.push_back(e);
}

void ZipWriter::AddFile(const std::string& name, File& in) {
  Entry e{name, false, 0, 0, in.Size(), pos_};
  // A file near 4 GiB may deflate to more than it is: ZIP64 from 4 GiB less 1 MiB.
  bool zip64 = e.size >= kMax32 - kPiece;
  Put(LocalHeader(e, zip64));
  Deflate(in, &e);
  uint64_t end = pos_;
  std::string header = LocalHeader(e, zip64);
  out_.Seek(e.offset);
  out_.Write(header.data(), header.size());
  out_.Seek(end);
  entries_.push_back(e);
}

// Streams in through deflate into the archive, counting and checksumming.
void ZipWriter::Deflate(File& in, Entry* e) {
  Deflater d;
  std::vector<uint8_t> input(kPiece), output(kPiece);
  uint64_t read_total = 0;
  int flush = Z_NO_FLUSH;
  do {
    size_t n = in.Read(input.data(), input.size());
    read_total += n;
    e->crc = static_cast<uint32_t>(crc32(e->crc, input.data(), static_cast<uInt>(n)));
    flush = n == 0 ? Z_FINISH : Z_NO_FLUSH;
    d.z.next_in = input.data();
    d.z.avail_in = static_cast<uInt>(n);
    do {
      d.z.next_out = output.data();
      d.z.avail_out = static_cast<uInt>(output.size());
      deflate(&d.z, flush);
      size_t produced = output.size() - d.z.avail_out;
      out_.Write(output.data(), produced);
      pos_ += produced;
      e->compressed += produced;
    } while (d.z.avail_out == 0);
  } while (flush != Z_FINISH);
  if (read_total != e->size) throw std::runtime_error("file changed while packing: " + e->name);
}

void ZipWriter::Finish() {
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
  Put16(end, 0);
  Put(end);
}

namespace {

void ListInto(Platform& platform, const std::string& dir, const std::string& prefix,
              std::vector<TreeItem>* items) {
  std::vector<DirEntry> entries;
  if (!platform.ListDir(dir, &entries)) throw std::runtime_error("cannot list folder " + dir);
  std::sort(entries.begin(), entries.end(),
            [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
  for (const DirEntry& e : entries) {
    if (e.is_link) continue;
    std::string path = dir + "\\" + e.name;
    if (e.is_dir) {
      items->push_back({prefix + e.name + "/", ""});
      ListInto(platform, path, prefix + e.name + "/", items);
    } else {
      items->push_back({prefix + e.name, path});
    }
  }
}

}  // namespace

std::vector<TreeItem> ListTree(Platform& platform, const std::string& dir) {
  std::vector<TreeItem> items;
  ListInto(platform, dir, "", &items);
  return items;
}

void ZipTreeOwn(Platform& platform, const std::string& dir, const std::string& archive_path) {
  std::unique_ptr<File> out = platform.CreateWrite(archive_path);
  ZipWriter writer(*out);
  for (const TreeItem& item : ListTree(platform, dir)) {
    if (item.path.empty()) {
      writer.AddFolder(item.name);
    } else {
      writer.AddFile(item.name, *platform.OpenRead(item.path));
    }
  }
  writer.Finish();
  out->Close();
}

}  // namespace velmor::pack
