// TPayloadExtractor on the fake platform: the trailer's rules, the temporary
// folder, the copy-out, the ZIP and 7z parts and their failures, and the
// trailer of a signed installer.
#include <gtest/gtest.h>

#include "payload/payload_version.h"
#include "payload_harness.h"
#include "zip_builder.h"

namespace velmor::test {
namespace {

using Paths = std::vector<std::string>;

std::string SizeAndMarker(int64_t size, const std::string& marker) {
  std::string out;
  Put64(out, static_cast<uint64_t>(size));
  return out + marker;
}

std::string SmallZip() { return BuildZip({{.name = "VelmorPay.exe", .data = "exe"}}); }

// Only folders of our exact name go; files (the logs), other names, links
// and the folders of other programs stay.
TEST(PayloadLeftovers, OnlyOurExtractionFoldersAreRemoved) {
  PayloadHarness h;
  const std::string temp = h.fake.temp_dir;
  h.fake.AddFile(temp + "VelmorPaySetup_20261201090000\\resources\\app.asar", "left");
  h.fake.AddFile(temp + "VelmorPaySetup_20261202090000\\VelmorPay.exe", "left");
  h.fake.SetReadOnly(temp + "VelmorPaySetup_20261202090000\\VelmorPay.exe");
  h.fake.AddFile(temp + "VelmorPaySetup_20261201090000.log", "log");
  h.fake.AddFile(temp + "VelmorPaySetup_2026120109000\\x", "13 digits");
  h.fake.AddFile(temp + "VelmorPaySetup_20261201090000_2\\x", "suffix");
  h.fake.AddFile(temp + "OtherSetup_20261201090000\\x", "other");
  h.fake.AddFile("C:\\Important\\keep.txt", "keep");
  h.fake.AddLink(temp + "VelmorPaySetup_20261203090000", true);
  // Today's names carry a random suffix; a folder of that name a standard
  // user made (and so owns) is not ours.
  h.fake.AddFile(temp + "VelmorPaySetup_20261204090000_0123456789abcdef\\x", "left");
  h.fake.AddFile(temp + "VelmorPaySetup_20261205090000_0123456789abcdef\\x", "planted");
  h.fake.owners[temp + "VelmorPaySetup_20261205090000_0123456789abcdef"] = "S-1-5-21-1-2-3-1001";
  h.fake.AddFile(temp + "VelmorPaySetup_20261204090000_0123456789abcdeg\\x", "not our digits");
  TPayloadExtractor::RemoveLeftoverFolders(h.fake);
  EXPECT_FALSE(h.fake.Exists(temp + "VelmorPaySetup_20261201090000"));
  EXPECT_FALSE(h.fake.Exists(temp + "VelmorPaySetup_20261202090000"));
  EXPECT_FALSE(h.fake.Exists(temp + "VelmorPaySetup_20261204090000_0123456789abcdef"));
  for (const char* kept : {"VelmorPaySetup_20261201090000.log", "VelmorPaySetup_2026120109000\\x",
                           "VelmorPaySetup_20261201090000_2\\x", "OtherSetup_20261201090000\\x",
                           "VelmorPaySetup_20261203090000",
                           "VelmorPaySetup_20261205090000_0123456789abcdef\\x",
                           "VelmorPaySetup_20261204090000_0123456789abcdeg\\x"}) {
    EXPECT_TRUE(h.fake.Exists(temp + kept)) << kept;
  }
  EXPECT_TRUE(h.fake.Exists("C:\\Important\\keep.txt"));
}

TEST(PayloadTrailer, FilesWithoutAMarkerHaveNoPayload) {
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"lower-case marker", Installer(SmallZip(), "vmpayzip")},
      {"marker one byte short", Installer(SmallZip(), "VMPAYZI")},
      {"plain program", std::string(4096, 'x')},
      {"exactly 16 bytes", SizeAndMarker(1, "VMPAYZIq")},
  };
  for (const Case& c : cases) {
    PayloadHarness h;
    h.SetInstaller(c.bytes);
    EXPECT_FALSE(h.extractor.HasPayload()) << c.what;
    EXPECT_EQ(h.extractor.ExtractToTemp(), "") << c.what;
    EXPECT_EQ(h.EverythingWritten(), Paths{}) << c.what;
  }
}

TEST(PayloadTrailer, TooShortOrMissingInstallerFails) {
  PayloadHarness h;
  EXPECT_FALSE(h.extractor.HasPayload());
  EXPECT_EQ(h.Failure(), "Kurulum EXE dosyasi bulunamadi: C:\\Users\\kasa\\Downloads\\VelmorPaySetup.exe");
  h.SetInstaller("VMPAYZIPVMPAYZI");  // 15 bytes
  EXPECT_FALSE(h.extractor.HasPayload());
  EXPECT_EQ(h.Failure(), "EXE dosyasi cok kucuk, payload icermiyor");
  EXPECT_EQ(h.EverythingWritten(), Paths{});
}

TEST(PayloadTrailer, SizesOutsideTheFileAreRefused) {
  const std::string image(100, 'i');  // N = 116 with the trailer
  struct Case {
    int64_t size;
    const char* marker;
    const char* message;
  } cases[] = {
      {0, "VMPAYZIP", "Payload boyutu gecersiz: 0"},
      {101, "VMPAYZIP", "Payload boyutu gecersiz: 101"},  // N - 15
      {-1, "VMPAYZIP", "Payload boyutu gecersiz: -1"},
      {INT64_MIN, "VMPAYZIP", "Payload boyutu gecersiz: -9223372036854775808"},
      {0, "VMPAY7Z!", "7z payload boyutu gecersiz: 0"},
      {-5, "VMPAY7Z!", "7z payload boyutu gecersiz: -5"},
  };
  for (const Case& c : cases) {
    PayloadHarness h;
    h.SetInstaller(image + SizeAndMarker(c.size, c.marker));
    EXPECT_TRUE(h.extractor.HasPayload()) << c.message;
    EXPECT_EQ(h.Failure(), c.message);
    EXPECT_EQ(h.EverythingWritten(), Paths{}) << c.message;
  }
}

TEST(PayloadZip, PayloadStartingAtOffsetZeroIsUnpackedAndItsArchiveDeleted) {
  PayloadHarness h;
  h.SetInstaller(Installer(SmallZip(), "VMPAYZIP", ""));  // S = N - 16
  EXPECT_TRUE(h.extractor.HasPayload());
  EXPECT_EQ(h.extractor.ExtractToTemp(), h.folder);
  EXPECT_EQ(h.fake.Tree(h.folder), Paths{h.folder + "\\VelmorPay.exe"});
  EXPECT_EQ(h.fake.ReadFile(h.folder + "\\VelmorPay.exe"), "exe");
}

// The running installer's signature is checked before anything is
// unpacked: a broken one (the file changed after signing) ends the run with
// nothing written; the others go on with a line for the log.
TEST(PayloadSignature, ABrokenSignatureUnpacksNothing) {
  struct Case {
    SignatureState state;
    uint32_t code;
    std::string note;
    bool unpacked;
  } cases[] = {
      {SignatureState::kValid, 0, "Kurulum dosyasinin imzasi dogrulandi", true},
      {SignatureState::kUnsigned, 0x800B0100u, "Kurulum dosyasi imzasiz (Authenticode imzasi yok)",
       true},
      {SignatureState::kNotTrusted, 0x800B0109u,
       "Kurulum dosyasinin imzasi bu bilgisayarda dogrulanamadi (0x800B0109), devam ediliyor", true},
      {SignatureState::kBroken, 0x80096010u, "", false},
  };
  for (const Case& c : cases) {
    PayloadHarness h;
    h.SetInstaller(Installer(SmallZip(), "VMPAYZIP", ""));
    h.fake.signature_state = c.state;
    h.fake.signature_code = c.code;
    if (c.unpacked) {
      EXPECT_EQ(h.extractor.ExtractToTemp(), h.folder) << c.note;
      EXPECT_EQ(h.extractor.SignatureNote(), c.note);
    } else {
      EXPECT_EQ(h.Failure(),
                "Kurulum dosyasinin imzasi bozuk, dosya imzalandiktan sonra degistirilmis "
                "(0x80096010). Lutfen kurulum dosyasini yeniden indirin.");
      EXPECT_EQ(h.EverythingWritten(), Paths{});
    }
  }
  // Another file than the running one is read by path, with no check.
  FakePlatform fake;
  fake.signature_state = SignatureState::kBroken;
  fake.AddFile("C:\\Paket\\VelmorPaySetup.exe", Installer(SmallZip(), "VMPAYZIP", ""));
  TPayloadExtractor other(fake, "C:\\Paket\\VelmorPaySetup.exe");
  EXPECT_FALSE(other.ExtractToTemp().empty());
  EXPECT_EQ(other.SignatureNote(), "");
}

TEST(PayloadZip, ReadsTheFileItIsGivenAndAddsTheMissingBackslashToTemp) {
  PayloadHarness h;
  h.fake.temp_dir = "D:\\Tmp";
  h.fake.AddFile("E:\\kurulum\\Setup.exe", Installer(SmallZip()));
  TPayloadExtractor extractor(h.fake, "E:\\kurulum\\Setup.exe");
  EXPECT_TRUE(extractor.HasPayload());
  EXPECT_EQ(extractor.ExtractToTemp(), std::string("D:\\Tmp\\VelmorPaySetup_20261214103000_") + kFakeRandomHex);
}

TEST(PayloadZip, EmptyFoldersCountButAnArchiveWithoutEntriesFails) {
  PayloadHarness h;
  h.SetInstaller(Installer(BuildZip({{.name = "bos/", .method = 0}, {.name = "a/b/", .method = 0}})));
  EXPECT_EQ(h.extractor.ExtractToTemp(), h.folder);
  EXPECT_EQ(h.fake.Tree(h.folder),
            (Paths{h.folder + "\\a", h.folder + "\\a\\b", h.folder + "\\bos"}));

  PayloadHarness empty;
  empty.SetInstaller(Installer(BuildZip({})));
  EXPECT_EQ(empty.Failure(), "Arsiv acildi ancak hicbir dosya cikarilmadi! Temp: " + empty.folder);
  // The failed extraction removed its folder.
  EXPECT_EQ(empty.EverythingWritten(), (Paths{"C:\\Users\\kasa\\AppData", "C:\\Users\\kasa\\AppData\\Local",
                                              "C:\\Users\\kasa\\AppData\\Local\\Temp"}));
}

TEST(PayloadZip, ReaderFailureRemovesItsFolderAndCarriesThePrefix) {
  PayloadHarness h;
  std::string zip = BuildZip({{.name = "ok.txt", .data = "fine"}, {.name = "a.txt", .data = "abc", .crc = 1}});
  h.SetInstaller(Installer(zip));
  EXPECT_EQ(h.Failure(), "ZIP arsiv acma basarisiz: CRC hatasi: a.txt");
  // Neither payload.zip nor what was unpacked before the failure stays.
  EXPECT_FALSE(h.fake.Exists(h.folder));
}

// A full temporary folder is told in Turkish, with the drive and the room
// the whole tree needs; nothing of the extraction stays.
TEST(PayloadZip, AFullTempDriveIsToldInTurkishAndLeavesNothing) {
  PayloadHarness h;
  std::string zip = BuildZip({{.name = "VelmorPay.exe", .data = std::string(3 << 20, 'x')},
                              {.name = "resources/app.asar", .data = "asar"}});
  h.SetInstaller(Installer(zip));
  h.fake.drives['C'] = {DriveType::kFixed, 1u << 20};
  h.fake.on_write = [](const std::string&) { return 112u; };  // ERROR_DISK_FULL
  EXPECT_EQ(h.Failure(), "Kurulum dosyaları geçici klasöre çıkarılamadı: Diskte yer kalmadı: C: "
                         "sürücüsünde 4 MB boş yer gerekiyor (boş: 1 MB) - " + h.folder);
  EXPECT_FALSE(h.fake.Exists(h.folder));
}

// Each extraction makes a new folder with a random suffix and its own
// access list; a folder of a name already there (made by someone who
// guessed it) is never used, whatever it holds.
TEST(PayloadZip, EachExtractionMakesANewFolderOfItsOwn) {
  PayloadHarness h;
  h.SetInstaller(Installer(BuildZip({{.name = "a.txt", .data = "new"}})));
  const std::string base = "C:\\Users\\kasa\\AppData\\Local\\Temp\\VelmorPaySetup_20261214103000_";
  h.fake.AddFile(base + "0000000000000001\\a.txt", "planted");
  h.fake.random_hex = {"0000000000000001", "0000000000000002", "0000000000000003"};
  EXPECT_EQ(h.extractor.ExtractToTemp(), base + "0000000000000002");
  EXPECT_EQ(h.extractor.ExtractToTemp(), base + "0000000000000003");
  EXPECT_EQ(h.fake.ReadFile(base + "0000000000000001\\a.txt"), "planted");
  EXPECT_EQ(h.fake.ReadFile(base + "0000000000000002\\a.txt"), "new");
  EXPECT_EQ(h.fake.security[base + "0000000000000002"],
            "D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;FA;;;OW)");
  // Names that all exist end the extraction with the reason.
  h.fake.AddDir(h.folder);
  EXPECT_EQ(h.Failure(), "Gecici klasor olusturulamadi: C:\\Users\\kasa\\AppData\\Local\\Temp\\ - " +
                             h.fake.ErrorText(183));
}

// A payload larger than one 1 MiB piece, with a byte pattern that shows
// misplaced pieces.
std::string BigPayload() {
  std::string payload(2 * 1048576 + 12345, '\0');
  for (size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<char>(i * 7 + i / 4096);
  return payload;
}

TEST(Payload7z, MissingUnpackerLeavesTheCopiedArchive) {
  PayloadHarness h;
  std::string payload = BigPayload();
  h.SetInstaller(Installer(payload, "VMPAY7Z!"));
  EXPECT_EQ(h.Failure(), "7za.exe bulunamadi: C:\\Users\\kasa\\Downloads\\7za.exe");
  EXPECT_TRUE(h.fake.ReadFile(h.folder + "\\payload.7z") == payload);
  EXPECT_EQ(h.fake.Commands(), Paths{});
}

TEST(Payload7z, UnpackerOfAnInstallerAtADriveRoot) {
  PayloadHarness h;
  h.fake.AddFile("D:\\Setup.exe", Installer("7z-bytes", "VMPAY7Z!"));
  TPayloadExtractor extractor(h.fake, "D:\\Setup.exe");
  try {
    extractor.ExtractToTemp();
    ADD_FAILURE() << "no failure";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "7za.exe bulunamadi: D:\\7za.exe");
  }
}

TEST(Payload7z, RunsTheUnpackerAndJudgesItsOutcome) {
  // The folder stays only while 7za.exe may still be writing into it.
  struct Case {
    FakeOutcome outcome;
    bool writes;
    const char* result;
    bool folder_stays;
  } cases[] = {
      {{true, 0, 0}, true, "", true},
      {{true, 0, 2}, true, "7z arsiv acma basarisiz (cikis: 2)", false},
      {{true, 0, kStillActive}, false, "7z arsiv acma basarisiz (cikis: 259)", true},
      {{true, 0, 0xFFFFFFFF}, false, "7z arsiv acma basarisiz (cikis: 4294967295)", false},
      {{true, 0, 0}, false, "7z arsiv acildi ancak hicbir dosya cikarilmadi!", false},
      {{false, 193, 0}, false, "7za.exe calistirilamadi: Sistem hatası 193", false},
  };
  for (const Case& c : cases) {
    PayloadHarness h;
    h.SetInstaller(Installer("7z-bytes", "VMPAY7Z!"));
    h.fake.AddFile("C:\\Users\\kasa\\Downloads\\7za.exe", "7za");
    std::string seen;
    h.fake.on_run = [&](const std::string&, const std::string& dir) {
      seen = h.fake.ReadFile(dir + "\\payload.7z");
      if (c.writes) h.fake.AddFileLocked(dir + "\\VelmorPay.exe", "exe");
      return c.outcome;
    };
    std::string failure = h.Failure();
    EXPECT_EQ(failure, *c.result ? c.result : "(no failure)");
    std::string command = "\"C:\\Users\\kasa\\Downloads\\7za.exe\" x \"" + h.folder +
                          "\\payload.7z\" -o\"" + h.folder + "\" -y";
    std::vector<std::string> journal = {"run " + command + " | " + h.folder};
    if (c.outcome.starts) journal.push_back("wait 300000");
    EXPECT_EQ(h.fake.Journal(), journal) << c.result;
    EXPECT_EQ(seen, "7z-bytes");
    // The archive is deleted whatever the exit code, and with the folder
    // when 7za.exe could not start.
    EXPECT_FALSE(h.fake.Exists(h.folder + "\\payload.7z")) << c.result;
    EXPECT_EQ(h.fake.Exists(h.folder), c.folder_stays) << c.result;
  }
}

// A minimal PE image (PE32 or PE32+) whose security directory names the
// certificate table at table_at with table_size bytes.
std::string PeImage(bool plus, uint32_t table_at, uint32_t table_size) {
  std::string img(512, '\0');
  img[0] = 'M';
  img[1] = 'Z';
  img[0x3c] = 0x40;
  std::string pe = "PE";
  pe += std::string(2, '\0');
  std::string coff(20, '\0');
  coff[16] = static_cast<char>(plus ? 240 : 224);  // size of the optional header
  std::string opt(plus ? 240 : 224, '\0');
  opt[0] = 0x0b;
  opt[1] = plus ? 0x02 : 0x01;
  size_t count_at = plus ? 108 : 92, dirs_at = plus ? 112 : 96;
  opt[count_at] = 16;
  std::string entry;
  Put32(entry, table_at);
  Put32(entry, table_size);
  opt.replace(dirs_at + 32, 8, entry);
  img.replace(0x40, pe.size() + coff.size() + opt.size(), pe + coff + opt);
  return img;
}

// image + payload + trailer + padding zeros + certificate table.
std::string SignedInstaller(bool plus, size_t padding, const std::string& payload,
                            int table_size_delta = 0) {
  std::string tail = payload + SizeAndMarker(payload.size(), "VMPAYZIP") + std::string(padding, '\0');
  std::string table(64, 'c');
  uint32_t table_at = static_cast<uint32_t>(512 + tail.size());
  return PeImage(plus, table_at, static_cast<uint32_t>(table.size() + table_size_delta)) + tail + table;
}

TEST(PayloadSigned, TrailerBeforeTheCertificateTableIsFound) {
  for (bool plus : {false, true}) {
    for (size_t padding = 0; padding <= 7; ++padding) {
      PayloadHarness h;
      h.SetInstaller(SignedInstaller(plus, padding, SmallZip()));
      EXPECT_TRUE(h.extractor.HasPayload()) << plus << padding;
      EXPECT_EQ(h.extractor.ExtractToTemp(), h.folder) << plus << padding;
      EXPECT_EQ(h.fake.ReadFile(h.folder + "\\VelmorPay.exe"), "exe");
    }
  }
  // The reader sees the payload only: a payload cut short is refused even
  // though the trailer and the table follow it.
  std::string zip = SmallZip();
  PayloadHarness h;
  h.SetInstaller(SignedInstaller(false, 3, zip.substr(0, zip.size() - 10)));
  EXPECT_EQ(h.Failure(), "ZIP arsiv acma basarisiz: ZIP dizin sonu kaydi bulunamadi (dosya ZIP degil veya eksik)");
}

TEST(PayloadSigned, OnlyATableThatEndsTheFileAndAtMostSevenZerosCount) {
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"eight bytes of padding", SignedInstaller(false, 8, SmallZip())},
      {"table shorter than the rest of the file", SignedInstaller(false, 0, SmallZip(), -1)},
      {"table beyond the end of the file", SignedInstaller(true, 0, SmallZip(), 1)},
      {"no PE signature", SignedInstaller(false, 0, SmallZip()).replace(0x40, 2, "XX")},
  };
  for (const Case& c : cases) {
    PayloadHarness h;
    h.SetInstaller(c.bytes);
    EXPECT_FALSE(h.extractor.HasPayload()) << c.what;
    EXPECT_EQ(h.extractor.ExtractToTemp(), "") << c.what;
  }
  // The size rule holds against the trailer's position, not the file's end.
  PayloadHarness h;
  std::string signed_exe = SignedInstaller(false, 3, SmallZip());
  size_t trailer_at = 512 + SmallZip().size();
  std::string bad_size;
  Put64(bad_size, trailer_at + 1);  // one byte more than lies before the trailer
  h.SetInstaller(signed_exe.replace(trailer_at, 8, bad_size));
  EXPECT_EQ(h.Failure(), "Payload boyutu gecersiz: " + std::to_string(trailer_at + 1));
}

// The version record before the archive, and the program cut from the
// installer for the uninstaller: the image alone, its signature's entry
// cleared, whatever lies between the image and the archive.
TEST(PayloadProgram, VersionRecordAndTheProgramWithoutPayload) {
  struct Case {
    const char* what;
    std::string between;  // what lies between the image and the archive
    const char* version;
  } cases[] = {
      {"no record", "", ""},
      {"a record", VersionRecordBytes("3.2.2"), "3.2.2"},
      {"a damaged record", VersionRecordBytes("3.2.2").replace(20, 1, "\x01"), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string zip = SmallZip();
    std::string tail = zip + SizeAndMarker(zip.size(), "VMPAYZIP");
    std::string table(64, 'c');
    std::string image = PeImage(false, static_cast<uint32_t>(512 + c.between.size() + tail.size()),
                                static_cast<uint32_t>(table.size()));
    PayloadHarness h;
    h.SetInstaller(image + c.between + tail + table);
    h.fake.AddDir("C:\\p");
    EXPECT_EQ(h.extractor.PayloadVersion(), c.version);
    EXPECT_EQ(h.extractor.ExtractToTemp(), h.folder);
    ASSERT_TRUE(h.extractor.WriteProgramWithoutPayload("C:\\p\\Uninstall VelmorPay.exe"));
    std::string expected = image;
    expected.replace(0x40 + 24 + 96 + 32, 8, std::string(8, '\0'));
    std::string program = h.fake.ReadFile("C:\\p\\Uninstall VelmorPay.exe");
    EXPECT_EQ(program.size(), expected.size() + (*c.version ? 0 : c.between.size()));
    EXPECT_EQ(program.substr(0, expected.size()), expected);
  }
  EXPECT_THROW(VersionRecordBytes(std::string(41, '1')), std::invalid_argument);
  EXPECT_THROW(VersionRecordBytes("3.2 beta"), std::invalid_argument);
}

}  // namespace
}  // namespace velmor::test
