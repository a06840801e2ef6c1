// One backup of the database as a gzip file: the dump tool's output is
// compressed onto the file as it comes, chunk by chunk, and the finished
// file is read back whole before anybody relies on it.
//
// A dump can be gigabytes: both directions keep only fixed buffers (and,
// when reading back, the start of the dump's current line) in memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/platform.h"

struct z_stream_s;

namespace velmor {

// Writes a gzip stream (deflate level 6, a gzip header and trailer) to a file
// made anew. The first failure ends the writing: the file is closed and
// deleted, and the writer keeps the system's code of the failure. A writer
// that goes without a successful Finish deletes its file as well, so that
// no half-written backup is ever left under a backup's name.
class GzipFileWriter {
 public:
  // Creates the file (replacing one of that name); a failure to create it
  // is the writer's failure, as any later one.
  GzipFileWriter(Platform& platform, std::string path);
  ~GzipFileWriter();
  GzipFileWriter(const GzipFileWriter&) = delete;
  GzipFileWriter& operator=(const GzipFileWriter&) = delete;

  // Compresses the next len bytes of the dump onto the file. False once the
  // writer has failed (then or before); nothing is written after that.
  bool Write(const void* data, size_t len);
  // Ends the stream with its trailer (CRC and length) and closes the file.
  // True when the whole stream is on the file; on false the file is gone.
  bool Finish();

  bool failed() const { return failed_; }
  // The system's code of the failure; 0 when none, or when the compressor
  // itself failed (no memory).
  uint32_t error_code() const { return error_code_; }
  // The failure was a volume (or a quota) with no room left.
  bool disk_full() const { return disk_full_; }

 private:
  bool Deflate(int flush);
  bool WriteOut(size_t len);
  void Fail(uint32_t code);
  void Abandon();

  Platform& platform_;
  std::string path_;
  std::unique_ptr<File> file_;
  std::unique_ptr<z_stream_s> stream_;
  std::unique_ptr<unsigned char[]> out_;
  bool created_ = false;
  bool failed_ = false;
  bool finished_ = false;
  uint32_t error_code_ = 0;
  bool disk_full_ = false;
};

// What reading a backup back whole found.
enum class BackupCheck {
  // A sound gzip stream whose text ends with the dump's closing line.
  kComplete,
  // The file cannot be opened or read.
  kUnreadable,
  // No sound gzip stream: cut short, changed (its CRC or length does not
  // match), or followed by other bytes.
  kDamaged,
  // A sound stream, but the dump inside stopped before its closing line.
  kIncomplete,
};

// Reads the gzip file at path through to its end, zlib checking its CRC and
// length, and judges the text inside: a complete MariaDB dump's last
// non-empty line starts with "-- Dump completed".
BackupCheck VerifyBackup(Platform& platform, const std::string& path);

}  // namespace velmor
