// One raw deflate stream per thread, reset for every piece.
#include "chunk_deflate.h"

#include <new>

namespace velmor::pack {

namespace {

// Level 6 and the default memory level, as Info-ZIP's zip -6 uses.
constexpr int kLevel = 6;
constexpr int kMemLevel = 8;
// A sync flush adds an empty stored block and up to a byte of padding.
constexpr size_t kFlushMargin = 16;

}  // namespace

ChunkDeflater::ChunkDeflater() {
  if (deflateInit2(&z_, kLevel, Z_DEFLATED, -MAX_WBITS, kMemLevel, Z_DEFAULT_STRATEGY) != Z_OK) {
    throw std::bad_alloc();
  }
}

ChunkDeflater::~ChunkDeflater() { deflateEnd(&z_); }

void ChunkDeflater::Compress(const uint8_t* data, size_t len, size_t dict_len, bool last,
                             std::vector<uint8_t>* out) {
  deflateReset(&z_);
  if (dict_len > 0) deflateSetDictionary(&z_, data - dict_len, static_cast<uInt>(dict_len));
  out->resize(deflateBound(&z_, static_cast<uLong>(len)) + kFlushMargin);
  z_.next_in = const_cast<uint8_t*>(data);
  z_.avail_in = static_cast<uInt>(len);
  size_t produced = 0;
  int flush = last ? Z_FINISH : Z_SYNC_FLUSH;
  while (true) {
    z_.next_out = out->data() + produced;
    z_.avail_out = static_cast<uInt>(out->size() - produced);
    int rc = deflate(&z_, flush);
    produced = out->size() - z_.avail_out;
    bool finished = last ? rc == Z_STREAM_END : z_.avail_in == 0 && z_.avail_out > 0;
    if (finished) break;
    if (rc == Z_STREAM_ERROR) throw std::bad_alloc();
    out->resize(out->size() * 2);
  }
  out->resize(produced);
}

}  // namespace velmor::pack
