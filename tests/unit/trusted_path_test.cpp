// Every folder above the installation folder, on the fake platform: a
// junction, a folder a standard user owns and one others may change are
// refused for a new installation and for both updates before anything is
// done there; missing parents are made with the installation's access list;
// the drive's root itself is not judged.
#include "engine/trusted_path.h"

#include <gtest/gtest.h>

#include "engine_harness.h"

namespace velmor {
namespace {

const char kInstallSddl[] = "D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)";
// Users may modify (write, delete): what a standard user's own folder grants.
const char kUsersModify[] = "D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1301bf;;;BU)";
const char kUserSid[] = "S-1-5-21-1111-2222-3333-1001";

TEST(TrustedPath, ParentFoldersRunFromBelowTheRootToTheParent) {
  using V = std::vector<std::string>;
  EXPECT_EQ(ParentFolders("D:\\VelmorPay"), V{});
  EXPECT_EQ(ParentFolders("D:\\Kasa\\VelmorPay"), V{"D:\\Kasa"});
  EXPECT_EQ(ParentFolders("C:\\Program Files\\Velmor\\VelmorPay"),
            (V{"C:\\Program Files", "C:\\Program Files\\Velmor"}));
}

void AddSource(EngineHarness& h) {
  for (const char* rel : {"VelmorPay.exe", "resources\\app.asar", "mariadb\\bin\\mariadbd.exe",
                          "mariadb\\bin\\mariadb.exe", "scripts\\init-database.sql"}) {
    h.fake.AddFile(std::string("C:\\Temp\\src\\") + rel, std::string(2048, 'n'));
  }
}

// How a parent folder is planted.
enum class Plant { kNothing, kJunction, kUserOwned, kOthersChange, kOthersReadOnly };

void PlantAt(EngineHarness& h, const std::string& folder, Plant plant) {
  switch (plant) {
    case Plant::kNothing: return;
    case Plant::kJunction: return h.fake.AddLink(folder, true);
    case Plant::kUserOwned:
      h.fake.AddDir(folder);
      h.fake.owners[folder] = kUserSid;
      return;
    case Plant::kOthersChange:
      h.fake.AddDir(folder);
      h.fake.security[folder] = kUsersModify;
      return;
    case Plant::kOthersReadOnly:
      h.fake.AddDir(folder);
      h.fake.security[folder] = kInstallSddl;
      return;
  }
}

struct Case {
  const char* name;
  Plant plant;
  const char* planted;  // the folder planted
  const char* failure;  // the run's failure, or null when it succeeds
};

const Case kCases[] = {
    {"junction", Plant::kJunction, "D:\\Kasa",
     "Kurulum yolundaki bir klasör bir bağlantı (junction/symlink), güvenlik nedeniyle "
     "kullanılmadı: D:\\Kasa"},
    {"user's folder", Plant::kUserOwned, "D:\\Kasa",
     "Kurulum yolundaki bir klasörün sahibi yönetici değil, güvenlik nedeniyle kullanılmadı: "
     "D:\\Kasa (klasörün sahibi bir yönetici olmalı ya da başka klasör seçilmeli)"},
    {"others may change", Plant::kOthersChange, "D:\\Kasa",
     "Kurulum yolundaki bir klasörü yönetici olmayan kullanıcılar değiştirebiliyor, güvenlik "
     "nedeniyle kullanılmadı: D:\\Kasa (yazma izni yalnızca yöneticilerde olmalı ya da başka "
     "klasör seçilmeli)"},
    {"others may read", Plant::kOthersReadOnly, "D:\\Kasa", nullptr},
    {"the drive's root is not judged", Plant::kOthersChange, "D:\\", nullptr},
};

TEST(TrustedPath, ANewInstallationRefusesAParentOthersCouldRetarget) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EngineHarness h;
    h.fake.AddDir("D:\\");
    PlantAt(h, c.planted, c.plant);
    const auto planted_lists = h.fake.security;
    AddSource(h);
    h.engine.SetInstallDir("D:\\Kasa\\VelmorPay");
    h.engine.SetSourceDir("C:\\Temp\\src");
    h.engine.SetOption(TOptionId::kDesktopShortcut, false);
    h.engine.DetectExistingInstall();
    h.Run();
    if (!c.failure) {
      EXPECT_TRUE(h.success) << h.error;
      EXPECT_TRUE(h.fake.FileExists("D:\\Kasa\\VelmorPay\\VelmorPay.exe"));
      continue;
    }
    EXPECT_FALSE(h.success);
    EXPECT_EQ(h.error, c.failure);
    // Nothing was made below the planted folder, no command ran.
    EXPECT_FALSE(h.fake.DirExists("D:\\Kasa\\VelmorPay"));
    EXPECT_EQ(h.fake.security, planted_lists);  // no access list was set
    EXPECT_TRUE(h.fake.Commands().empty());
  }
}

TEST(TrustedPath, BothUpdatesRefuseAParentOthersCouldRetarget) {
  for (const char* exe : {"VelmorPayUpdate-3.2.0.exe", "VelmorPayDosyaUpdate-3.2.0.exe"}) {
    for (const Case& c : kCases) {
      if (c.plant == Plant::kJunction) continue;  // the fake's links hold nothing below
      SCOPED_TRACE(std::string(exe) + ": " + c.name);
      EngineHarness h;
      h.fake.exe_path = std::string("C:\\Downloads\\") + exe;
      h.fake.AddDir("D:\\");
      PlantAt(h, c.planted, c.plant);
      const auto planted_lists = h.fake.security;
      h.fake.AddFile("D:\\Kasa\\VelmorPay\\resources\\app.asar", "old");
      h.fake.AddFile("D:\\Kasa\\VelmorPay\\VelmorPay.exe", "old");
      AddSource(h);
      h.engine.SetInstallDir("D:\\Kasa\\VelmorPay");
      h.engine.SetSourceDir("C:\\Temp\\src");
      h.engine.SetOption(TOptionId::kDesktopShortcut, false);
      h.engine.DetectExistingInstall();
      ASSERT_TRUE(h.engine.Mode() == TRunMode::kFullUpdate || h.engine.Mode() == TRunMode::kFileUpdate);
      h.Run();
      if (!c.failure) {
        EXPECT_TRUE(h.success) << h.error;
        continue;
      }
      EXPECT_FALSE(h.success);
      EXPECT_EQ(h.error, c.failure);
      EXPECT_EQ(h.fake.ReadFile("D:\\Kasa\\VelmorPay\\resources\\app.asar"), "old");
      EXPECT_EQ(h.fake.ReadFile("D:\\Kasa\\VelmorPay\\VelmorPay.exe"), "old");
      EXPECT_EQ(h.fake.security, planted_lists);  // no access list was set
      EXPECT_TRUE(h.fake.Commands().empty());
    }
  }
}

// The removal deletes a tree and services' programs: below a parent
// others could retarget it removes nothing.
TEST(TrustedPath, TheRemovalRefusesAParentOthersCouldRetarget) {
  EngineHarness h;
  h.fake.AddDir("D:\\");
  PlantAt(h, "D:\\Kasa", Plant::kOthersChange);
  h.fake.AddFile("D:\\Kasa\\VelmorPay\\VelmorPay.exe", "old");
  h.fake.AddFile("D:\\Kasa\\VelmorPay\\Data\\zuvevuvi\\urun.ibd", "old");
  h.engine.SetInstallDir("D:\\Kasa\\VelmorPay");
  h.engine.AskUninstall();
  h.engine.DetectExistingInstall();
  ASSERT_EQ(h.engine.Mode(), TRunMode::kUninstall);
  h.Run();
  EXPECT_FALSE(h.success);
  EXPECT_EQ(h.error, kCases[2].failure);
  EXPECT_TRUE(h.fake.FileExists("D:\\Kasa\\VelmorPay\\VelmorPay.exe"));
  EXPECT_TRUE(h.fake.FileExists("D:\\Kasa\\VelmorPay\\Data\\zuvevuvi\\urun.ibd"));
  EXPECT_TRUE(h.fake.Commands().empty());
}

// A deeper path: the first folder that fails is named, wherever it is.
TEST(TrustedPath, TheFirstFailingFolderOfADeeperPathIsNamed) {
  EngineHarness h;
  h.fake.AddDir("D:\\Magaza\\Kasa");
  h.fake.security["D:\\Magaza\\Kasa"] = "D:(A;;SD;;;BU)";
  std::string missing;
  EXPECT_EQ(UntrustedParentRefusal(h.fake, "D:\\Magaza\\Kasa\\VelmorPay", "X", &missing),
            "X bir klasörü yönetici olmayan kullanıcılar değiştirebiliyor, güvenlik nedeniyle "
            "kullanılmadı: D:\\Magaza\\Kasa (yazma izni yalnızca yöneticilerde olmalı ya da başka "
            "klasör seçilmeli)");
  // A missing folder ends the check and is reported.
  EXPECT_EQ(UntrustedParentRefusal(h.fake, "D:\\Magaza\\Yeni\\Alt\\VelmorPay", "X", &missing), "");
  EXPECT_EQ(missing, "D:\\Magaza\\Yeni");
}

// Windows' own folders (C:\Program Files) are owned by TrustedInstaller and
// pass. A right to set attributes is refused: a folder still empty can be
// made a junction with it.
TEST(TrustedPath, TrustedInstallersFoldersPassAttributeRightsAreRefused) {
  EngineHarness h;
  h.fake.AddDir("C:\\Program Files");
  h.fake.owners["C:\\Program Files"] =
      "S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464";
  std::string missing;
  EXPECT_EQ(UntrustedParentRefusal(h.fake, "C:\\Program Files\\Velmor\\VelmorPay", "X", &missing),
            "");
  EXPECT_EQ(missing, "C:\\Program Files\\Velmor");
  h.fake.AddDir("D:\\Bos");
  h.fake.security["D:\\Bos"] = "D:(A;;FA;;;SY)(A;;FA;;;BA)(A;;0x1200a9;;;BU)(A;;0x100;;;BU)";
  EXPECT_EQ(UntrustedParentRefusal(h.fake, "D:\\Bos\\VelmorPay", "X", &missing),
            "X bir klasörü yönetici olmayan kullanıcılar değiştirebiliyor, güvenlik nedeniyle "
            "kullanılmadı: D:\\Bos (yazma izni yalnızca yöneticilerde olmalı ya da başka "
            "klasör seçilmeli)");
}

// Missing parents are made with the installation's access list, not the
// one the drive's root would pass down.
TEST(TrustedPath, MissingParentsAreMadeWithTheInstallationsAccessList) {
  EngineHarness h;
  h.fake.AddDir("D:\\");
  AddSource(h);
  h.engine.SetInstallDir("D:\\Magaza\\Kasa\\VelmorPay");
  h.engine.SetSourceDir("C:\\Temp\\src");
  h.engine.SetOption(TOptionId::kDesktopShortcut, false);
  h.engine.DetectExistingInstall();
  h.Run();
  ASSERT_TRUE(h.success) << h.error;
  EXPECT_EQ(h.fake.security["D:\\Magaza"], kInstallSddl);
  EXPECT_EQ(h.fake.security["D:\\Magaza\\Kasa"], kInstallSddl);
  EXPECT_EQ(h.fake.security["D:\\Magaza\\Kasa\\VelmorPay"], kInstallSddl);
}

}  // namespace
}  // namespace velmor
