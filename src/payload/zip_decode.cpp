// Stored entries are copied block by block; deflated ones go through zlib's
// raw inflate. The output never exceeds the declared size: a stream that
// would give more is stopped at once.
#include "payload/zip_decode.h"

#include <zlib.h>

#include <stdexcept>

#include "payload/payload_trailer.h"

namespace velmor {

namespace {

[[noreturn]] void Fail(const std::string& reason, const ZipEntry& e) {
  throw std::runtime_error(reason + e.name);
}

// The entry's compressed bytes, read piece by piece into a buffer.
class Input {
 public:
  Input(File& archive, const ZipEntry& e, ByteBuffer& buf)
      : archive_(archive), e_(e), buf_(buf), at_(e.data_offset), left_(e.compressed_size) {}
  bool Done() const { return left_ == 0; }
  // Reads the next piece; returns its length.
  size_t Next(uint8_t** data) {
    size_t n = static_cast<size_t>(std::min<uint64_t>(buf_.size(), left_));
    if (!ReadFully(archive_, at_, buf_.data(), n)) Fail("Arsiv eksik, giris verisi okunamadi: ", e_);
    at_ += n;
    left_ -= n;
    *data = buf_.data();
    return n;
  }

 private:
  File& archive_;
  const ZipEntry& e_;
  ByteBuffer& buf_;
  uint64_t at_, left_;
};

void CheckStop(const std::atomic<bool>& stop) {
  if (stop.load(std::memory_order_relaxed)) throw DecodeStopped();
}

void CopyStored(File& archive, const ZipEntry& e, BlockSink& sink, const std::atomic<bool>& stop) {
  uint64_t at = e.data_offset, left = e.size;
  while (left > 0) {
    CheckStop(stop);
    size_t capacity = 0;
    uint8_t* block = sink.Borrow(&capacity);
    size_t n = static_cast<size_t>(std::min<uint64_t>(capacity, left));
    if (!ReadFully(archive, at, block, n)) Fail("Arsiv eksik, giris verisi okunamadi: ", e);
    sink.Commit(n);
    at += n;
    left -= n;
  }
}

// Owns a raw-deflate inflate stream.
class Inflater {
 public:
  Inflater() {
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK) throw std::bad_alloc();
  }
  ~Inflater() { inflateEnd(&z); }
  z_stream z{};
};

// Inflates into borrowed blocks, committing each when it is full and the
// last one at the end of the stream. Every call of inflate either makes
// progress or ends the loop, so damaged data cannot loop forever.
void Inflate(File& archive, const ZipEntry& e, BlockSink& sink, ByteBuffer& in_buf,
             const std::atomic<bool>& stop) {
  Input input(archive, e, in_buf);
  Inflater inf;
  z_stream& z = inf.z;
  uint64_t produced = 0;
  uint8_t* block = nullptr;
  size_t capacity = 0;
  while (true) {
    if (!block) {
      CheckStop(stop);
      block = sink.Borrow(&capacity);
      z.next_out = block;
      z.avail_out = static_cast<uInt>(capacity);
    }
    if (z.avail_in == 0 && !input.Done()) z.avail_in = static_cast<uInt>(input.Next(&z.next_in));
    uInt before = z.avail_out;
    int rc = inflate(&z, Z_NO_FLUSH);
    produced += before - z.avail_out;
    if (produced > e.size) Fail("Boyut uyusmuyor (beklenenden fazla veri): ", e);
    if (rc == Z_STREAM_END || z.avail_out == 0) {
      sink.Commit(capacity - z.avail_out);
      block = nullptr;
    }
    if (rc == Z_STREAM_END) break;
    if (rc == Z_BUF_ERROR && input.Done()) Fail("Sikistirilmis veri eksik: ", e);
    if (rc != Z_OK && rc != Z_BUF_ERROR) Fail("Sikistirilmis veri bozuk: ", e);
  }
  if (produced != e.size) Fail("Boyut uyusmuyor: ", e);
}

}  // namespace

void DecodeEntry(File& archive, const ZipEntry& e, BlockSink& sink, ByteBuffer& in_buf,
                 const std::atomic<bool>& stop) {
  if (e.method == kMethodStored) {
    CopyStored(archive, e, sink, stop);
  } else {
    Inflate(archive, e, sink, in_buf, stop);
  }
  if (sink.Finish() != e.crc) Fail("CRC hatasi: ", e);
}

}  // namespace velmor
