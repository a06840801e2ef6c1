// The installed version in the uninstall entry, through whole runs: a new
// installation writes the engine's product version, an update that ends
// well writes it into an existing entry, a failed one leaves it, and an
// installation without an entry gets none.
#include <gtest/gtest.h>

#include "engine_harness.h"

namespace velmor {
namespace {

// The data of a value of the fake registry's uninstall key, or "(none)".
std::string Value(FakePlatform& fake, const std::string& name) {
  std::lock_guard<std::recursive_mutex> lock(fake.mu);
  auto key = fake.registry.find(kUninstallEntryKey);
  if (key == fake.registry.end()) return "(none)";
  for (auto& v : key->second) {
    if (v.name == name) return v.data;
  }
  return "(none)";
}

TEST(InstalledVersion, NewInstallationWritesTheProductVersion) {
  EngineHarness h;
  EXPECT_EQ(h.engine.ProductVersion(), "3.2.0");
  h.PrepareNewInstall();
  h.engine.SetProductVersion("3.3.0");
  h.Run();
  ASSERT_TRUE(h.success) << h.error;
  EXPECT_EQ(Value(h.fake, "DisplayVersion"), "3.3.0");
}

TEST(InstalledVersion, UpdatesWriteTheirVersionIntoAnExistingEntryOnly) {
  struct Case {
    const char* exe;
    bool entry;
    const char* version;  // DisplayVersion afterwards
    const char* line;     // the log line, or null for none
  } cases[] = {
      {"VelmorPayUpdate-3.2.1.exe", true, "3.2.1",
       "[TAM GÜNCELLEME] Program Ekle/Kaldır sürümü: 3.2.1"},
      {"VelmorPayDosyaUpdate-3.2.2.exe", true, "3.2.2",
       "[DOSYA GÜNCELLEME] Program Ekle/Kaldır sürümü: 3.2.2"},
      {"VelmorPayUpdate-3.2.1.exe", false, "(none)", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.exe) + (c.entry ? "" : " (no entry)"));
    EngineHarness h;
    h.fake.exe_path = std::string("C:\\Downloads\\") + c.exe;
    h.engine.SetInstallDir("C:\\VelmorPay");
    h.engine.SetSourceDir("C:\\Temp\\src");
    h.engine.SetOption(TOptionId::kDesktopShortcut, false);
    h.fake.AddFile("C:\\Temp\\src\\resources\\app.asar", std::string(2048, 'n'));
    h.fake.AddFile("C:\\VelmorPay\\resources\\app.asar", "old");
    if (c.entry) {
      RecordInstalledVersion(h.fake, "3.2.0");
    }
    h.engine.DetectExistingInstall();
    std::string version = c.exe;
    version = version.substr(version.rfind('-') + 1);
    h.engine.SetProductVersion(version.substr(0, version.size() - 4));
    h.Run();
    ASSERT_TRUE(h.success) << h.error;
    EXPECT_EQ(Value(h.fake, "DisplayVersion"), c.version);
    if (c.line) {
      // The last lines before the closing banner.
      std::vector<std::string> tail = h.Section(c.line);
      ASSERT_EQ(tail.size(), 6u);
      EXPECT_EQ(tail[1], "  OK");
      EXPECT_EQ(tail[2], "");
    } else {
      EXPECT_EQ(h.fake.registry.count(kUninstallEntryKey), 0u);
    }
  }
}

TEST(InstalledVersion, AFailedUpdateLeavesTheVersion) {
  EngineHarness h;
  h.fake.exe_path = "C:\\Downloads\\VelmorPayDosyaUpdate-3.2.2.exe";
  h.engine.SetInstallDir("C:\\VelmorPay");
  h.engine.SetSourceDir("C:\\Temp\\src");  // no app.asar: the file update fails
  RecordInstalledVersion(h.fake, "3.2.0");
  h.engine.DetectExistingInstall();
  h.engine.SetProductVersion("3.2.2");
  h.Run();
  EXPECT_FALSE(h.success);
  EXPECT_EQ(Value(h.fake, "DisplayVersion"), "3.2.0");
}

}  // namespace
}  // namespace velmor
