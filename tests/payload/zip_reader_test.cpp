// Our ZIP reader through the extractor on the fake platform: what it unpacks,
// the names it accepts and refuses, and damaged archives.
#include <gtest/gtest.h>

#include "payload/zip_names.h"
#include "payload_harness.h"
#include "zip_builder.h"

namespace velmor::test {
namespace {

using Paths = std::vector<std::string>;

// Builds ZIP archives in memory, wraps each as an installer and runs it through the extractor,
// then compares the fake platform's files or the failure text. Pattern makes repeatable content,
// so a test can call it again with the same size and seed to get the expected bytes. Unpack joins
// the steps and turns success into an empty string, which the tables of cases use as their
// expected value. The ZipNames tests also call the name functions directly, without an archive.
std::string Pattern(size_t size, unsigned seed) {
  std::string s(size, '\0');
  uint32_t x = seed;
  for (size_t i = 0; i < size; ++i) {
    // Unsigned arithmetic wraps at 32 bits, so a seed gives the same bytes on each run. Noise and
    // text alternate in blocks of 64: bytes 0 to 63 are noise, 64 to 191 text, 192 to 255 noise
    // again. x moves on during the text too.
    x = x * 1103515245 + 12345;
    // Runs of text with some noise, so that deflate has work to do.
    s[i] = (i / 64) % 3 == 0 ? static_cast<char>(x >> 24) : "VelmorPay kasa "[i % 15];
  }
  return s;
}

// Unpacks the archive through the extractor; returns the failure or "".
std::string Unpack(PayloadHarness& h, const std::string& zip) {
  // Installer puts an image before the archive and its size and marker after it, so the reader has
  // to work on a ZIP that does not start at the file's first byte.
  h.SetInstaller(Installer(zip));
  std::string failure = h.Failure();
  return failure == "(no failure)" ? "" : failure;
}

TEST(ZipReader, UnpacksEveryKindOfEntry) {
  std::string big = Pattern(9u << 20, 1);  // large enough for the pipelined path
  std::string unicode_extra;
  std::string raw_name = "eski\x80.txt";  // a code-page name with a UTF-8 replacement
  // Info-ZIP's Unicode Path field: the id, the length, a version byte, the CRC of the name in the
  // header, then the UTF-8 name. The length counts the version and CRC as 5 and the name as 11,
  // since ç takes two bytes: 16 in all.
  Put16(unicode_extra, 0x7075);
  Put16(unicode_extra, static_cast<uint32_t>(5 + std::string("yeni-ç.txt").size()));
  unicode_extra += '\x01';
  // The CRC ties the replacement to this very header name; a reader may ignore the field when the
  // two do not match.
  Put32(unicode_extra, Crc(raw_name));
  unicode_extra += "yeni-ç.txt";
  // A trailing slash makes an entry a folder. Flag 0x800 declares the name to be UTF-8; the entry
  // with \x81 and \x9f lacks it and is to be read as code page 437.
  std::vector<TestEntry> entries = {
      {.name = "resources/", .method = 0},
      {.name = "resources/app.asar", .data = big},
      {.name = "resources/app.asar.unpacked/node/x.node", .data = Pattern(70000, 2), .method = 0},
      {.name = "bos/klasor/", .method = 0},
      {.name = "bos.txt", .data = ""},
      {.name = "stored-empty.txt", .data = "", .method = 0},
      {.name = "akış/şarkı İĞÜ.txt", .data = "utf-8", .flags = 0x800},
      {.name = "M\x81zik\\\x9f.txt", .data = "cp437"},
      {.name = raw_name, .data = "unicode path", .extra = unicode_extra},
      {.name = "descriptor.txt", .data = Pattern(5000, 3), .descriptor = true},
      {.name = "zip64/big.bin", .data = Pattern(300000, 4), .zip64 = true},
      {.name = "./scripts//init-database.sql", .data = "CREATE TABLE t;"},
  };
  // Sizes run from 3000 to 41883 bytes and each file has its own seed, so content written under a
  // neighbour's name would show.
  for (int i = 0; i < 40; ++i) {
    entries.push_back({.name = "locales/" + std::to_string(i) + ".pak", .data = Pattern(3000 + i * 997, i)});
  }
  PayloadHarness h;
  // The ZIP64 end record is asked for, which fills the classic one with 0xFFFF and 0xFFFFFFFF: the
  // count of 52 entries and the directory's place must come from the ZIP64 record.
  ASSERT_EQ(Unpack(h, BuildZip(entries, true)), "");
  std::string f = h.folder + "\\";
  // Compared inside EXPECT_TRUE, because a failing EXPECT_EQ would print both 9 MiB strings.
  EXPECT_TRUE(h.fake.ReadFile(f + "resources\\app.asar") == big);
  EXPECT_EQ(h.fake.ReadFile(f + "resources\\app.asar.unpacked\\node\\x.node"), Pattern(70000, 2));
  EXPECT_TRUE(h.fake.DirExists(f + "bos\\klasor"));
  // Existence is checked apart from the content, as an empty string says little about whether the
  // file is there.
  EXPECT_TRUE(h.fake.FileExists(f + "bos.txt"));
  EXPECT_EQ(h.fake.ReadFile(f + "bos.txt"), "");
  EXPECT_TRUE(h.fake.FileExists(f + "stored-empty.txt"));
  EXPECT_EQ(h.fake.ReadFile(f + "akış\\şarkı İĞÜ.txt"), "utf-8");
  EXPECT_EQ(h.fake.ReadFile(f + "Müzik\\ƒ.txt"), "cp437");
  EXPECT_EQ(h.fake.ReadFile(f + "yeni-ç.txt"), "unicode path");
  // This entry's local header holds zeros for CRC and sizes, so they have to come from the central
  // directory or from the descriptor after the data.
  EXPECT_EQ(h.fake.ReadFile(f + "descriptor.txt"), Pattern(5000, 3));
  EXPECT_EQ(h.fake.ReadFile(f + "zip64\\big.bin"), Pattern(300000, 4));
  EXPECT_EQ(h.fake.ReadFile(f + "scripts\\init-database.sql"), "CREATE TABLE t;");
  for (int i = 0; i < 40; ++i) {
    EXPECT_EQ(h.fake.ReadFile(f + "locales\\" + std::to_string(i) + ".pak"), Pattern(3000 + i * 997, i));
  }
  EXPECT_FALSE(h.fake.Exists(f + "payload.zip"));
}

TEST(ZipReader, EntriesNamingTheSameFileAreWrittenInArchiveOrder) {
  std::vector<TestEntry> entries;
  for (int round = 0; round < 30; ++round) {
    entries.push_back({.name = "a.txt", .data = "first " + std::to_string(round)});
    // Larger entries between the small ones give a reader that works on several at once the chance
    // to finish them out of order.
    entries.push_back({.name = "x" + std::to_string(round), .data = Pattern(20000, round)});
  }
  // Windows names ignore case, so this is a.txt once more. It must be the last of the 31 writes to
  // that file.
  entries.push_back({.name = "A.TXT", .data = "last"});
  PayloadHarness h;
  ASSERT_EQ(Unpack(h, BuildZip(entries)), "");
  EXPECT_EQ(h.fake.ReadFile(h.folder + "\\a.txt"), "last");
}

TEST(ZipReader, UnsafeNamesAndLinksAreRefusedBeforeAnythingIsWritten) {
  struct Case {
    std::string name;
    const char* reason;
  } cases[] = {
      {"../evil.txt", "Guvensiz giris adi reddedildi: "},
      {"a/../../evil.txt", "Guvensiz giris adi reddedildi: "},
      {"..\\evil.txt", "Guvensiz giris adi reddedildi: "},
      {"/etc/evil.txt", "Guvensiz giris adi reddedildi: "},
      {"\\Windows\\evil.txt", "Guvensiz giris adi reddedildi: "},
      {"C:/evil.txt", "Guvensiz giris adi reddedildi: "},
      {"C:evil.txt", "Guvensiz giris adi reddedildi: "},
      {"a.txt:stream", "Guvensiz giris adi reddedildi: "},
      {"a/.../evil.txt", "Guvensiz giris adi reddedildi: "},
      {"a/.. /evil.txt", "Guvensiz giris adi reddedildi: "},
      {"..", "Guvensiz giris adi reddedildi: "},
      {"./", "(folder: accepted)"},
  };
  for (const Case& c : cases) {
    PayloadHarness h;
    // The harmless entry comes first: a reader that checked each name just before writing it would
    // already have written ok.txt.
    std::string zip = BuildZip({{.name = "ok.txt", .data = "ok"}, {.name = c.name, .data = "x"}});
    std::string failure = Unpack(h, zip);
    // "./" comes down to the target folder itself, so there is nothing to refuse and nothing to
    // create.
    if (std::string(c.reason) == "(folder: accepted)") {
      EXPECT_EQ(failure, "") << c.name;
      continue;
    }
    // The message ends with the name as the archive spells it, e.g. "Guvensiz giris adi
    // reddedildi: a/../../evil.txt", not a cleaned form.
    EXPECT_EQ(failure, "ZIP arsiv acma basarisiz: " + std::string(c.reason) + c.name);
    // Nothing was written outside the folder, and the failed extraction
    // removed the folder itself.
    EXPECT_EQ(h.EverythingWritten(),
              (Paths{"C:\\Users\\kasa\\AppData", "C:\\Users\\kasa\\AppData\\Local",
                     "C:\\Users\\kasa\\AppData\\Local\\Temp"}))
        << c.name;
  }
  PayloadHarness h;
  // A Unix symbolic link: the high byte 3 of made_by names the host, the upper 16 bits of the
  // attributes hold the mode, where 0120000 means link, and the data is the link's target.
  std::string zip = BuildZip({{.name = "ok.txt", .data = "ok"},
                              {.name = "link", .data = "/etc/passwd", .method = 0, .made_by = 0x0314,
                               .attributes = 0120777u << 16}});
  EXPECT_EQ(Unpack(h, zip), "ZIP arsiv acma basarisiz: Sembolik baglanti reddedildi: link");
  EXPECT_FALSE(h.fake.Exists(h.folder + "\\ok.txt"));
}

// Names Windows cannot store: refused before anything is written, with a
// reason naming the entry; their harmless neighbours pass.
TEST(ZipReader, NamesWindowsCannotStoreAreRefusedBeforeAnythingIsWritten) {
  // A device name counts in either case, in any part of the path and with any extension: aux.js,
  // Prn.d.ts and nul/a.txt fail. What stands before the first dot must match whole, so a.con, con2
  // and COM10 pass. COM followed by a superscript one is a device as well.
  const std::string device = "Windows aygit adi tasiyan giris reddedildi: ";
  const std::string character = "Windows'un kabul etmedigi karakter iceren giris reddedildi: ";
  const std::string trailing = "Nokta veya bosluk ile biten giris adi reddedildi: ";
  struct Case {
    std::string name;
    std::string reason;  // "" when accepted
  } cases[] = {
      {"aux.js", device},
      {"con", device},
      {"NUL.txt", device},
      {"node_modules/Prn.d.ts", device},
      {"COM1", device},
      {"lpt9.log", device},
      {"com0", device},
      {"COM\xc2\xb9.txt", device},
      {"CONIN$", device},
      {"conout$.x", device},
      {"aux .txt", device},
      {"nul/a.txt", device},
      {"a<b", character},
      {"a>b", character},
      {"say \"x\".txt", character},
      {"a|b", character},
      {"x?", character},
      {"*.js", character},
      {"tab\there", character},
      {"bell\x07", character},
      {"ad.", trailing},
      {"ad /b.txt", trailing},
      {"klasor./", trailing},
      {"auxiliary.js", ""},
      {"con2", ""},
      {"COM10", ""},
      {"lpt", ""},
      {"a.con", ""},
      {"console.log", ""},
      {"nul_.txt", ""},
      {".gitignore", ""},
      {"a b.txt", ""},
  };
  for (const Case& c : cases) {
    PayloadHarness h;
    // Flag 0x800 makes the reader take the names as UTF-8. Without it the bytes C2 B9 of the
    // superscript one would be read as two code page 437 characters, and the name would no longer
    // be a device.
    std::string failure =
        Unpack(h, BuildZip({{.name = "ok.txt", .data = "ok"}, {.name = c.name, .data = "x", .flags = 0x800}}));
    if (c.reason.empty()) {
      EXPECT_EQ(failure, "") << c.name;
      continue;
    }
    EXPECT_EQ(failure, "ZIP arsiv acma basarisiz: " + c.reason + c.name);
    // The failed extraction removed its folder, which held nothing.
    EXPECT_EQ(h.EverythingWritten(), (Paths{"C:\\Users\\kasa\\AppData", "C:\\Users\\kasa\\AppData\\Local",
                                          "C:\\Users\\kasa\\AppData\\Local\\Temp"}))
        << c.name;
  }
}

TEST(ZipNames, SafeNamesBecomeRelativeWindowsPaths) {
  struct Case {
    const char* name;
    const char* path;
  } cases[] = {
      {"a/b/c.txt", "a\\b\\c.txt"},
      {"a\\b/", "a\\b"},
      {"./a//b", "a\\b"},
      {"..a/b..", "..a\\b.."},
      {"a b/.c", "a b\\.c"},
  };
  // The dots at the end of "b.." are kept here, although the extractor refuses the entry "ad." for
  // its trailing dot: that rule is not part of SafeRelativePath. A refused name would show as
  // "(refused)" instead of ending the test.
  for (const Case& c : cases) EXPECT_EQ(SafeRelativePath(c.name).value_or("(refused)"), c.path) << c.name;
  // Bytes below 0x80 stay as they are; 8D, 80, E1 and FE become ì, Ç, ß and ■.
  EXPECT_EQ(Cp437ToUtf8("I\x8dIK \x80\xe1\xfe"), "IìIK Çß■");
}

// The high byte of made_by is the host. The same bytes C5 9F give ş from Unix (3) or macOS (19)
// and ┼ƒ from MS-DOS (0). Strict checking matters: read loosely, the overlong C0 AF would turn
// into a slash, a path separator.
TEST(ZipNames, UnmarkedNamesAreCodePage437UnlessUtf8FromAUnixHost) {
  struct Case {
    uint16_t made_by;
    std::string name;
    const char* file;
  } cases[] = {
      {0x0314, "bo\xc5\x9f.txt", "boş.txt"},        // Unix, valid UTF-8
      {0x1314, "bo\xc5\x9f.txt", "boş.txt"},        // macOS
      {0x0014, "bo\xc5\x9f.txt", "bo┼ƒ.txt"},       // MS-DOS host: code page 437
      {0x0314, "bo\x9f.txt", "boƒ.txt"},             // Unix, not UTF-8
      {0x0314, "\xc0\xafx.txt", "└»x.txt"},         // overlong form is no UTF-8
      {0x0314, "\xed\xa0\x80.txt", "φáÇ.txt"},     // surrogate is no UTF-8
  };
  for (const Case& c : cases) {
    PayloadHarness h;
    ASSERT_EQ(Unpack(h, BuildZip({{.name = c.name, .data = "x", .made_by = c.made_by}})), "") << c.file;
    EXPECT_EQ(h.fake.ReadFile(h.folder + "\\" + c.file), "x") << c.file;
  }
}

TEST(ZipReader, DamagedArchivesFailWithAReason) {
  std::string data = Pattern(50000, 9);
  // The same bytes BuildZip produces for this data, so the rows below can cut the stream in half
  // or claim 100 bytes more than it has.
  std::string deflated = RawDeflate(data);
  // Source for the two cut archives. Dropping 10 bytes breaks the 22-byte end record. Keeping the
  // first 100 and last 200 leaves that record whole, but the directory offset in it still counts
  // the removed middle and points past the 300 bytes left.
  std::string good = BuildZip({{.name = "a.txt", .data = data}});
  struct Case {
    const char* what;
    std::string zip;
    std::string reason;
  } cases[] = {
      {"bad CRC", BuildZip({{.name = "a.txt", .data = data, .crc = Crc(data) ^ 1}}), "CRC hatasi: a.txt"},
      {"declared size too large", BuildZip({{.name = "a.txt", .data = data, .size = data.size() + 1}}),
       "Boyut uyusmuyor: a.txt"},
      {"declared size too small", BuildZip({{.name = "a.txt", .data = data, .size = data.size() - 1}}),
       "Boyut uyusmuyor (beklenenden fazla veri): a.txt"},
      {"stored sizes differ", BuildZip({{.name = "a.txt", .data = data, .method = 0, .size = 10}}),
       "Boyut uyusmuyor: a.txt"},
      {"unsupported method", BuildZip({{.name = "a.txt", .data = data, .method = 12}}),
       "Desteklenmeyen sikistirma yontemi (12): a.txt"},
      {"encrypted", BuildZip({{.name = "a.txt", .data = data, .flags = 1}}),
       "Sifreli giris desteklenmiyor: a.txt"},
      {"declared size beyond any deflate ratio",
       BuildZip({{.name = "a.txt", .data = data, .size = 10ull << 30}}),
       "Bildirilen boyut sikistirilmis veriye gore imkansiz (zip bombasi): a.txt"},
      {"overlapping entries",
       BuildZip({{.name = "a.txt", .data = data}, {.name = "b.txt", .data = data, .header_offset = 0}}),
       "Girisler ust uste biniyor (zip bombasi): b.txt"},
      {"corrupt deflate data",
       BuildZip({{.name = "a.txt", .data = data, .stored_bytes = std::string(600, '\xff')}}),
       "Sikistirilmis veri bozuk: a.txt"},
      {"deflate stream cut short",
       BuildZip({{.name = "a.txt", .data = data, .stored_bytes = deflated.substr(0, deflated.size() / 2)}}),
       "Sikistirilmis veri eksik: a.txt"},
      {"data beyond the directory",
       BuildZip({{.name = "a.txt", .data = data, .compressed_size = deflated.size() + 100}}),
       "Giris verisi arsivin disina tasiyor (arsiv eksik veya bozuk): a.txt"},
      {"no local header", BuildZip({{.name = "a.txt", .data = data, .header_offset = 7}}),
       "Yerel giris basligi bulunamadi (arsiv bozuk): a.txt"},
      {"end cut off", good.substr(0, good.size() - 10),
       "ZIP dizin sonu kaydi bulunamadi (dosya ZIP degil veya eksik)"},
      {"middle cut out", good.substr(0, 100) + good.substr(good.size() - 200),
       "ZIP dizini arsivin disinda (arsiv eksik veya bozuk)"},
      {"not a ZIP", std::string(5000, 'x'), "ZIP dizin sonu kaydi bulunamadi (dosya ZIP degil veya eksik)"},
  };
  for (const Case& c : cases) {
    PayloadHarness h;
    EXPECT_EQ(Unpack(h, c.zip), "ZIP arsiv acma basarisiz: " + c.reason) << c.what;
  }
}

// The counterpart of the impossible-ratio row above: deflate reaches at most about 1032 to 1, and
// 4 MiB of zeros come close to that, so a stricter limit would refuse sound archives.
TEST(ZipReader, HighlyCompressedEntriesAreNoBomb) {
  PayloadHarness h;
  std::string zeros(4u << 20, '\0');
  ASSERT_EQ(Unpack(h, BuildZip({{.name = "zeros.bin", .data = zeros}})), "");
  EXPECT_EQ(h.fake.ReadFile(h.folder + "\\zeros.bin").size(), zeros.size());
}

}  // namespace
}  // namespace velmor::test
