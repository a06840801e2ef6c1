// A read-only view of a region of an open file, seen as a file of its own:
// lets the ZIP reader check a payload inside an installer without copying.
#pragma once

#include <algorithm>
#include <stdexcept>

#include "platform/platform.h"

namespace velmor {

class FileSlice : public File {
 public:
  FileSlice(File& file, uint64_t offset, uint64_t size) : file_(file), offset_(offset), size_(size) {}
  uint64_t Size() override { return size_; }
  void Seek(uint64_t offset) override { pos_ = offset; }
  size_t Read(void* buf, size_t len) override {
    size_t n = ReadAt(pos_, buf, len);
    pos_ += n;
    return n;
  }
  size_t ReadAt(uint64_t offset, void* buf, size_t len) override {
    if (offset >= size_) return 0;
    len = static_cast<size_t>(std::min<uint64_t>(len, size_ - offset));
    return file_.ReadAt(offset_ + offset, buf, len);
  }
  void Write(const void*, size_t) override { throw std::logic_error("FileSlice is read-only"); }
  void Close() override {}

 private:
  File& file_;
  uint64_t offset_, size_;
  uint64_t pos_ = 0;
};

}  // namespace velmor
