// A backup's gzip file on the fake platform: what the writer makes is a gzip
// stream that gives the dump back byte for byte, however the dump is cut
// into chunks; a failed write is reported (a full disk as such) and leaves
// no file; and the read-back check passes only a whole, unchanged stream
// whose dump ends with its closing line.
#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "engine/backup_file.h"
#include "fake_platform.h"

namespace velmor {
namespace {

const char kFolder[] = "C:\\VelmorPay\\Yedekler";
const char kPath[] = "C:\\VelmorPay\\Yedekler\\zuvevuvi_20261214_103000.sql.gz";
const char kClosing[] = "-- Dump completed on 2026-12-14 10:30:00\n";

// A dump of about `bytes` bytes of SQL whose values vary, so that it does
// not shrink to nothing, ended by `ending`.
std::string Dump(size_t bytes, const std::string& ending = kClosing) {
  std::string text = "-- MariaDB dump 10.19\n\nCREATE TABLE `satis` (`id` int);\n";
  uint32_t seed = 12345;
  while (text.size() < bytes) {
    seed = seed * 1103515245u + 12345u;
    text += "INSERT INTO `satis` VALUES (" + std::to_string(seed % 1000003) + ",'urun " +
            std::to_string((seed >> 8) % 977) + "');\n";
  }
  return text + ending;
}

// Writes text through a writer in chunks of the given sizes, taken in turn.
bool WriteInChunks(FakePlatform& fake, const std::string& text, const std::vector<size_t>& sizes) {
  GzipFileWriter writer(fake, kPath);
  size_t pos = 0;
  for (size_t i = 0; pos < text.size(); ++i) {
    size_t len = std::min(sizes[i % sizes.size()], text.size() - pos);
    if (!writer.Write(text.data() + pos, len)) return false;
    pos += len;
  }
  return writer.Finish();
}

// The whole uncompressed content of a gzip stream; nothing when zlib does
// not take it as one sound stream.
std::optional<std::string> Gunzip(const std::string& gz) {
  z_stream z{};
  if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK) return std::nullopt;
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(gz.data()));
  z.avail_in = static_cast<uInt>(gz.size());
  std::string out;
  char buf[65536];
  int rc = Z_OK;
  while (rc == Z_OK) {
    z.next_out = reinterpret_cast<Bytef*>(buf);
    z.avail_out = sizeof(buf);
    rc = inflate(&z, Z_NO_FLUSH);
    out.append(buf, sizeof(buf) - z.avail_out);
  }
  inflateEnd(&z);
  if (rc != Z_STREAM_END) return std::nullopt;
  return out;
}

struct Written {
  FakePlatform fake;
  std::string gz;
  explicit Written(const std::string& text, const std::vector<size_t>& sizes = {65536}) {
    fake.AddDir(kFolder);
    EXPECT_TRUE(WriteInChunks(fake, text, sizes));
    gz = fake.ReadFile(kPath);
  }
};

TEST(BackupFile, ARoundTripOfSeveralMegabytesInOddChunksGivesTheDumpBack) {
  const std::string text = Dump(6 << 20);
  const std::vector<std::vector<size_t>> chunkings = {
      {1, 7, 4093, 65537, 300001, 2}, {1 << 20}, {text.size()}};
  for (const auto& sizes : chunkings) {
    Written w(text, sizes);
    ASSERT_GE(w.gz.size(), 10u);
    EXPECT_EQ(w.gz.substr(0, 3), std::string("\x1f\x8b\x08", 3)) << "a gzip header";
    EXPECT_LT(w.gz.size(), text.size() / 3) << "compressed";
    std::optional<std::string> back = Gunzip(w.gz);
    ASSERT_TRUE(back.has_value());
    EXPECT_TRUE(*back == text) << "the dump back byte for byte, " << sizes.size() << " sizes";
    EXPECT_EQ(VerifyBackup(w.fake, kPath), BackupCheck::kComplete);
  }
}

TEST(BackupFile, TheWriterWritesAsTheDumpComesNotAllAtTheEnd) {
  FakePlatform fake;
  fake.AddDir(kFolder);
  int writes = 0;
  fake.on_write = [&](const std::string&) { return ++writes, 0u; };
  const std::string text = Dump(8 << 20);
  GzipFileWriter writer(fake, kPath);
  for (size_t pos = 0; pos < text.size(); pos += 65536) {
    ASSERT_TRUE(writer.Write(text.data() + pos, std::min<size_t>(65536, text.size() - pos)));
  }
  EXPECT_GT(writes, 2) << "the file grows before the dump has ended";
  EXPECT_TRUE(writer.Finish());
}

TEST(BackupFile, AFailedWriteIsReportedWithItsKindAndLeavesNoFile) {
  struct Case {
    const char* name;
    int fails_at;     // the write that fails (1: the first)
    uint32_t code;
    bool disk_full;
  };
  const Case cases[] = {
      {"the disk fills up half-way", 2, 112, true},
      {"the handle's disk is full", 1, 39, true},
      {"the trailer finds the disk full", 0, 112, true},
      {"another failure of the system", 3, 5, false},
  };
  const std::string text = Dump(8 << 20);
  for (const Case& c : cases) {
    FakePlatform fake;
    fake.AddDir(kFolder);
    int writes = 0;
    bool at_finish = false;
    fake.on_write = [&](const std::string&) {
      ++writes;
      return (c.fails_at == 0 ? at_finish : writes >= c.fails_at) ? c.code : 0u;
    };
    GzipFileWriter writer(fake, kPath);
    bool written = true;
    for (size_t pos = 0; pos < text.size() && written; pos += 100000) {
      written = writer.Write(text.data() + pos, std::min<size_t>(100000, text.size() - pos));
    }
    EXPECT_EQ(written, c.fails_at == 0) << c.name;
    at_finish = true;
    EXPECT_FALSE(writer.Finish()) << c.name;
    EXPECT_FALSE(writer.Write("more", 4)) << c.name << ": nothing after a failure";
    EXPECT_TRUE(writer.failed()) << c.name;
    EXPECT_EQ(writer.error_code(), c.code) << c.name;
    EXPECT_EQ(writer.disk_full(), c.disk_full) << c.name;
    EXPECT_FALSE(fake.Exists(kPath)) << c.name << ": no half-written backup";
  }
}

TEST(BackupFile, AFileThatCannotBeCreatedOrIsNotFinishedIsNoBackup) {
  {
    FakePlatform fake;  // no backup folder
    GzipFileWriter writer(fake, kPath);
    EXPECT_FALSE(writer.Write("x", 1));
    EXPECT_FALSE(writer.Finish());
    EXPECT_EQ(writer.error_code(), 3u);
    EXPECT_FALSE(writer.disk_full());
  }
  {
    FakePlatform fake;
    fake.AddDir(kFolder);
    {
      GzipFileWriter writer(fake, kPath);
      const std::string text = Dump(1 << 20);
      EXPECT_TRUE(writer.Write(text.data(), text.size()));
    }
    EXPECT_FALSE(fake.Exists(kPath)) << "a writer given up without Finish deletes its file";
  }
}

TEST(BackupFile, TheCheckRefusesAStreamCutShortChangedOrFollowedByOtherBytes) {
  const std::string text = Dump(2 << 20);
  const std::string gz = Written(text).gz;
  auto flipped = [&](size_t at) {
    std::string bad = gz;
    bad[at] = static_cast<char>(bad[at] ^ 0x01);
    return bad;
  };
  struct Case {
    const char* name;
    std::string content;
  };
  const Case cases[] = {
      {"empty", ""},
      {"only the header", gz.substr(0, 10)},
      {"cut in the middle", gz.substr(0, gz.size() / 2)},
      {"without the trailer", gz.substr(0, gz.size() - 8)},
      {"the last byte missing", gz.substr(0, gz.size() - 1)},
      {"a byte of the data flipped", flipped(gz.size() / 2)},
      {"a byte of the CRC flipped", flipped(gz.size() - 6)},
      {"a byte of the length flipped", flipped(gz.size() - 2)},
      {"the magic flipped", flipped(0)},
      {"other bytes after the stream", gz + "junk"},
      {"a second stream after the first", gz + gz},
      {"no gzip at all", text},
  };
  for (const Case& c : cases) {
    FakePlatform fake;
    fake.AddFile(kPath, c.content);
    EXPECT_EQ(VerifyBackup(fake, kPath), BackupCheck::kDamaged) << c.name;
  }
}

TEST(BackupFile, TheCheckPassesOnlyADumpWhoseLastNonEmptyLineCloses) {
  struct Case {
    const char* name;
    std::string text;
    size_t chunk;
    BackupCheck check;
  };
  const std::string closing = kClosing;
  const std::string body = Dump(300000, "");
  const Case cases[] = {
      {"closed", body + closing, 4096, BackupCheck::kComplete},
      {"closed, blank lines after", body + closing + "\n \r\n\t\n", 4096, BackupCheck::kComplete},
      {"closed with CR LF", body + "-- Dump completed on x\r\n", 4096, BackupCheck::kComplete},
      {"closed without a line feed", body + "-- Dump completed", 4096, BackupCheck::kComplete},
      {"closed, fed byte by byte", Dump(3000), 1, BackupCheck::kComplete},
      {"the closing line only", closing, 1, BackupCheck::kComplete},
      {"cut before the closing line", body, 4096, BackupCheck::kIncomplete},
      {"SQL after the closing line", body + closing + "INSERT INTO t VALUES (1);\n", 4096,
       BackupCheck::kIncomplete},
      {"the closing line indented", body + " " + closing, 4096, BackupCheck::kIncomplete},
      {"the closing line cut short", body + "-- Dump complet\n", 4096, BackupCheck::kIncomplete},
      {"the closing words inside a line", body + "x -- Dump completed\n", 4096,
       BackupCheck::kIncomplete},
      {"another comment last", body + "-- Dump failed\n", 4096, BackupCheck::kIncomplete},
      {"an empty dump", "", 1, BackupCheck::kIncomplete},
  };
  for (const Case& c : cases) {
    Written w(c.text, {c.chunk});
    EXPECT_EQ(VerifyBackup(w.fake, kPath), c.check) << c.name;
  }
}

TEST(BackupFile, TheCheckCallsAFileThatCannotBeReadUnreadable) {
  FakePlatform fake;
  EXPECT_EQ(VerifyBackup(fake, kPath), BackupCheck::kUnreadable) << "missing";
  Written w(Dump(1000));
  w.fake.on_open = [](const std::string&) { return 32u; };  // held by another program
  EXPECT_EQ(VerifyBackup(w.fake, kPath), BackupCheck::kUnreadable) << "cannot be opened";
}

}  // namespace
}  // namespace velmor
