// The two sinks: inline, and pipelined through a helper thread.
#include "payload/zip_sink.h"

#include "payload/crc32_fast.h"

namespace velmor {

DirectSink::DirectSink(File* out, ByteBuffer& block) : out_(out), block_(block) {}

uint8_t* DirectSink::Borrow(size_t* capacity) {
  *capacity = block_.size();
  return block_.data();
}

void DirectSink::Commit(size_t filled) {
  crc_ = Crc32(crc_, block_.data(), filled);
  if (out_ && filled > 0) out_->Write(block_.data(), filled);
}

PipelinedSink::PipelinedSink(File* out, size_t block_size, size_t block_count)
    : out_(out), block_size_(block_size), blocks_(block_count) {
  for (Block& b : blocks_) {
    b.data.reset(new uint8_t[block_size]);
    free_.push_back(&b);
  }
  helper_ = std::thread([this] { Drain(); });
}

PipelinedSink::~PipelinedSink() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    done_ = true;
  }
  changed_.notify_all();
  helper_.join();
}

// Waits for a free block; a failure of the helper ends the entry at once.
uint8_t* PipelinedSink::Borrow(size_t* capacity) {
  std::unique_lock<std::mutex> lock(mu_);
  changed_.wait(lock, [this] { return !free_.empty() || failure_; });
  RethrowHelperFailure();
  borrowed_ = free_.front();
  free_.pop_front();
  *capacity = block_size_;
  return borrowed_->data.get();
}

void PipelinedSink::Commit(size_t filled) {
  {
    std::lock_guard<std::mutex> lock(mu_);
    borrowed_->filled = filled;
    full_.push_back(borrowed_);
    borrowed_ = nullptr;
  }
  changed_.notify_all();
}

uint32_t PipelinedSink::Finish() {
  std::unique_lock<std::mutex> lock(mu_);
  changed_.wait(lock, [this] { return (full_.empty() && in_flight_ == 0) || failure_; });
  RethrowHelperFailure();
  return crc_;
}

void PipelinedSink::RethrowHelperFailure() {
  if (failure_) std::rethrow_exception(failure_);
}

// The helper thread: checksums and writes full blocks in order and returns
// them to the pool, until the sink is destroyed. After a failure the blocks
// still queued are dropped.
void PipelinedSink::Drain() {
  std::unique_lock<std::mutex> lock(mu_);
  while (true) {
    changed_.wait(lock, [this] { return !full_.empty() || done_; });
    if (done_) return;
    if (failure_) {
      full_.clear();
      continue;
    }
    Block* b = full_.front();
    full_.pop_front();
    ++in_flight_;
    lock.unlock();
    try {
      crc_ = Crc32(crc_, b->data.get(), b->filled);
      if (out_ && b->filled > 0) out_->Write(b->data.get(), b->filled);
      lock.lock();
    } catch (...) {
      lock.lock();
      failure_ = std::current_exception();
    }
    --in_flight_;
    free_.push_back(b);
    changed_.notify_all();
  }
}

}  // namespace velmor
