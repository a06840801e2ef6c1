// A new installation's marks on the fake platform: an installation cut
// short is no installation (a new one is made, never an update), a mark a
// standard user planted counts for nothing, and installations of the
// earlier installer (no marks) count as installed.
#include "engine/install_marks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/install_folder.h"
#include "engine_harness.h"

namespace velmor {
namespace {

using Lines = std::vector<std::string>;

constexpr char kDir[] = "D:\\VelmorPay";
constexpr char kUserSid[] = "S-1-5-21-1-2-3-1001";

TEST(InstallMarks, AnInstallationCutShortIsMadeAnewAsANewInstallation) {
  struct Case {
    const char* name;
    bool unfinished;  // the mark of a new installation cut short
    bool planted;     // ... written by a standard user
    bool journal;     // an update cut short
    bool installed;   // HasInstallation
    bool link = false;  // the mark is a link
  } cases[] = {
      {"finished, or made by the earlier installer", false, false, false, true},
      {"cut short", true, false, false, false},
      {"a mark a standard user planted", true, true, false, true},
      {"an update cut short over it", true, false, true, true},
      {"the mark is a link", false, false, false, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EngineHarness h;
    h.fake.AddFile(std::string(kDir) + "\\VelmorPay.exe", "x");
    h.fake.AddFile(std::string(kDir) + "\\Data\\zuvevuvi\\db.opt", "x");
    if (c.unfinished) h.fake.AddFile(std::string(kDir) + "\\install.unfinished", "x");
    if (c.planted) h.fake.owners[std::string(kDir) + "\\install.unfinished"] = kUserSid;
    if (c.link) h.fake.AddLink(std::string(kDir) + "\\install.unfinished", false);
    if (c.journal) h.fake.AddFile(std::string(kDir) + "\\update.journal", "VELMORPAY-UPDATE 1\r\n");
    EXPECT_EQ(HasInstallation(h.fake, kDir), c.installed);
    h.engine.SetInstallDir(kDir);
    h.engine.DetectExistingInstall();
    EXPECT_EQ(h.engine.Mode(), c.installed ? TRunMode::kFileUpdate : TRunMode::kNewInstall);
    // The database the run cut short made is no kept database.
    EXPECT_FALSE(h.engine.FoundKeptData());
  }
}

// The mark is on the disk before the first file is copied, and goes only
// when the last step has ended.
TEST(InstallMarks, ANewInstallationIsMarkedUnfinishedUntilItsLastStep) {
  for (bool fails_at_database_step : {false, true}) {
    SCOPED_TRACE(fails_at_database_step ? "fails at the database step" : "ends well");
    EngineHarness h;
    h.engine.SetInstallDir(kDir);
    h.engine.SetSourceDir("C:\\Temp\\src");
    for (const char* rel : {"VelmorPay.exe", "mariadb\\bin\\mariadb-install-db.exe",
                            "mariadb\\bin\\mariadbd.exe", "mariadb\\bin\\mariadb.exe"}) {
      h.fake.AddFile(std::string("C:\\Temp\\src\\") + rel, "x");
    }
    h.fake.on_run = [&](const std::string& cmd, const std::string&) {
      bool create = cmd.find("CREATE DATABASE") != std::string::npos;
      return FakeOutcome{true, 0, fails_at_database_step && create ? 1045u : 0u};
    };
    bool marked_before_copy = false;
    h.fake.before_change = [&](const std::string& op, const std::string& path) {
      if (op == "copy" && path.find("VelmorPay.exe") != std::string::npos) {
        marked_before_copy = h.fake.FileExists(std::string(kDir) + "\\install.unfinished");
      }
    };
    h.engine.DetectExistingInstall();
    h.Run();
    EXPECT_EQ(h.success, !fails_at_database_step) << h.error;
    EXPECT_TRUE(marked_before_copy);
    EXPECT_EQ(h.fake.FileExists(std::string(kDir) + "\\install.unfinished"), fails_at_database_step);
    // The init tool ended well: its mark stays whatever came after.
    EXPECT_TRUE(h.fake.FileExists(std::string(kDir) + "\\Data\\velmorpay-init.done"));
    // What the failed run left is a new installation again.
    EXPECT_EQ(HasInstallation(h.fake, kDir), !fails_at_database_step);
  }
}

}  // namespace
}  // namespace velmor
