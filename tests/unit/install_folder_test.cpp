// What a folder holds, read alone on the fake platform: which folders a
// removal may delete, and what counts as an installation for the updates.
#include <gtest/gtest.h>

#include <string>

#include "engine/install_folder.h"
#include "fake_platform.h"

namespace velmor {
namespace {

// Each row gets a fresh platform holding at most one item, so the verdict depends on the path and
// that item alone. VelmorPay.exe makes D:\VelmorPay removable but does not help D:, C:\Windows or
// C:\Users\kasa: the location has to pass as well as the content.
TEST(InstallFolder, ARemovalTakesOnlyOurFoldersBelowADrivesRoot) {
  struct Row {
    const char* dir;
    const char* holds;  // a file or folder ("\\" at the end) in it; "" for none
    bool removable;
  } rows[] = {
      {"D:\\VelmorPay", "VelmorPay.exe", true},
      {"D:\\VelmorPay", "Data\\zuvevuvi\\", true},
      {"D:\\Kasa\\VelmorPay", "mariadb\\bin\\", true},
      {"C:\\Users\\kasa\\VelmorPay", "resources\\app.asar", true},
      {"D:\\VelmorPay", nullptr, true},  // missing
      {"D:\\VelmorPay", "", true},       // empty
      {"D:\\Belgeler", "rapor.docx", false},
      {"D:\\VelmorPay", "VelmorPay.exe.bak", false},
      {"D:", "VelmorPay.exe", false},
      {"C:\\Windows", "VelmorPay.exe", false},
      {"C:\\Windows\\VelmorPay", "VelmorPay.exe", false},
      {"C:\\Users\\kasa", "VelmorPay.exe", false},
      {"C:\\Program Files", "VelmorServis\\", false},
      {"D:\\ProgramData", "VelmorPay.exe", false},
  };
  for (const Row& row : rows) {
    FakePlatform fake;
    std::string dir = row.dir;
    // A null holds leaves the folder missing, while "" creates it with nothing inside. Both rows
    // expect true, and only this line tells them apart.
    if (row.holds && *row.holds == 0) fake.AddDir(dir);
    std::string holds = row.holds ? row.holds : "";
    if (!holds.empty() && holds.back() == '\\') {
      // The closing backslash only marks a folder and is cut off: "Data\zuvevuvi\" becomes
      // D:\VelmorPay\Data\zuvevuvi.
      fake.AddDir(dir + "\\" + holds.substr(0, holds.size() - 1));
    } else if (!holds.empty()) {
      fake.AddFile(dir + "\\" + holds, "x");
    }
    EXPECT_EQ(IsRemovableFolder(fake, dir), row.removable) << row.dir << " " << holds;
  }
}

// update.journal is the one row where the two answers differ. Database files alone count as
// neither, and old_app.asar shows that a name merely ending in app.asar is no match.
TEST(InstallFolder, AnInstallationIsTheApplicationOrAnUpdateCutShort) {
  struct Row {
    const char* file;
    bool application;
    bool installation;
  } rows[] = {
      {"VelmorPay.exe", true, true},
      {"resources\\app.asar", true, true},
      {"update.journal", false, true},
      {"Data\\zuvevuvi\\users.ibd", false, false},
      {"resources\\old_app.asar", false, false},
  };
  for (const Row& row : rows) {
    FakePlatform fake;
    // The journal row holds a bare "x" too, so its presence must be enough for HasInstallation,
    // without a readable header.
    fake.AddFile(std::string("D:\\VelmorPay\\") + row.file, "x");
    EXPECT_EQ(HasInstalledApplication(fake, "D:\\VelmorPay"), row.application) << row.file;
    EXPECT_EQ(HasInstallation(fake, "D:\\VelmorPay"), row.installation) << row.file;
  }
}

}  // namespace
}  // namespace velmor
