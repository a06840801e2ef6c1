// Streams one entry's data out of the archive into a sink, inflating it when
// it is deflated, and checks its size and CRC-32.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "payload/byte_buffer.h"
#include "payload/zip_directory.h"
#include "payload/zip_sink.h"
#include "platform/platform.h"

namespace velmor {

// Thrown when another worker's failure stopped this one; never reported.
struct DecodeStopped {};

// Decodes entry e of archive into sink. in_buf is the caller's input buffer
// (reused across entries). stop, when set by another thread, ends the work
// at the next block with DecodeStopped. Failures throw std::runtime_error
// with a Turkish reason naming the entry.
void DecodeEntry(File& archive, const ZipEntry& e, BlockSink& sink, ByteBuffer& in_buf,
                 const std::atomic<bool>& stop);

}  // namespace velmor
