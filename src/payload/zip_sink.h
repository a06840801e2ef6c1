// Where an entry's unpacked bytes go. The decoder borrows a block, fills it
// and commits it; the sink computes the CRC-32 of everything committed and
// writes it to the output file, if there is one.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "payload/byte_buffer.h"
#include "platform/platform.h"

namespace velmor {

class BlockSink {
 public:
  virtual ~BlockSink() = default;
  // A block to fill; *capacity receives its size.
  virtual uint8_t* Borrow(size_t* capacity) = 0;
  // Hands the borrowed block back with its first `filled` bytes used.
  virtual void Commit(size_t filled) = 0;
  // Waits until every committed byte is written; returns their CRC-32.
  virtual uint32_t Finish() = 0;
};

// Checksums and writes each block on the decoding thread, through the
// caller's buffer. out may be null (checking only).
class DirectSink : public BlockSink {
 public:
  DirectSink(File* out, ByteBuffer& block);
  uint8_t* Borrow(size_t* capacity) override;
  void Commit(size_t filled) override;
  uint32_t Finish() override { return crc_; }

 private:
  File* out_;
  ByteBuffer& block_;
  uint32_t crc_ = 0;
};

// Checksums and writes on a helper thread while the decoder fills the next
// blocks: the decoding thread of a large entry then does nothing but
// inflate. A fixed pool of blocks bounds the memory.
class PipelinedSink : public BlockSink {
 public:
  PipelinedSink(File* out, size_t block_size, size_t block_count);
  ~PipelinedSink() override;
  uint8_t* Borrow(size_t* capacity) override;
  void Commit(size_t filled) override;
  uint32_t Finish() override;

 private:
  struct Block {
    std::unique_ptr<uint8_t[]> data;
    size_t filled = 0;
  };
  void Drain();
  void RethrowHelperFailure();

  File* out_;
  size_t block_size_;
  std::vector<Block> blocks_;
  std::mutex mu_;
  std::condition_variable changed_;
  std::deque<Block*> free_, full_;
  Block* borrowed_ = nullptr;
  bool done_ = false;
  size_t in_flight_ = 0;
  std::exception_ptr failure_;
  uint32_t crc_ = 0;
  std::thread helper_;
};

}  // namespace velmor
