// libFuzzer target for the trailer, the certificate table, the comparison
// of a file with a loaded image and the ZIP reader, on the fake platform.
// Each input is tried four ways: as a whole installer (trailer rules, signed
// installers, copy-out, unpacking), as a bare archive wrapped in a valid
// trailer, so that the fuzzer reaches the ZIP reader without first having to
// find a trailer, as the certificate table of a small PE image whose
// trailer and payload lie before it, and as both the file and the loaded
// image of the comparison. Every outcome but a clean result or a runtime_error (a
// crash, a hang, a sanitizer report) is a finding.
#include <cstdint>
#include <stdexcept>
#include <string>

#include "fake_platform.h"
#include "payload/pe_image_match.h"
#include "payload/uPayload.h"

namespace {

void Extract(const std::string& installer) {
  velmor::FakePlatform fake;
  fake.AddFile(fake.exe_path, installer);
  velmor::TPayloadExtractor extractor(fake);
  try {
    extractor.HasPayload();
    extractor.ExtractToTemp();
  } catch (const std::runtime_error&) {
  }
}

std::string WithTrailer(const std::string& archive) {
  std::string out = "MZ" + archive;
  uint64_t size = archive.size();
  for (int i = 0; i < 8; ++i) out += static_cast<char>(size >> (8 * i) & 0xFF);
  return out + "VMPAYZIP";
}

// A PE32 header whose security directory names the input as the table,
// after a stored archive of one entry and its trailer.
std::string WithTable(const std::string& table) {
  std::string image(512, '\0');
  image[0] = 'M';
  image[1] = 'Z';
  image[0x3c] = 0x40;
  image.replace(0x40, 4, std::string("PE\0\0", 4));
  image[0x40 + 20] = static_cast<char>(224);  // size of the optional header
  image[0x40 + 24] = 0x0b;
  image[0x40 + 25] = 0x01;
  image[0x40 + 24 + 92] = 16;  // data directories
  std::string archive = "PK\x05\x06" + std::string(18, '\0');
  std::string tail = archive;
  uint64_t size = archive.size();
  for (int i = 0; i < 8; ++i) tail += static_cast<char>(size >> (8 * i) & 0xFF);
  tail += "VMPAYZIP";
  tail = std::string((8 - (image.size() + tail.size()) % 8) % 8, '\0') + tail;
  uint32_t at = static_cast<uint32_t>(image.size() + tail.size());
  uint32_t len = static_cast<uint32_t>(table.size());
  for (int i = 0; i < 4; ++i) {
    image[0x40 + 24 + 96 + 32 + i] = static_cast<char>(at >> (8 * i));
    image[0x40 + 24 + 96 + 36 + i] = static_cast<char>(len >> (8 * i));
  }
  return image + tail + table;
}

void Compare(const std::string& input) {
  velmor::FakePlatform fake;
  fake.AddFile("C:\\a.exe", input);
  velmor::FileMatchesImage(*fake.OpenRead("C:\\a.exe"),
                           reinterpret_cast<const uint8_t*>(input.data()), input.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string input(reinterpret_cast<const char*>(data), size);
  Extract(input);
  if (size > 0) Extract(WithTrailer(input));
  Extract(WithTable(input));
  Compare(input);
  return 0;
}
