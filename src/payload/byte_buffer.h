// A fixed-size byte buffer left uninitialised: every user writes a region
// before reading it, so zero-filling megabytes per call would be waste.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace velmor {

class ByteBuffer {
 public:
  explicit ByteBuffer(size_t size) : data_(new uint8_t[size]), size_(size) {}
  uint8_t* data() { return data_.get(); }
  size_t size() const { return size_; }

 private:
  std::unique_ptr<uint8_t[]> data_;
  size_t size_;
};

}  // namespace velmor
