// Our ZIP writer's records: local headers, the central directory and the end
// records, ZIP64 where sizes or offsets need it. The entries' data come from
// the caller already compressed (see parallel_zip.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace velmor::pack {

inline constexpr uint16_t kStored = 0, kDeflated = 8;

class ZipWriter {
 public:
  // base: where the archive starts in out (after an installer's image);
  // out's position must be there. The archive's own offsets count from it.
  explicit ZipWriter(File& out, uint64_t base = 0) : out_(out), base_(base) {}
  // name: the entry's name with slashes, ending in "/".
  void AddFolder(const std::string& name);
  // Starts a file entry of size bytes: its local header, to be completed
  // by EndFile. Then Append gives its data, in order.
  void BeginFile(const std::string& name, uint64_t size, uint16_t method);
  void Append(const uint8_t* data, size_t len);
  // Fills in the local header's CRC and compressed size.
  void EndFile(uint32_t crc);
  // Writes the central directory and the end records. The end record's
  // comment is up to align - 1 zero bytes long: as many as make base, the
  // archive and bytes_after together a multiple of align.
  void Finish(uint64_t bytes_after = 0, uint64_t align = 1);
  uint64_t Position() const { return pos_; }

 private:
  struct Entry {
    std::string name;
    bool is_dir = false;
    uint16_t method = kStored;
    uint32_t crc = 0;
    uint64_t compressed = 0, size = 0, offset = 0;
    bool zip64_local = false;
  };
  void Put(const std::string& bytes);
  std::string LocalHeader(const Entry& e) const;
  std::string CentralHeader(const Entry& e) const;

  File& out_;
  uint64_t base_;
  uint64_t pos_ = 0;
  std::vector<Entry> entries_;
};

}  // namespace velmor::pack
