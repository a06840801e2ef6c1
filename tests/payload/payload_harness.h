// An extractor on the fake platform, with the installer's and the temporary
// folder's paths at hand.
#pragma once

#include <stdexcept>
#include <string>

#include "fake_platform.h"
#include "payload/uPayload.h"

namespace velmor::test {

struct PayloadHarness {
  FakePlatform fake;
  TPayloadExtractor extractor{fake};
  const std::string folder =
      std::string("C:\\Users\\kasa\\AppData\\Local\\Temp\\VelmorPaySetup_20261214103000_") + kFakeRandomHex;

  void SetInstaller(const std::string& bytes) { fake.AddFile(fake.exe_path, bytes); }
  // The failure's message, or "(no failure)".
  std::string Failure() {
    try {
      extractor.ExtractToTemp();
    } catch (const std::runtime_error& e) {
      return e.what();
    }
    return "(no failure)";
  }
  // Every path below C:\Users except the installer and its folders.
  std::vector<std::string> EverythingWritten() {
    std::vector<std::string> out;
    for (const std::string& p : fake.Tree("C:\\Users")) {
      if (p != fake.exe_path && fake.exe_path.rfind(p + "\\", 0) != 0) out.push_back(p);
    }
    return out;
  }
};

}  // namespace velmor::test
