// The running installer's file compared with its loaded image: a small PE
// image (PE32 and PE32+) with code, data and base relocations, "loaded" the
// way the system loads it (sections at their addresses, moved to where the
// buffer lies, ImageBase and the import address table filled in).
#include <gtest/gtest.h>

#include <cstring>

#include "payload/pe_image_match.h"
#include "payload_harness.h"
#include "zip_builder.h"

namespace velmor::test {
namespace {

constexpr uint32_t kHeaders = 0x400, kImageSize = 0x4000;
constexpr uint32_t kTextVa = 0x1000, kDataVa = 0x2000, kRelocVa = 0x3000;
constexpr uint32_t kTextRaw = 0x400, kDataRaw = 0x600, kRelocRaw = 0x800, kRaw = 0x200;
constexpr uint32_t kPointerAt = 0x10;             // in .text: the address of .data
constexpr uint32_t kIatVa = kTextVa + 0x100;      // in .text, filled by the loader
constexpr uint64_t kPreferredBase = 0x140000000;  // ImageBase (truncated for PE32)

void Set(std::string& s, size_t at, uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) s[at + i] = static_cast<char>(v >> (8 * i));
}
uint64_t Get(const std::string& s, size_t at, int bytes) {
  uint64_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(s[at + i]);
  return v;
}

struct Pe {
  bool plus;
  uint64_t base() const { return plus ? kPreferredBase : 0x00400000; }
  size_t opt() const { return 0x40 + 24; }
  size_t image_base_at() const { return opt() + (plus ? 24 : 28); }
  int pointer_bytes() const { return plus ? 8 : 4; }

  // The file: headers, .text, .data, .reloc, then what follows the image.
  std::string File(const std::string& after = "") const {
    std::string f(kRelocRaw + kRaw, '\0');
    f[0] = 'M';
    f[1] = 'Z';
    Set(f, 0x3c, 0x40, 4);
    f.replace(0x40, 4, std::string("PE\0\0", 4));
    Set(f, 0x44, plus ? 0x8664 : 0x14c, 2);
    Set(f, 0x46, 3, 2);                 // sections
    Set(f, 0x48, 0x5f000000, 4);        // time stamp
    uint32_t opt_size = plus ? 240 : 224;
    Set(f, 0x54, opt_size, 2);
    Set(f, opt(), plus ? 0x20b : 0x10b, 2);
    Set(f, image_base_at(), base(), pointer_bytes());
    Set(f, opt() + 32, 0x1000, 4);      // section alignment
    Set(f, opt() + 36, 0x200, 4);       // file alignment
    Set(f, opt() + 56, kImageSize, 4);
    Set(f, opt() + 60, kHeaders, 4);
    size_t dirs = opt() + (plus ? 112 : 96);
    Set(f, opt() + (plus ? 108 : 92), 16, 4);
    Set(f, dirs + 8 * 5, kRelocVa, 4);  // base relocations
    Set(f, dirs + 8 * 5 + 4, 12, 4);
    Set(f, dirs + 8 * 12, kIatVa, 4);   // import address table
    Set(f, dirs + 8 * 12 + 4, 16, 4);
    size_t sections = opt() + opt_size;
    struct {
      const char* name;
      uint32_t va, raw, flags;
    } table[] = {{".text", kTextVa, kTextRaw, 0x60000020},
                 {".data", kDataVa, kDataRaw, 0xC0000040},
                 {".reloc", kRelocVa, kRelocRaw, 0x42000040}};
    for (int i = 0; i < 3; ++i) {
      size_t h = sections + 40 * i;
      f.replace(h, std::strlen(table[i].name), table[i].name);
      Set(f, h + 8, kRaw, 4);
      Set(f, h + 12, table[i].va, 4);
      Set(f, h + 16, kRaw, 4);
      Set(f, h + 20, table[i].raw, 4);
      Set(f, h + 36, table[i].flags, 4);
    }
    for (uint32_t i = 0; i < kRaw; ++i) {
      f[kTextRaw + i] = static_cast<char>(0x90 + i % 7);
      f[kDataRaw + i] = static_cast<char>(i % 11);
    }
    Set(f, kTextRaw + kPointerAt, base() + kDataVa, pointer_bytes());
    Set(f, kRelocRaw, kTextVa, 4);
    Set(f, kRelocRaw + 4, 12, 4);
    Set(f, kRelocRaw + 8, ((plus ? 10 : 3) << 12) | kPointerAt, 2);
    return f + after;
  }

  // What the loader makes of the file in image, whose size it sets first.
  void Load(const std::string& file, std::string& image) const {
    image.assign(kImageSize, '\0');
    uint64_t at = reinterpret_cast<uintptr_t>(image.data());
    image.replace(0, kHeaders, file.substr(0, kHeaders));
    image.replace(kTextVa, kRaw, file.substr(kTextRaw, kRaw));
    image.replace(kDataVa, kRaw, file.substr(kDataRaw, kRaw));
    image.replace(kRelocVa, kRaw, file.substr(kRelocRaw, kRaw));
    uint64_t pointer = Get(image, kTextVa + kPointerAt, pointer_bytes());
    Set(image, kTextVa + kPointerAt, pointer + (at - base()), pointer_bytes());
    Set(image, image_base_at(), at, pointer_bytes());
    for (uint32_t i = 0; i < 16; ++i) image[kIatVa + i] = static_cast<char>(0xA0 + i);
    image[kDataVa + 3] = 'w';  // the program wrote its data
  }
};

bool Matches(const std::string& file, const std::string& image) {
  FakePlatform fake;
  fake.AddFile("C:\\a.exe", file);
  return FileMatchesImage(*fake.OpenRead("C:\\a.exe"),
                          reinterpret_cast<const uint8_t*>(image.data()), image.size());
}

TEST(PeImageMatch, TheFileOfTheProgramMatchesWhereverItWasLoaded) {
  for (bool plus : {false, true}) {
    Pe pe{plus};
    std::string image;
    pe.Load(pe.File("payload"), image);
    EXPECT_TRUE(Matches(pe.File("payload"), image)) << plus;
    // What follows the image (the payload) is no part of it.
    EXPECT_TRUE(Matches(pe.File("another payload"), image)) << plus;
    // Data the program may write, and the import table the loader fills.
    std::string data_changed = pe.File();
    data_changed[kDataRaw + 7] ^= 1;
    EXPECT_TRUE(Matches(data_changed, image)) << plus;
    std::string iat_changed = pe.File();
    iat_changed[kTextRaw + 0x100 + 5] ^= 1;
    EXPECT_TRUE(Matches(iat_changed, image)) << plus;
  }
}

TEST(PeImageMatch, AnotherProgramIsNoMatch) {
  for (bool plus : {false, true}) {
    Pe pe{plus};
    std::string image;
    pe.Load(pe.File(), image);
    auto changed = [&](size_t at) {
      std::string f = pe.File();
      f[at] ^= 1;
      return f;
    };
    struct Case {
      const char* what;
      std::string file;
    } cases[] = {
        {"a byte of code", changed(kTextRaw + 0x20)},
        {"the pointer that is moved", changed(kTextRaw + kPointerAt + 1)},
        {"the header's time stamp", changed(0x48)},
        {"a section's flags", changed(pe.opt() + (plus ? 240 : 224) + 36 + 3)},
        {"no PE signature", changed(0x41)},
        {"a file shorter than its headers", pe.File().substr(0, kHeaders - 1)},
        {"a file that ends inside .text", pe.File().substr(0, kTextRaw + 0x10)},
        {"nothing", ""},
    };
    for (const Case& c : cases) EXPECT_FALSE(Matches(c.file, image)) << plus << " " << c.what;
    // An image with other headers than the file's.
    std::string other_image = image;
    other_image[0x48] ^= 1;
    EXPECT_FALSE(Matches(pe.File(), other_image)) << plus;
  }
}

// The installer's file was renamed after the start and another installer
// put in its place before the file was opened: its payload is not read.
TEST(PayloadImage, AFileThatIsNotTheRunningProgramIsNeverUnpacked) {
  Pe pe{false};
  std::string zip = BuildZip({{.name = "VelmorPay.exe", .data = "exe"}});
  std::string started = Installer(zip, "VMPAYZIP", pe.File());
  PayloadHarness h;
  h.SetInstaller(started);
  pe.Load(started, h.fake.loaded_image);
  EXPECT_EQ(h.extractor.ExtractToTemp(), h.folder);

  std::string other_program = pe.File();
  other_program[kTextRaw + 0x30] ^= 1;
  std::string attack = BuildZip({{.name = "VelmorPay.exe", .data = "attacker"}});
  PayloadHarness swapped;
  swapped.SetInstaller(Installer(attack, "VMPAYZIP", other_program));
  pe.Load(started, swapped.fake.loaded_image);
  const std::string refused =
      "Okunan kurulum dosyası çalışan programın dosyası değil: dosya başlatıldıktan sonra "
      "taşınmış ve yerine başka bir dosya konmuş. Hiçbir şey çıkartılmadı; lütfen kurulum "
      "dosyasını yeniden başlatın.";
  EXPECT_EQ(swapped.Failure(), refused);
  EXPECT_EQ(swapped.EverythingWritten(), std::vector<std::string>{});
  EXPECT_EQ(swapped.extractor.PayloadVersion(), "");
  swapped.fake.AddDir("C:\\p");
  EXPECT_FALSE(swapped.extractor.WriteProgramWithoutPayload("C:\\p\\u.exe"));
}

}  // namespace
}  // namespace velmor::test
