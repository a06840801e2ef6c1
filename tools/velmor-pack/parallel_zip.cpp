// The pieces of every file, in archive order, are numbered; worker threads
// take the next number, read the piece (with the 32 KiB before it), deflate
// it into the slot that number owns, and the calling thread writes the
// slots in number order. A worker may not run more than kWindowPerThread
// pieces per thread ahead of the writer.
#include "parallel_zip.h"

#include <zlib.h>

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "chunk_deflate.h"
#include "payload/crc32_fast.h"
#include "payload/payload_trailer.h"
#include "zip_writer.h"

namespace velmor::pack {

namespace {

constexpr size_t kPieceSize = 1u << 20;
constexpr size_t kWindowPerThread = 4;
// A raw deflate stream at memory level 8 holds about 256 KiB.
constexpr uint64_t kDeflateState = 256 * 1024 + 8192;

struct Piece {
  size_t item;
  uint64_t offset;
  size_t len;
  bool first, last;
};

// A finished piece, waiting for the writer.
struct Slot {
  bool ready = false;
  bool stored = false;
  uint32_t crc = 0;
  std::vector<uint8_t> data;
};

std::vector<Piece> CutIntoPieces(const std::vector<TreeItem>& items) {
  std::vector<Piece> pieces;
  for (size_t i = 0; i < items.size(); ++i) {
    if (items[i].path.empty()) continue;
    uint64_t size = items[i].size;
    uint64_t at = 0;
    do {
      size_t len = static_cast<size_t>(std::min<uint64_t>(kPieceSize, size - at));
      pieces.push_back({i, at, len, at == 0, at + len == size});
      at += len;
    } while (at < size);
  }
  return pieces;
}

class PackJob {
 public:
  PackJob(Platform& platform, const std::vector<TreeItem>& items, unsigned threads)
      : platform_(platform),
        items_(items),
        pieces_(CutIntoPieces(items)),
        threads_(std::max(1u, threads)),
        slots_(threads_ * kWindowPerThread) {}

  ZipStats Run(File& out, uint64_t base, Progress* progress) {
    ZipStats stats;
    std::vector<std::thread> workers;
    for (unsigned i = 0; i < threads_; ++i) workers.emplace_back([this] { Work(); });
    try {
      stats = WriteInOrder(out, base, progress);
    } catch (...) {
      Stop(std::current_exception());
    }
    for (std::thread& w : workers) w.join();
    if (failure_) std::rethrow_exception(failure_);
    // Output buffers are only ever recycled, so what was allocated is the peak.
    stats.peak_buffers = allocated_ + threads_ * (kPieceSize + kDictionarySize + kDeflateState);
    return stats;
  }

 private:
  // The calling thread: folders as they come, each file's pieces in order.
  ZipStats WriteInOrder(File& out, uint64_t base, Progress* progress) {
    ZipWriter writer(out, base);
    ZipStats stats;
    size_t next = 0;
    uint32_t crc = 0;
    for (size_t i = 0; i < items_.size(); ++i) {
      const TreeItem& item = items_[i];
      ++stats.entries;
      if (item.path.empty()) {
        writer.AddFolder(item.name);
        if (progress) progress->Add(1, 0);
        continue;
      }
      for (; next < pieces_.size() && pieces_[next].item == i; ++next) {
        const Piece& p = pieces_[next];
        Slot slot = TakeSlot(next);
        if (p.first) writer.BeginFile(item.name, item.size, slot.stored ? kStored : kDeflated);
        writer.Append(slot.data.data(), slot.data.size());
        crc = p.first ? slot.crc : static_cast<uint32_t>(crc32_combine(crc, slot.crc, static_cast<z_off_t>(p.len)));
        ReturnSlot(next, std::move(slot));
        if (p.last) writer.EndFile(crc);
        if (progress) progress->Add(p.last ? 1 : 0, p.len);
      }
      stats.bytes_in += item.size;
    }
    // With the trailer after it the installer's length is a multiple of 8,
    // so that a signature can follow the trailer directly.
    writer.Finish(kTrailerSize, kSignedAlignment);
    stats.archive_size = writer.Position();
    return stats;
  }

  // Waits for piece n and takes its slot's content.
  Slot TakeSlot(size_t n) {
    std::unique_lock<std::mutex> lock(mu_);
    Slot& slot = slots_[n % slots_.size()];
    changed_.wait(lock, [&] { return slot.ready || failure_; });
    if (failure_) throw Stopped();
    Slot taken = std::move(slot);
    slot = Slot();
    return taken;
  }

  // Piece n is written: its buffer goes back to the pool for reuse, and
  // the window moves on by one.
  void ReturnSlot(size_t n, Slot used) {
    {
      std::lock_guard<std::mutex> lock(mu_);
      spare_.push_back(std::move(used.data));
      written_ = n + 1;
    }
    changed_.notify_all();
  }

  // A worker: takes piece numbers until none is left.
  void Work() {
    try {
      ChunkDeflater deflater;
      std::vector<uint8_t> input(kDictionarySize + kPieceSize);
      std::vector<uint8_t> output;
      while (true) {
        size_t n = 0;
        {
          std::unique_lock<std::mutex> lock(mu_);
          changed_.wait(lock, [&] {
            return failure_ || next_ >= pieces_.size() || next_ < written_ + slots_.size();
          });
          if (failure_ || next_ >= pieces_.size()) return;
          n = next_++;
          if (output.capacity() == 0 && !spare_.empty()) {
            output.swap(spare_.back());
            spare_.pop_back();
          }
        }
        size_t capacity_before = output.capacity();
        Slot done = Compress(pieces_[n], deflater, input, output);
        {
          std::lock_guard<std::mutex> lock(mu_);
          allocated_ += done.data.capacity() - capacity_before;
          done.ready = true;
          slots_[n % slots_.size()] = std::move(done);
        }
        changed_.notify_all();
      }
    } catch (const Stopped&) {
    } catch (...) {
      Stop(std::current_exception());
    }
  }

  // Reads the piece with up to 32 KiB before it and deflates it; a file
  // that fits one piece and does not shrink is stored instead, as zip does.
  Slot Compress(const Piece& p, ChunkDeflater& deflater, std::vector<uint8_t>& input,
                std::vector<uint8_t>& output) {
    const TreeItem& item = items_[p.item];
    size_t dict = static_cast<size_t>(std::min<uint64_t>(kDictionarySize, p.offset));
    std::unique_ptr<File> file = platform_.OpenRead(item.path);
    if (!ReadFully(*file, p.offset - dict, input.data(), dict + p.len) ||
        (p.last && file->Size() != item.size)) {
      throw std::runtime_error("file changed while packing: " + item.name);
    }
    const uint8_t* data = input.data() + dict;
    Slot slot;
    slot.crc = Crc32(0, data, p.len);
    deflater.Compress(data, p.len, dict, p.last, &output);
    if (p.first && p.last && output.size() >= p.len) {
      slot.stored = true;
      output.assign(data, data + p.len);
    }
    slot.data.swap(output);
    return slot;
  }

  void Stop(std::exception_ptr failure) {
    {
      std::lock_guard<std::mutex> lock(mu_);
      if (!failure_) failure_ = failure;
    }
    changed_.notify_all();
  }

  struct Stopped {};

  Platform& platform_;
  const std::vector<TreeItem>& items_;
  std::vector<Piece> pieces_;
  unsigned threads_;
  std::vector<Slot> slots_;
  std::mutex mu_;
  std::condition_variable changed_;
  size_t next_ = 0, written_ = 0;
  std::vector<std::vector<uint8_t>> spare_;
  uint64_t allocated_ = 0;
  std::exception_ptr failure_;
};

}  // namespace

ZipStats ZipTreeParallel(Platform& platform, const std::vector<TreeItem>& items, File& out,
                         uint64_t base, unsigned threads, Progress* progress) {
  return PackJob(platform, items, threads).Run(out, base, progress);
}

}  // namespace velmor::pack
