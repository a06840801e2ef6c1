// Deflating one piece of a file on its own, so that the pieces of one large
// file can be compressed on several cores and joined into one deflate
// stream. Each piece but the last ends on a byte boundary (a sync flush:
// an empty stored block) without the final-block bit, and every piece but
// the first starts with the 32 KiB before it as its preset dictionary, so
// matches reach back across the joint as in an unsplit stream. The output
// depends only on the bytes and where the pieces begin and end.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <vector>

namespace velmor::pack {

// Deflate's window: how far back a match can reach.
inline constexpr size_t kDictionarySize = 32 * 1024;

class ChunkDeflater {
 public:
  ChunkDeflater();
  ~ChunkDeflater();
  ChunkDeflater(const ChunkDeflater&) = delete;
  ChunkDeflater& operator=(const ChunkDeflater&) = delete;

  // Deflates data[0, len) into *out (replacing its content). dict_len bytes
  // before data (at most kDictionarySize) are the preset dictionary; last
  // ends the stream with the final block.
  void Compress(const uint8_t* data, size_t len, size_t dict_len, bool last, std::vector<uint8_t>* out);

 private:
  z_stream z_{};
};

}  // namespace velmor::pack
