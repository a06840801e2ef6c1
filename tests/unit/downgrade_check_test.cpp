// No downgrade by replay, on the fake platform: an update (full, file, and
// the setup edition over an installation) older than the installed
// DisplayVersion is refused before anything changes, unless allowed; equal
// and newer versions go on; versions compare as numbers.
#include "engine/downgrade_check.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "engine_harness.h"

namespace velmor {
namespace {


// Compared as text, "3.10.0" would sort before "3.9.0" because '1' is less than '9'; as numbers 10
// beats 9, hence order 1. Missing parts count as zero ("3.2" equals "3.2.0") and leading zeros
// carry no weight ("03.2" equals "3.2").
TEST(DowngradeCheck, VersionsCompareAsNumbersPartByPart) {
  struct Case {
    const char* a;
    const char* b;
    int order;
  } cases[] = {
      {"3.10.0", "3.9.0", 1}, {"3.9.9", "3.10", -1}, {"3.2", "3.2.0", 0},
      {"3.2.0.0", "3.2", 0},  {"3.2.1", "3.2.10", -1}, {"10.0", "9.99.99", 1},
      {"3.2.0", "3.2.0", 0},  {"03.2", "3.2", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
    int order = CompareVersionNumbers(c.a, c.b);
    // The result is folded to -1, 0 or 1 first, so CompareVersionNumbers may return any negative
    // or positive number.
    EXPECT_EQ(order < 0 ? -1 : order > 0 ? 1 : 0, c.order);
  }
}

// One row of the table below. The struct holds bare pointers, so strings built at run time must
// outlive the rows that point at them.
struct UpdateRun {
  const char* exe;        // the installer's file name
  const char* installed;  // DisplayVersion, or null for no entry
  const char* payload;    // the version the wizard chose
  bool allow;             // /ALLOWDOWNGRADE
  const char* failure;    // the run's failure, or null when it succeeds
};

const char kHint[] =
    " Bilerek eski sürüme dönmek için kurulumu /ALLOWDOWNGRADE anahtarıyla çalıştırın.";

TEST(DowngradeCheck, AnOlderUpdateIsRefusedBeforeAnythingChanges) {
  const std::string older = std::string("Kurulu sürüm (3.10.0) bu paketin sürümünden (3.9.0) "
                                        "daha yeni; eski sürüme dönülmedi, hiçbir şey "
                                        "değiştirilmedi.") + kHint;
  const std::string unreadable = std::string("Kurulu sürüm (3.x) ile bu paketin sürümü (3.9.0) "
                                             "karşılaştırılamadı; eski bir sürüm kurulabileceği "
                                             "için güncelleme yapılmadı.") + kHint;
  const UpdateRun runs[] = {
      {"VelmorPayUpdate-3.9.0.exe", "3.10.0", "3.9.0", false, older.c_str()},
      {"VelmorPayDosyaUpdate-3.9.0.exe", "3.10.0", "3.9.0", false, older.c_str()},
      {"VelmorPaySetup.exe", "3.10.0", "3.9.0", false, older.c_str()},
      {"VelmorPayUpdate-3.9.0.exe", "3.x", "3.9.0", false, unreadable.c_str()},
      {"VelmorPayUpdate-3.9.0.exe", "3.10.0", "3.9.0", true, nullptr},
      {"VelmorPayDosyaUpdate-3.9.0.exe", "3.x", "3.9.0", true, nullptr},
      {"VelmorPayUpdate-3.10.0.exe", "3.10.0", "3.10.0", false, nullptr},
      {"VelmorPayDosyaUpdate-3.10.0.exe", "3.9.0", "3.10.0", false, nullptr},
      {"VelmorPayUpdate-3.9.0.exe", nullptr, "3.9.0", false, nullptr},
  };
  for (const UpdateRun& r : runs) {
    SCOPED_TRACE(std::string(r.exe) + " over " + (r.installed ? r.installed : "(no entry)") +
                 (r.allow ? " /ALLOWDOWNGRADE" : ""));
    EngineHarness h;
    h.fake.exe_path = std::string("C:\\Downloads\\") + r.exe;
    h.fake.AddFile("D:\\VelmorPay\\resources\\app.asar", "old");
    h.fake.AddFile("D:\\VelmorPay\\VelmorPay.exe", "old");
    h.fake.AddFile("D:\\VelmorPay\\Data\\zuvevuvi\\urun.ibd", "old");
    h.fake.AddFile("C:\\Temp\\src\\resources\\app.asar", std::string(2048, 'n'));
    h.fake.AddFile("C:\\Temp\\src\\VelmorPay.exe", "new");
    if (r.installed) {
      RecordInstalledVersion(h.fake, r.installed);
    }
    h.engine.SetInstallDir("D:\\VelmorPay");
    h.engine.SetSourceDir("C:\\Temp\\src");
    h.engine.SetOption(TOptionId::kDesktopShortcut, false);
    h.engine.SetAllowDowngrade(r.allow);
    h.engine.DetectExistingInstall();
    ASSERT_TRUE(h.engine.Mode() == TRunMode::kFullUpdate || h.engine.Mode() == TRunMode::kFileUpdate);
    h.engine.SetProductVersion(r.payload);
    h.Run();
    std::vector<std::string> lines = h.Lines();
    bool warned = std::find_if(lines.begin(), lines.end(), [](const std::string& l) {
                    return l.rfind("  ! UYARI: /ALLOWDOWNGRADE verildi", 0) == 0;
                  }) != lines.end();
    if (!r.failure) {
      EXPECT_TRUE(h.success) << h.error;
      EXPECT_EQ(warned, r.allow);
      EXPECT_EQ(h.fake.ReadFile("D:\\VelmorPay\\VelmorPay.exe") == "old",
                h.engine.Mode() != TRunMode::kFullUpdate);
      continue;
    }
    EXPECT_FALSE(h.success);
    EXPECT_EQ(h.error, r.failure);
    // Nothing was stopped, moved, copied or locked down.
    EXPECT_TRUE(h.fake.Commands().empty());
    EXPECT_TRUE(h.fake.security.empty());
    EXPECT_EQ(h.fake.ReadFile("D:\\VelmorPay\\resources\\app.asar"), "old");
    EXPECT_EQ(h.fake.ReadFile("D:\\VelmorPay\\VelmorPay.exe"), "old");
    EXPECT_FALSE(h.fake.Exists("D:\\VelmorPay\\update.journal"));
    EXPECT_FALSE(h.fake.Exists("D:\\VelmorPay\\update.backup"));
    std::lock_guard<std::recursive_mutex> lock(h.fake.mu);
    EXPECT_EQ(h.fake.registry[kUninstallEntryKey].front().data, r.installed);
  }
}

}  // namespace
}  // namespace velmor
