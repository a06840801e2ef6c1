// Whose the two services are, on the fake platform: the folder named in a
// new installation's refusal, and a new installation into a second folder
// that finds the services of the first and touches nothing.
#include "engine/service_ownership.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine_harness.h"

namespace velmor {
namespace {

using Lines = std::vector<std::string>;

TEST(ServiceOwnership, TheRefusalNamesTheFolderOfTheInstallationThatOwnsTheServices) {
  struct Case {
    const char* name;
    const char* service;       // registered, or "" for none
    const char* command_line;  // its registration; "" for one that cannot be read
    const char* refusal;       // "" when the new installation may go on
  } cases[] = {
      {"no services", "", "", ""},
      {"ours, other case, unquoted", "ZuvevuVI",
       "d:\\velmorpay\\MariaDB\\bin\\mariadbd.exe --defaults-file=x ZuvevuVI", ""},
      {"registration unreadable", "ZuvevuVI", "", ""},
      {"database server of C:", "ZuvevuVI",
       "\"C:\\VelmorPay\\mariadb\\bin\\mariadbd.exe\" \"--defaults-file=C:\\VelmorPay\\mariadb\\my.ini\" "
       "\"ZuvevuVI\"",
       "ZuvevuVI servisi başka bir klasördeki VelmorPay kurulumuna ait: C:\\VelmorPay (program: "
       "C:\\VelmorPay\\mariadb\\bin\\mariadbd.exe). Yeni kurulum yapılmadı; o kurulumu güncelleyin ya "
       "da kaldırın"},
      {"sync service of a folder with a longer name", "VelmorService",
       "\"D:\\VelmorPayEski\\VelmorServis\\VelmorServer.exe\"",
       "VelmorService servisi başka bir klasördeki VelmorPay kurulumuna ait: D:\\VelmorPayEski "
       "(program: D:\\VelmorPayEski\\VelmorServis\\VelmorServer.exe). Yeni kurulum yapılmadı; o "
       "kurulumu güncelleyin ya da kaldırın"},
      {"a server elsewhere", "ZuvevuVI", "C:\\Tools\\db\\mariadbd.exe ZuvevuVI",
       "ZuvevuVI servisi başka bir klasördeki VelmorPay kurulumuna ait: C:\\Tools\\db (program: "
       "C:\\Tools\\db\\mariadbd.exe). Yeni kurulum yapılmadı; o kurulumu güncelleyin ya da "
       "kaldırın"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakePlatform fake;
    for (const char* service : {"ZuvevuVI", "VelmorService"}) {
      fake.service_model[service] = ServiceState::kNotInstalled;
    }
    if (*c.service) {
      fake.service_model[c.service] = ServiceState::kRunning;
      if (*c.command_line) fake.service_configs[c.service] = {"LocalSystem", c.command_line};
    }
    EXPECT_EQ(OtherInstallationRefusal(fake, "D:\\VelmorPay"), c.refusal);
  }
}

// The first installation on C: keeps its services, running, and its data:
// the run into D: ends with the refusal before it stopped, deleted, created
// or wrote anything.
TEST(ServiceOwnership, ANewInstallationIntoASecondFolderTouchesNothingOfTheFirst) {
  EngineHarness h;
  h.engine.SetInstallDir("D:\\VelmorPay");
  h.engine.SetSourceDir("C:\\Temp\\VelmorPaySetup_20261214103000");
  h.fake.AddFile("C:\\Temp\\VelmorPaySetup_20261214103000\\VelmorPay.exe", "x");
  h.fake.AddFile("C:\\VelmorPay\\Data\\zuvevuvi\\users.ibd", "sales");
  h.fake.service_model["ZuvevuVI"] = ServiceState::kRunning;
  h.fake.service_model["VelmorService"] = ServiceState::kRunning;
  h.fake.service_configs["ZuvevuVI"] = {
      "LocalSystem", "\"C:\\VelmorPay\\mariadb\\bin\\mariadbd.exe\" ZuvevuVI"};
  h.fake.service_configs["VelmorService"] = {
      "LocalSystem", "\"C:\\VelmorPay\\VelmorServis\\VelmorServer.exe\""};
  h.engine.DetectExistingInstall();
  ASSERT_EQ(h.engine.Mode(), TRunMode::kNewInstall);
  h.Run();
  EXPECT_FALSE(h.success);
  EXPECT_EQ(h.error,
            "VelmorService servisi başka bir klasördeki VelmorPay kurulumuna ait: C:\\VelmorPay "
            "(program: C:\\VelmorPay\\VelmorServis\\VelmorServer.exe). Yeni kurulum yapılmadı; o "
            "kurulumu güncelleyin ya da kaldırın");
  EXPECT_EQ(h.Lines().back(), "!!! HATA: " + h.error);
  EXPECT_EQ(h.fake.Journal(), Lines{});  // no command ran
  EXPECT_FALSE(h.fake.DirExists("D:\\VelmorPay"));
  EXPECT_EQ(h.fake.service_model["ZuvevuVI"], ServiceState::kRunning);
  EXPECT_EQ(h.fake.service_model["VelmorService"], ServiceState::kRunning);
  EXPECT_TRUE(h.fake.FileExists("C:\\VelmorPay\\Data\\zuvevuvi\\users.ibd"));
}

}  // namespace
}  // namespace velmor
