// libFuzzer target for the trailer and the ZIP reader, on the fake platform.
// Each input is tried twice: as a whole installer (trailer rules, signed
// installers, copy-out, unpacking) and as a bare archive wrapped in a valid
// trailer, so that the fuzzer reaches the ZIP reader without first having to
// find a trailer. Every outcome but a clean result or a runtime_error (a
// crash, a hang, a sanitizer report) is a finding.
#include <cstdint>
#include <stdexcept>
#include <string>

#include "fake_platform.h"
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string input(reinterpret_cast<const char*>(data), size);
  Extract(input);
  if (size > 0) Extract(WithTrailer(input));
  return 0;
}
