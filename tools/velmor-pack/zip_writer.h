// Our own small ZIP writer on zlib's deflate, for builds without libzip:
// writes a tree into a new archive, folders included, ZIP64 where sizes or
// offsets need it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace velmor::pack {

class ZipWriter {
 public:
  explicit ZipWriter(File& out) : out_(out) {}
  // name: the entry's name with slashes, ending in "/".
  void AddFolder(const std::string& name);
  // Deflates the whole of in into an entry called name.
  void AddFile(const std::string& name, File& in);
  // Writes the central directory and the end records.
  void Finish();

 private:
  struct Entry {
    std::string name;
    bool is_dir = false;
    uint32_t crc = 0;
    uint64_t compressed = 0, size = 0, offset = 0;
  };
  void Put(const std::string& bytes);
  std::string LocalHeader(const Entry& e, bool zip64) const;
  std::string CentralHeader(const Entry& e) const;
  void Deflate(File& in, Entry* e);

  File& out_;
  uint64_t pos_ = 0;
  std::vector<Entry> entries_;
};

// Walks the folder (a path the platform understands) and writes every file
// and folder below it into archive_path with ZipWriter. Links are skipped.
void ZipTreeOwn(Platform& platform, const std::string& dir, const std::string& archive_path);

// Lists the folder's tree as archive names ("a/", "a/b.txt"), sorted,
// links left out; files with their platform paths.
struct TreeItem {
  std::string name;  // archive name, folders ending in "/"
  std::string path;  // the platform path of a file ("" for folders)
};
std::vector<TreeItem> ListTree(Platform& platform, const std::string& dir);

}  // namespace velmor::pack
