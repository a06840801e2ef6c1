// The access lists the installer asks for, as SDDL on the fake platform,
// and the folders and journals it refuses because a standard user could
// have made them: the folder security alone, then whole runs.
#include "engine/folder_security.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "collaborator_harness.h"
#include "engine_harness.h"

namespace velmor {
namespace {

using Lines = std::vector<std::string>;
const char kInstallSddl[] = "D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)";
const char kUsersModifySddl[] = "D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1301bf;;;BU)";
// The database service's account NT SERVICE\ZuvevuVI by its SID (worked
// out in db_service_account_test).
const char kDbSid[] = "S-1-5-80-2240804091-3974853038-1406277070-117352997-4164248274";
// SYSTEM, Administrators and the database service: the server's data, logs
// and file folder.
const std::string kPrivateSddl =
    std::string("D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;FA;;;") + kDbSid + ")";
// What the server reads: the installation's list, and read and execute for
// its account.
const std::string kServerReadSddl = std::string(kInstallSddl) + "(A;OICI;0x1200a9;;;" + kDbSid + ")";
const std::string kServerConfigSddl =
    std::string("D:P(A;;FA;;;SY)(A;;FA;;;BA)(A;;0x1200a9;;;BU)(A;;0x1200a9;;;") + kDbSid + ")";
const char kUserSid[] = "S-1-5-21-1111-2222-3333-1001";

struct SecurityHarness : CollaboratorHarness {
  TFolderSecurity security{fake, log, install_dir};
};

// The subfolders with lists of their own: asked to create, the folders the
// installation writes are made (one that is there is fine) and get their
// lists; else only those that are there get theirs. The server's read-only
// folders are never made. Nothing is logged, nothing is run.
TEST(FolderSecurity, TheSubfoldersGetTheirListsAndAreMadeOnlyWhenAsked) {
  for (bool create : {true, false}) {
    SCOPED_TRACE(create ? "create" : "existing only");
    SecurityHarness h;
    h.fake.AddDir("C:\\VelmorPay\\Data");
    h.fake.AddDir("C:\\VelmorPay\\mariadb\\bin");
    h.security.ProtectInstallSubfolders(create);
    std::map<std::string, std::string> expected = {
        {"C:\\VelmorPay\\Data", kPrivateSddl},
        {"C:\\VelmorPay\\mariadb\\bin", kServerReadSddl},
    };
    if (create) {
      expected["C:\\VelmorPay\\mariadb\\logs"] = kPrivateSddl;
      expected["C:\\VelmorPay\\mariadb\\secure"] = kPrivateSddl;
      expected["C:\\VelmorPay\\Rapor"] = kUsersModifySddl;
      expected["C:\\VelmorPay\\logs"] = kUsersModifySddl;
    }
    EXPECT_EQ(h.fake.security, expected);
    for (const auto& [path, sddl] : expected) EXPECT_TRUE(h.fake.DirExists(path)) << path;
    EXPECT_FALSE(h.fake.Exists("C:\\VelmorPay\\mariadb\\lib"));
    EXPECT_TRUE(h.lines.empty());
    EXPECT_TRUE(h.fake.Journal().empty());
  }
}

// A missing folder is left missing until the copy asks for it; then it and
// the missing folders above it are made with the installation's list.
TEST(FolderSecurity, AMissingFolderIsMadeWithItsParentsOnlyWhenAsked) {
  SecurityHarness h;
  h.install_dir = "D:\\Kasa\\VelmorPay";
  h.fake.AddDir("D:\\");
  h.security.SecureInstallFolder(false);
  EXPECT_FALSE(h.fake.Exists("D:\\Kasa"));
  EXPECT_TRUE(h.fake.security.empty());
  h.security.SecureInstallFolder(true);
  EXPECT_TRUE(h.fake.DirExists("D:\\Kasa\\VelmorPay"));
  EXPECT_EQ(h.fake.security, (std::map<std::string, std::string>{
                                 {"D:\\Kasa", kInstallSddl}, {"D:\\Kasa\\VelmorPay", kInstallSddl}}));
  EXPECT_TRUE(h.lines.empty());
}

// A subfolder that is a link gets no list, and a list the volume refuses
// on my.ini is a warning about a file: the run goes on with both.
TEST(FolderSecurity, ALinkedSubfolderAndARefusedListAreWarnings) {
  SecurityHarness h;
  h.fake.AddDir("C:\\VelmorPay");
  h.fake.AddLink("C:\\VelmorPay\\Rapor", true);
  h.security.ProtectInstallSubfolders(false);
  EXPECT_EQ(h.lines, (Lines{"  ! UYARI: Klasör bir bağlantı, izinleri ayarlanmadı: "
                            "C:\\VelmorPay\\Rapor"}));
  EXPECT_TRUE(h.fake.security.empty());
  h.lines.clear();
  h.fake.AddFile("C:\\VelmorPay\\mariadb\\my.ini", "[mysqld]");
  h.fake.set_security_error = 50;
  h.security.ProtectServerConfig();
  EXPECT_EQ(h.lines, (Lines{"  ! UYARI: Dosya izinleri ayarlanamadı: C:\\VelmorPay\\mariadb\\my.ini - " +
                            h.fake.ErrorText(50)}));
}

TEST(FolderSecurity, ANewInstallationAsksForEachFoldersAccessList) {
  EngineHarness h;
  h.PrepareNewInstall();
  h.Run();
  ASSERT_TRUE(h.success) << h.error;
  std::map<std::string, std::string> expected = {
      {"D:\\VelmorPay", kInstallSddl},
      {"D:\\VelmorPay\\Data", kPrivateSddl},
      {"D:\\VelmorPay\\mariadb\\logs", kPrivateSddl},
      {"D:\\VelmorPay\\mariadb\\secure", kPrivateSddl},
      {"D:\\VelmorPay\\mariadb\\bin", kServerReadSddl},
      {"D:\\VelmorPay\\mariadb\\my.ini", kServerConfigSddl},
      {"D:\\VelmorPay\\Rapor", kUsersModifySddl},
      {"D:\\VelmorPay\\logs", kUsersModifySddl},
  };
  EXPECT_EQ(h.fake.security, expected);
  // The server may write files to its own protected folder only.
  std::string ini = h.fake.ReadFile("D:\\VelmorPay\\mariadb\\my.ini");
  EXPECT_NE(ini.find("\r\nsecure_file_priv=D:/VelmorPay/mariadb/secure\r\n"), std::string::npos);
}

TEST(FolderSecurity, AnUpdateResetsTheAccessListsOfAnEarlierInstallation) {
  EngineHarness h;
  h.PrepareFullUpdate();
  h.Run();
  ASSERT_TRUE(h.success) << h.error;
  // The folders that are there get their lists; none is added.
  std::map<std::string, std::string> expected = {
      {"D:\\VelmorPay", kInstallSddl},
      {"D:\\VelmorPay\\Data", kPrivateSddl},
      {"D:\\VelmorPay\\mariadb\\logs", kPrivateSddl},
      {"D:\\VelmorPay\\mariadb\\bin", kServerReadSddl},
      {"D:\\VelmorPay\\mariadb\\share", kServerReadSddl},
      {"D:\\VelmorPay\\mariadb\\my.ini", kServerConfigSddl},
      {"D:\\VelmorPay\\Rapor", kUsersModifySddl},
  };
  EXPECT_EQ(h.fake.security, expected);
  EXPECT_FALSE(h.fake.Exists("D:\\VelmorPay\\mariadb\\secure"));
}

// A folder a standard user made before the installation, or a link, is
// never used: the run ends before anything is written or started.
TEST(FolderSecurity, AFolderAStandardUserMadeOrALinkIsRefused) {
  struct Case {
    const char* name;
    std::function<void(FakePlatform&)> plant;
    std::string error;
  } cases[] = {
      {"owned by a user",
       [](FakePlatform& f) {
         f.AddFile("D:\\VelmorPay\\mariadb\\bin\\mariadbd.exe", "planted");
         f.owners["D:\\VelmorPay"] = kUserSid;
       },
       "Kurulum klasörünün sahibi yönetici değil, güvenlik nedeniyle kullanılmadı: D:\\VelmorPay "
       "(klasörü bir yönetici silmeli ya da başka klasör seçilmeli)"},
      {"a link", [](FakePlatform& f) { f.AddLink("D:\\VelmorPay", true); },
       "Kurulum klasörü bir bağlantı (junction/symlink), güvenlik nedeniyle kullanılmadı: "
       "D:\\VelmorPay"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EngineHarness h;
    c.plant(h.fake);
    h.PrepareNewInstall();
    h.Run();
    EXPECT_FALSE(h.success);
    EXPECT_EQ(h.error, c.error);
    EXPECT_TRUE(h.fake.Commands().empty());
    EXPECT_TRUE(h.fake.security.empty());
    EXPECT_FALSE(h.fake.Exists("D:\\VelmorPay\\VelmorPay.exe"));
  }
}

// A volume without access lists (FAT) is a warning, not a failure.
TEST(FolderSecurity, AVolumeWithoutAccessListsIsAWarning) {
  EngineHarness h;
  h.PrepareFullUpdate();
  h.fake.set_security_error = 50;
  h.Run();
  EXPECT_TRUE(h.success) << h.error;
  EXPECT_TRUE(Contains(h.Lines(), "  ! UYARI: Klasör izinleri ayarlanamadı: D:\\VelmorPay - " +
                                      h.fake.ErrorText(50)));
}

// A journal a standard user wrote is deleted unread; a backup file a user
// owns is never put back.
TEST(FolderSecurity, JournalsAndBackupsOfAStandardUserAreRefused) {
  {
    EngineHarness h;
    h.fake.AddFile("D:\\VelmorPay\\new.dll", "installed");
    h.fake.AddFile("D:\\VelmorPay\\update.journal", "VELMORPAY-UPDATE 1\r\nA new.dll\r\n");
    h.fake.owners["D:\\VelmorPay\\update.journal"] = kUserSid;
    h.engine.SetInstallDir("D:\\VelmorPay");
    h.engine.FinishInterruptedUpdate();
    EXPECT_EQ(h.fake.ReadFile("D:\\VelmorPay\\new.dll"), "installed");
    EXPECT_FALSE(h.fake.Exists("D:\\VelmorPay\\update.journal"));
    EXPECT_EQ(h.Lines(), (Lines{"[GERİ ALMA] Yarım kalmış güncelleme bulundu, geri alınıyor...",
                                "  ! UYARI: Güncelleme kaydı okunmadı ve silindi: "
                                "D:\\VelmorPay\\update.journal (kaydın sahibi yönetici değil)"}));
  }
  {
    EngineHarness h;
    h.fake.AddFile("D:\\VelmorPay\\mariadb\\bin\\mariadbd.exe", "installed");
    h.fake.AddFile("D:\\VelmorPay\\update.backup\\mariadb\\bin\\mariadbd.exe", "planted");
    h.fake.owners["D:\\VelmorPay\\update.backup\\mariadb\\bin\\mariadbd.exe"] = kUserSid;
    h.fake.AddFile("D:\\VelmorPay\\update.journal",
                   "VELMORPAY-UPDATE 1\r\nR mariadb\\bin\\mariadbd.exe\r\n");
    h.engine.SetInstallDir("D:\\VelmorPay");
    h.engine.FinishInterruptedUpdate();
    EXPECT_EQ(h.fake.ReadFile("D:\\VelmorPay\\mariadb\\bin\\mariadbd.exe"), "installed");
    EXPECT_TRUE(Contains(h.Lines(), "  ! UYARI: Güncelleme kaydındaki satır reddedildi: "
                                    "R mariadb\\bin\\mariadbd.exe (yedeğin sahibi yönetici değil)"));
  }
}

}  // namespace
}  // namespace velmor
