// Both directions go through zlib with its gzip wrapper (window bits 15 +
// 16): the header and the trailer's CRC-32 and length are zlib's to write
// and to check.
#include "engine/backup_file.h"

#include <zlib.h>

#include <algorithm>
#include <new>

#include "platform/disk_full.h"

namespace velmor {

namespace {

// The size of each buffer that goes between the file and zlib.
constexpr size_t kBufferSize = 256 * 1024;
// zlib's window bits for a gzip header and trailer around the deflate data.
constexpr int kGzipWindowBits = 16 + MAX_WBITS;
constexpr int kCompressionLevel = 6;
constexpr int kMemoryLevel = 8;
// The largest piece of input handed to zlib at once (its counts are 32 bits).
constexpr size_t kMaxZlibInput = size_t{1} << 30;
// What MariaDB's dump tool writes as the last line of a dump it completed.
constexpr char kDumpClosingLine[] = "-- Dump completed";
constexpr size_t kClosingLineSize = sizeof(kDumpClosingLine) - 1;

// Takes the lines of the dump's text as it is inflated and remembers
// whether the last line with anything but blanks on it starts with the
// closing line. Only the start of the current line is kept.
class ClosingLineWatch {
 public:
  // Takes the next piece of the text.
  void Feed(const char* data, size_t len) {
    for (size_t i = 0; i < len; ++i) Take(data[i]);
  }
  // The text so far ends with the closing line (a last line without its
  // line feed counts as well).
  bool Complete() const { return blank_ ? last_closed_ : StartsClosed(); }

 private:
  // Takes one character: a line feed ends the line, any other character
  // is kept while the line's start is still shorter than the closing line.
  void Take(char c) {
    if (c == '\n') {
      if (!blank_) last_closed_ = StartsClosed();
      start_.clear();
      blank_ = true;
      return;
    }
    if (c != ' ' && c != '\t' && c != '\r') blank_ = false;
    if (start_.size() < kClosingLineSize) start_ += c;
  }
  bool StartsClosed() const { return start_ == kDumpClosingLine; }

  std::string start_;
  bool blank_ = true;
  bool last_closed_ = false;
};

// Owns a gzip inflate stream.
struct GzipInflater {
  z_stream z{};
  GzipInflater() {
    if (inflateInit2(&z, kGzipWindowBits) != Z_OK) throw std::bad_alloc();
  }
  ~GzipInflater() { inflateEnd(&z); }
};

// Reads the next piece of the file into buf; false when the system fails
// to read it.
bool ReadPiece(File& file, unsigned char* buf, size_t* got) {
  try {
    *got = file.Read(buf, kBufferSize);
    return true;
  } catch (const OsError&) {
    return false;
  }
}

// Inflates what the stream holds of input into watch, until the input is
// used up or the gzip stream has ended (*ended). False when the data is no
// sound gzip stream.
bool InflatePiece(z_stream& z, unsigned char* out, ClosingLineWatch& watch, bool* ended) {
  do {
    z.next_out = out;
    z.avail_out = static_cast<uInt>(kBufferSize);
    int rc = inflate(&z, Z_NO_FLUSH);
    if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) return false;
    watch.Feed(reinterpret_cast<const char*>(out), kBufferSize - z.avail_out);
    *ended = rc == Z_STREAM_END;
  } while (!*ended && (z.avail_in > 0 || z.avail_out == 0));
  return true;
}

}  // namespace

GzipFileWriter::GzipFileWriter(Platform& platform, std::string path)
    : platform_(platform), path_(std::move(path)) {
  stream_ = std::make_unique<z_stream_s>();
  if (deflateInit2(stream_.get(), kCompressionLevel, Z_DEFLATED, kGzipWindowBits, kMemoryLevel,
                   Z_DEFAULT_STRATEGY) != Z_OK) {
    stream_.reset();
    Fail(0);
    return;
  }
  out_ = std::make_unique<unsigned char[]>(kBufferSize);
  try {
    file_ = platform_.CreateWrite(path_);
    created_ = true;
  } catch (const OsError& e) {
    Fail(e.code());
  }
}

GzipFileWriter::~GzipFileWriter() {
  if (!finished_ && !failed_) Abandon();
  if (stream_) deflateEnd(stream_.get());
}

bool GzipFileWriter::Write(const void* data, size_t len) {
  const unsigned char* next = static_cast<const unsigned char*>(data);
  while (!failed_ && len > 0) {
    size_t piece = std::min(len, kMaxZlibInput);
    stream_->next_in = const_cast<unsigned char*>(next);
    stream_->avail_in = static_cast<uInt>(piece);
    if (!Deflate(Z_NO_FLUSH)) break;
    next += piece;
    len -= piece;
  }
  return !failed_;
}

bool GzipFileWriter::Finish() {
  if (failed_ || finished_) return !failed_;
  stream_->next_in = nullptr;
  stream_->avail_in = 0;
  if (!Deflate(Z_FINISH)) return false;
  std::unique_ptr<File> file = std::move(file_);
  try {
    file->Close();
  } catch (const OsError& e) {
    Fail(e.code());
    return false;
  }
  finished_ = true;
  return true;
}

// Runs the compressor over the input it holds, writing out each buffer it
// fills; with Z_FINISH until the stream's trailer is out. False on a failure.
bool GzipFileWriter::Deflate(int flush) {
  int rc = Z_OK;
  do {
    stream_->next_out = out_.get();
    stream_->avail_out = static_cast<uInt>(kBufferSize);
    rc = deflate(stream_.get(), flush);
    if (rc == Z_STREAM_ERROR) {
      Fail(0);
      return false;
    }
    size_t produced = kBufferSize - stream_->avail_out;
    if (produced > 0 && !WriteOut(produced)) return false;
  } while (stream_->avail_out == 0 || (flush == Z_FINISH && rc != Z_STREAM_END));
  return true;
}

// Writes the first len bytes of the output buffer to the file.
bool GzipFileWriter::WriteOut(size_t len) {
  try {
    file_->Write(out_.get(), len);
    return true;
  } catch (const OsError& e) {
    Fail(e.code());
    return false;
  }
}

// Keeps the first failure and gets rid of the unfinished file.
void GzipFileWriter::Fail(uint32_t code) {
  failed_ = true;
  error_code_ = code;
  disk_full_ = IsDiskFull(platform_, code);
  Abandon();
}

// Closes the file, if still open, and deletes it: what was written is no
// backup.
void GzipFileWriter::Abandon() {
  if (file_) {
    try {
      file_->Close();
    } catch (const OsError&) {
      // The file is deleted all the same.
    }
    file_.reset();
  }
  if (created_) platform_.DeleteFile(path_);
  created_ = false;
}

BackupCheck VerifyBackup(Platform& platform, const std::string& path) {
  std::unique_ptr<File> file;
  try {
    file = platform.OpenRead(path);
  } catch (const OsError&) {
    return BackupCheck::kUnreadable;
  }
  GzipInflater inflater;
  ClosingLineWatch watch;
  auto in = std::make_unique<unsigned char[]>(kBufferSize);
  auto out = std::make_unique<unsigned char[]>(kBufferSize);
  bool ended = false;
  for (;;) {
    size_t got = 0;
    if (!ReadPiece(*file, in.get(), &got)) return BackupCheck::kUnreadable;
    if (got == 0) break;
    // Bytes after the end of the stream: not the file the writer made.
    if (ended) return BackupCheck::kDamaged;
    inflater.z.next_in = in.get();
    inflater.z.avail_in = static_cast<uInt>(got);
    if (!InflatePiece(inflater.z, out.get(), watch, &ended)) return BackupCheck::kDamaged;
    if (ended && inflater.z.avail_in > 0) return BackupCheck::kDamaged;
  }
  if (!ended) return BackupCheck::kDamaged;
  return watch.Complete() ? BackupCheck::kComplete : BackupCheck::kIncomplete;
}

}  // namespace velmor
