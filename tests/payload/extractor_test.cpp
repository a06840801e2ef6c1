// TPayloadExtractor on the fake platform: the trailer's rules, the temporary
// folder, the copy-out, the ZIP and 7z parts and their failures, and the
// trailer of a signed installer.
#include <gtest/gtest.h>

#include "payload/payload_version.h"
#include "payload/sha256.h"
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

// A build that names its signer (VELMOR_SIGNER_SHA256) unpacks only an
// installer with a valid signature by that certificate, and only a payload
// whose uninstaller carries the same signature; everything else ends with
// its message, and nothing stays in the temporary folder.
TEST(PayloadSignature, ABuildThatNamesItsSignerOpensOnlyItsSignature) {
  const std::string publisher = "DER of the publisher's certificate";
  const std::string other = "DER of another certificate";
  using Sig = FakePlatform::FileSignature;
  const Sig signed_by_publisher{SignatureState::kValid, 0, publisher};
  struct Case {
    const char* what;
    SignatureState state;
    uint32_t code;
    std::string signer;
    bool uninstaller_in_tree;
    Sig uninstaller;
    std::string failure;  // empty: unpacked
  } cases[] = {
      {"the publisher's signature", SignatureState::kValid, 0, publisher, true, signed_by_publisher, ""},
      {"unsigned", SignatureState::kUnsigned, 0x800B0100u, "", true, signed_by_publisher,
       "Kurulum dosyası imzasız. Bu kurulum yalnızca yayıncının geçerli imzasıyla açılır; hiçbir "
       "şey çıkartılmadı. Lütfen kurulum dosyasını yayıncının kendisinden yeniden indirin."},
      {"another signer", SignatureState::kValid, 0, other, true, signed_by_publisher,
       "Kurulum dosyası başka bir yayıncının sertifikasıyla imzalanmış (SHA-256: " + Sha256Hex(other) +
           "). Bu kurulum yalnızca yayıncının geçerli imzasıyla açılır; hiçbir şey çıkartılmadı. "
           "Lütfen kurulum dosyasını yayıncının kendisinden yeniden indirin."},
      {"a signature this PC does not trust", SignatureState::kNotTrusted, 0x800B0109u, "", true,
       signed_by_publisher,
       "Kurulum dosyası imzası bu bilgisayarda doğrulanamadı (0x800B0109). Bu kurulum yalnızca "
       "yayıncının geçerli imzasıyla açılır; hiçbir şey çıkartılmadı. Lütfen kurulum dosyasını "
       "yayıncının kendisinden yeniden indirin."},
      {"a broken signature", SignatureState::kBroken, 0x80096010u, "", true, signed_by_publisher,
       "Kurulum dosyasinin imzasi bozuk, dosya imzalandiktan sonra degistirilmis (0x80096010). "
       "Lutfen kurulum dosyasini yeniden indirin."},
      {"no uninstaller in the payload", SignatureState::kValid, 0, publisher, false, signed_by_publisher,
       "Paketteki kaldırma programı (Uninstall VelmorPay.exe) yok. Yayıncının imzasını taşıyan bir "
       "kurulum, kaldırma programını da bu imzayla getirmelidir; hiçbir şey kurulmadı."},
      {"an unsigned uninstaller", SignatureState::kValid, 0, publisher, true, Sig{},
       "Paketteki kaldırma programı (Uninstall VelmorPay.exe) imzasız. Yayıncının imzasını taşıyan "
       "bir kurulum, kaldırma programını da bu imzayla getirmelidir; hiçbir şey kurulmadı."},
      {"an uninstaller of another signer", SignatureState::kValid, 0, publisher, true,
       Sig{SignatureState::kValid, 0, other},
       "Paketteki kaldırma programı (Uninstall VelmorPay.exe) başka bir yayıncının sertifikasıyla "
       "imzalanmış (SHA-256: " + Sha256Hex(other) + "). Yayıncının imzasını taşıyan bir kurulum, "
       "kaldırma programını da bu imzayla getirmelidir; hiçbir şey kurulmadı."},
      {"an uninstaller changed after signing", SignatureState::kValid, 0, publisher, true,
       Sig{SignatureState::kBroken, 0x80096010u, ""},
       "Paketteki kaldırma programı (Uninstall VelmorPay.exe) imzalandıktan sonra değiştirilmiş "
       "(0x80096010). Yayıncının imzasını taşıyan bir kurulum, kaldırma programını da bu imzayla "
       "getirmelidir; hiçbir şey kurulmadı."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PayloadHarness h;
    std::vector<TestEntry> entries = {{.name = "VelmorPay.exe", .data = "exe"}};
    if (c.uninstaller_in_tree) entries.push_back({.name = "Uninstall VelmorPay.exe", .data = "uninst"});
    h.SetInstaller(Installer(BuildZip(entries), "VMPAYZIP", ""));
    h.extractor.RequireSigner(Sha256Hex(publisher));
    h.fake.signature_state = c.state;
    h.fake.signature_code = c.code;
    h.fake.signer_certificate = c.signer;
    h.fake.file_signatures[h.folder + "\\Uninstall VelmorPay.exe"] = c.uninstaller;
    if (c.failure.empty()) {
      EXPECT_EQ(h.extractor.ExtractToTemp(), h.folder);
      EXPECT_EQ(h.extractor.SignatureNote(), "Kurulum dosyasinin imzasi dogrulandi");
    } else {
      EXPECT_EQ(h.Failure(), c.failure);
      EXPECT_FALSE(h.fake.Exists(h.folder));
    }
    // No unsigned program is ever written as the uninstaller.
    h.fake.AddDir("C:\\p");
    EXPECT_FALSE(h.extractor.WriteProgramWithoutPayload("C:\\p\\Uninstall VelmorPay.exe"));
    EXPECT_FALSE(h.fake.Exists("C:\\p\\Uninstall VelmorPay.exe"));
  }
  // Without a signer the uninstaller is not looked at, and the program
  // without its payload may serve as one.
  PayloadHarness h;
  h.SetInstaller(Installer(SmallZip(), "VMPAYZIP", ""));
  EXPECT_EQ(h.extractor.ExtractToTemp(), h.folder);
  for (const std::string& line : h.fake.Journal()) EXPECT_EQ(line.rfind("verify ", 0), std::string::npos);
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

// One WIN_CERTIFICATE entry (revision 2.0, PKCS#7 signed data) holding a
// DER SEQUENCE of der_content bytes (long form from 128 on), then zeros:
// as osslsigncode writes it, dwLength counts the zeros up to the next
// multiple of 8; with padded_length false it counts only the signature
// and the zeros follow it.
std::string CertEntry(size_t der_content, bool padded_length = true, uint16_t revision = 0x0200,
                      uint16_t type = 2) {
  std::string der = "\x30";
  if (der_content < 128) {
    der += static_cast<char>(der_content);
  } else {
    der += "\x82";
    der += static_cast<char>(der_content >> 8);
    der += static_cast<char>(der_content & 0xFF);
  }
  der += std::string(der_content, 's');
  size_t exact = 8 + der.size();
  size_t rounded = (exact + 7) / 8 * 8;
  std::string entry;
  Put32(entry, static_cast<uint32_t>(padded_length ? rounded : exact));
  Put16(entry, revision);
  Put16(entry, type);
  return entry + der + std::string(rounded - exact, '\0');
}

// image + tail + certificate table, the security directory naming the table
// where it lies (size_delta: a wrong size in the directory).
std::string WithTable(bool plus, const std::string& tail, const std::string& table,
                      int size_delta = 0) {
  uint32_t table_at = static_cast<uint32_t>(512 + tail.size());
  return PeImage(plus, table_at, static_cast<uint32_t>(table.size() + size_delta)) + tail + table;
}

// image + payload + trailer (ending at a multiple of 8, as velmor-pack
// makes it) + a sound certificate table.
std::string SignedInstaller(bool plus, const std::string& payload,
                            const std::string& table = CertEntry(200)) {
  std::string pad((8 - (512 + payload.size() + 16) % 8) % 8, '\0');
  std::string tail = pad + payload + SizeAndMarker(payload.size(), "VMPAYZIP");
  return WithTable(plus, tail, table);
}

TEST(PayloadSigned, TrailerDirectlyBeforeASoundTableIsFound) {
  struct Case {
    const char* what;
    std::string table;
  } cases[] = {
      {"short DER length", CertEntry(100)},
      {"long DER length", CertEntry(1000)},
      {"no zeros after the signature", CertEntry(94)},
      {"dwLength without the zeros", CertEntry(101, false)},
      {"two entries", CertEntry(300) + CertEntry(77)},
  };
  for (bool plus : {false, true}) {
    for (const Case& c : cases) {
      PayloadHarness h;
      h.SetInstaller(SignedInstaller(plus, SmallZip(), c.table));
      EXPECT_TRUE(h.extractor.HasPayload()) << plus << c.what;
      EXPECT_EQ(h.extractor.ExtractToTemp(), h.folder) << plus << c.what;
      EXPECT_EQ(h.fake.ReadFile(h.folder + "\\VelmorPay.exe"), "exe");
    }
  }
  // The reader sees the payload only: a payload cut short is refused even
  // though the trailer and the table follow it.
  std::string zip = SmallZip();
  PayloadHarness h;
  h.SetInstaller(SignedInstaller(false, zip.substr(0, zip.size() - 10)));
  EXPECT_EQ(h.Failure(), "ZIP arsiv acma basarisiz: ZIP dizin sonu kaydi bulunamadi (dosya ZIP degil veya eksik)");
}

// Where the file has a certificate table, the payload is the one before
// it or none: the table must end the file with the length the directory
// gives, and hold the signature and nothing else. The first case is a
// genuinely signed installer whose last signature entry was enlarged to
// carry another archive and its trailer (which WinVerifyTrust does not
// look at): it is refused before anything is written.
TEST(PayloadSigned, AnyOtherTableIsRefusedBeforeAByteIsUnpacked) {
  std::string attack_zip = BuildZip({{.name = "VelmorPay.exe", .data = "attacker"}});
  std::string smuggled = attack_zip + SizeAndMarker(attack_zip.size(), "VMPAYZIP");
  std::string enlarged = CertEntry(200);
  enlarged += smuggled + std::string((8 - smuggled.size() % 8) % 8, '\0');
  std::string length;
  Put32(length, static_cast<uint32_t>(enlarged.size()));
  enlarged.replace(0, 4, length);
  std::string nonzero_after = CertEntry(101);
  nonzero_after.back() = 'x';
  std::string indefinite = CertEntry(100);
  indefinite[9] = '\x80';
  std::string beyond = CertEntry(100);
  beyond[0] = static_cast<char>(beyond.size() + 8);
  std::string unaligned = SmallZip() + SizeAndMarker(SmallZip().size(), "VMPAYZIP");
  const std::string tail = std::string((8 - (512 + unaligned.size()) % 8) % 8, '\0') + unaligned;
  struct Case {
    const char* what;
    std::string bytes;
    const char* problem;
  } cases[] = {
      {"an archive and a trailer inside the signature entry", SignedInstaller(false, SmallZip(), enlarged),
       "imzanın arkasında fazladan bayt var"},
      {"bytes after the table", SignedInstaller(true, SmallZip()) + smuggled,
       "tablo dosyanın sonunda değil"},
      {"table shorter than the directory says", WithTable(false, tail, CertEntry(100), 8),
       "tablo dosyanın sonunda değil"},
      {"directory shorter than the table", WithTable(false, tail, CertEntry(100) + CertEntry(100), -8),
       "tablo dosyanın sonunda değil"},
      {"an entry of the wrong type", SignedInstaller(false, SmallZip(), CertEntry(100, true, 0x0200, 1)),
       "sertifika girişinin türü tanınmıyor"},
      {"an entry of an old revision", SignedInstaller(false, SmallZip(), CertEntry(100, true, 0x0100)),
       "sertifika girişinin türü tanınmıyor"},
      {"an entry longer than the table", SignedInstaller(false, SmallZip(), beyond),
       "sertifika girişinin uzunluğu geçersiz"},
      {"a byte other than zero after the signature", SignedInstaller(false, SmallZip(), nonzero_after),
       "imzanın arkasında fazladan bayt var"},
      {"eight zeros after the signature", SignedInstaller(false, SmallZip(), CertEntry(102) + std::string(8, '\0')),
       "sertifika girişinin uzunluğu geçersiz"},
      {"four bytes after the last entry", SignedInstaller(false, SmallZip(), CertEntry(102) + std::string("\x10\0\0\0", 4)),
       "tabloda fazladan bayt var"},
      {"no DER SEQUENCE", SignedInstaller(false, SmallZip(), indefinite), "imza yapısı bozuk"},
      {"a table that does not start at a multiple of 8", WithTable(true, tail + "x", CertEntry(100)),
       "dizin girişi geçersiz"},
      {"a size without an offset", PeImage(false, 0, 64) + tail, "dizin girişi geçersiz"},
  };
  for (const Case& c : cases) {
    PayloadHarness h;
    h.SetInstaller(c.bytes);
    EXPECT_FALSE(h.extractor.HasPayload()) << c.what;
    EXPECT_EQ(h.Failure(), std::string("Kurulum dosyasının imza tablosu geçersiz (") + c.problem +
                               "): dosya imzalandıktan sonra değiştirilmiş olabilir, hiçbir şey "
                               "çıkartılmadı. Lütfen kurulum dosyasını yeniden indirin.")
        << c.what;
    EXPECT_EQ(h.EverythingWritten(), Paths{}) << c.what;
    EXPECT_EQ(h.extractor.PayloadVersion(), "") << c.what;
  }
  // Zeros between the trailer and the table leave the trailer outside the
  // place a signed payload has: no payload.
  for (size_t zeros : {1, 7, 8}) {
    PayloadHarness h;
    std::string padded = tail + std::string(zeros, '\0');
    padded = std::string((8 - (512 + padded.size()) % 8) % 8, '\0') + padded;
    // The zeros in front keep the table at a multiple of 8; the trailer
    // then ends `zeros` bytes before it.
    h.SetInstaller(WithTable(false, padded, CertEntry(100)));
    EXPECT_FALSE(h.extractor.HasPayload()) << zeros;
    EXPECT_EQ(h.extractor.ExtractToTemp(), "") << zeros;
    EXPECT_EQ(h.EverythingWritten(), Paths{}) << zeros;
  }
  // The size rule holds against the trailer's position, not the file's end.
  PayloadHarness h;
  std::string signed_exe = SignedInstaller(false, SmallZip());
  size_t trailer_at = signed_exe.size() - CertEntry(200).size() - 16;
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
    // velmor-pack's zeros after the image keep the table at a multiple of 8.
    std::string pad((8 - (512 + c.between.size() + tail.size()) % 8) % 8, '\0');
    std::string table = CertEntry(100);
    std::string image = PeImage(false, static_cast<uint32_t>(512 + pad.size() + c.between.size() + tail.size()),
                                static_cast<uint32_t>(table.size()));
    PayloadHarness h;
    h.SetInstaller(image + pad + c.between + tail + table);
    h.fake.AddDir("C:\\p");
    EXPECT_EQ(h.extractor.PayloadVersion(), c.version);
    EXPECT_EQ(h.extractor.ExtractToTemp(), h.folder);
    ASSERT_TRUE(h.extractor.WriteProgramWithoutPayload("C:\\p\\Uninstall VelmorPay.exe"));
    std::string expected = image;
    expected.replace(0x40 + 24 + 96 + 32, 8, std::string(8, '\0'));
    std::string program = h.fake.ReadFile("C:\\p\\Uninstall VelmorPay.exe");
    EXPECT_EQ(program.size(), expected.size() + pad.size() + (*c.version ? 0 : c.between.size()));
    EXPECT_EQ(program.substr(0, expected.size()), expected);
  }
  EXPECT_THROW(VersionRecordBytes(std::string(41, '1')), std::invalid_argument);
  EXPECT_THROW(VersionRecordBytes("3.2 beta"), std::invalid_argument);
}

}  // namespace
}  // namespace velmor::test
